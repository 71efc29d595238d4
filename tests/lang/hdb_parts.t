-- tmpdir
-- Aggregations over a partitioned table with row-by-row conditions, by any columns and
-- row-by-row functions of them, run partition by partition: each partition's partial results
-- combined give what the table read whole gives, what the joined way gives (Q.PFP 0) and what
-- the default route gives, over partitions with nulls, an empty one and one where no row
-- passes; no partition's columns are joined with another's

> SY:`a`b`c`d`e
> gen:{[j;n]i:!n;sz:@[23!(7*i)+3*j;&0=6!i+j;:;0N];px:@[0.25*17!(5*i)+j;&0=5!i+2*j;:;0n];g:@[3!i+j;&3=4!i;:;0N];w:@[(0.1*i)+(j+1)%7;&1=4!i+j;:;0n];(SY@5!(3*i)+j;g;sz;px;w)}
> wt:{[p;v]f:"db/",p,"/t/";`wcq ((f,".d";`s`g`sz`px`w;-1;0);(f,"s";SY?v 0;#SY;0);(f,"g";v 1;-1;0);(f,"sz";v 2;-1;0);(f,"px";v 3;-1;0);(f,"w";v 4;-1;0))};
> `wcq ("db/sym";SY;-1;0);
> D:$2022.03.01+!6
> wt[D 0;gen[0;7]];wt[D 1;gen[1;0]];wt[D 2;(5#`e;5#0N;100+!5;5#0n;5#1e300)];wt[D 3;gen[3;9]];wt[D 4;gen[4;4]];wt[D 5;gen[5;6]];
> \l db
> (#t;(0!t)`sz)
(31
 0N 7 14 21 5 12 0N 100 101 102 103 104 9 16 0 0N 14 21 5 12 19 12 19 0N 10 15 0N 6 13 20 4)
> Q.pa0:Q.pall;NJ:0;Q.pall:{[p;J;cs]$[1<#J;NJ::NJ+1;];Q.pa0[p;J;cs]};
> rn:{. qrw x}
> A:("select sum sz,avg px by s,g from t where sz<15";"select n:count i,mx:max px,mn:min sz,f:first px,l:last sz by s,g from t where px>1")
> A,:("select sum sz*px,avg sz+g by s from t where ~^g";"select sum sz,a:avg px by b:sz>10,g from t where px within 1 3")
> A,:("select count sz,first s,last s by g,s from t where sz<50,px>0.5";"select sum sz,avg px from t where sz<15";"select sum sz by date,s from t where px>2")
> A,:("select mx:max sz by s,date from t where sz>5";"select sum px by g,h:sz-g from t where s in `a`c";"select sum sz,avg px by s,g from t where sz>500")
> A,:("select avg px,min g by s from t where date>2022.03.02,sz<20";"select n:count i by g from t where (sz>3)&px<3";"select l:last px,f:first g by s from t where ~^sz")
> A,:("select max px-sz,min px+0.5 by g,s from t where sz>4";"select count i,sum g from t where sz>200";"select sum sz by s from t where date=2022.03.03,sz<50")
-- (float sums of values whose sums round: each partition's rests make the sums exact; variances
-- and deviations from the groups' averages over all partitions, as over the table read whole)
> A,:("select sum w,avg w,a:avg w*px by s,g from t where sz<20";"select sum w,avg w%3,n:count w from t where ~^g";"select sum w by date,g from t where w>0.3")
> A,:("select var w,dev w,svar w,sdev w by s from t where sz<30";"select var sz,dev px,sv:svar w*px,sd:sdev sz by g,s from t where px>0.5";"select var w,svar sz from t where s in `a`b")
> A,:("select var w,sum w by s,date from t where sz<15";"select dev w by b:sz>10 from t where w<1e100";"select var w,sdev w by s from t where sz<0N";"select sum w,avg w by g from t where sz>5")
-- every aggregation partition by partition (Q.PGN -1: a by of other columns over few rows too)
> Q.PGN:-1;a:rn'A;NJ
0
> Q.PGN:33554432;d:rn'A;Q.PFP:0;b:rn'A;Q.PFP:1;
> t0:t;t:0!t;c:rn'A;t:t0;
> (a~'c;b~'c;d~'c)
(1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1)
-- (without the rests, Q.PXS 0, float sums over partitions round in the last bits)
> Q.PGN:-1;Q.PXS:0;e:rn'A;Q.PXS:1;Q.PGN:33554432;&~e~'c
19 25

> #'a
14 10 5 6 12 1 10 17 9 0 5 4 5 14 1 0 15 1 15 5 12 1 16 2 0 4
> a 3
b g | sz a
----| ---------
0 0 | 0  2.5
0 1 | 7  1.25
1 0N| 12 1.0
1 0 | 20 2.0
1 1 | 28 1.5
1 2 | 73 2.4375
-- (no row passes in any partition: the aggregates over no rows)
> (a 9;a 14)
((+`s`g!(0#`;!0))!+`sz`px!(!0;0#0n)
 +`x`g!(,0;,0))
-- the plan names the per-partition way for each aggregate, count i among them
> Q.PGN:-1;(plan A 1)`engine
`ppart`ppart`ppart`ppart`ppart
> Q.PGN:33554432;
-- by the partition column (and another key) with no row passing: no group, on every way, as
-- over the table read whole; a select by keys of no columns keeps the rows the where keeps
> Z:("select m:min sz, c:count i by date from t where sz>500";"select a:avg px, c:count i by date from t where sz>500";"select by date from t where sz>500")
> Z,:("select var w,n:count i by date from t where sz>500";"select mx:max sz by date,s from t where sz>500";"select s:sum w by d:date from t where px>1e9")
> z:rn'Z;Q.PGN:-1;y:rn'Z;Q.PGN:33554432;Q.PFP:0;x:rn'Z;Q.PFP:1;t0:t;t:0!t;w:rn'Z;t:t0;(z~'w;y~'w;x~'w;#'w)
(1 1 1 1 1 1
 1 1 1 1 1 1
 1 1 1 1 1 1
 0 0 0 0 0 0)
> Z:("select by s from t where sz<15";"select by s,g from t where px>1";"select by date from t where sz>15")
> W:("select by s from select from (0!t) where sz<15";"select by s,g from select from (0!t) where px>1";"select by date from select from (0!t) where sz>15")
> z:rn'Z;Q.PFP:0;y:rn'Z;Q.PFP:1;w:rn'W;(z~'w;y~'w;#'w)
(1 1 1
 1 1 1
 5 10 5)

-- a result column named as a key of the by (s:sum px by date,s) is its own column, on every way
> Z:("select s:sum w by date,s from t where sz<20";"select s:sum sz,g:avg w by s,g from t where px>0.5";"select date:count i,s:max px by date,s from t where sz>3")
> Q.PGN:-1;z:rn'Z;Q.PGN:33554432;Q.PFP:0;y:rn'Z;Q.PFP:1;t0:t;t:0!t;w:rn'Z;t:t0;Q.PGN:-1;e:(plan Z 0)`engine;Q.PGN:33554432;(z~'w;y~'w;e)
(1 1 1
 1 1 1
 ,`ppart)
> 2#z 1
s g| s  g
---| ---------------------
b 0| 5  0n
b 1| 22 0.8642857142857143

-- A query that goes the joined way fails with 'wsfull before joining when its columns' bytes
-- (their files') are more than the memory available (Q.PWS: bytes given instead of what the
-- machine tells), and the session and its globals stay; the per-partition ways still answer,
-- and a by of other columns over few rows no longer goes the joined way
> x:42;r:5;w:rn "select sum sz by s from t where sz>avg sz";rs:rn "select from t where sz<15";Q.PWS:300
> r:rn "select sum sz by s from t where sz>avg sz"
'wsfull
  t: its columns joined need 29486 bytes; 300 bytes available, address space 300 bytes
 {[p;J;cs]$[1<#J;NJ::NJ+1;];Q.pa0[p;J;cs]}
                                 ^
 ?[t;,(>;,`sz;(,`avg;,`sz));(,`s)!,,`s;(,`sz)!,(,`sum;,`sz)]
  ^
 {. qrw x}
  ^
 r:rn "select sum sz by s from t where sz>avg sz"
      ^
> (x;r)
42 5
> 0!t
'wsfull
  t: its columns joined need 30518 bytes; 300 bytes available, address space 300 bytes
 {[p;J;cs]$[1<#J;NJ::NJ+1;];Q.pa0[p;J;cs]}
                                 ^
 0!t
  ^
> NJ:0;((rn'A)~a;rs~rn "select from t where sz<15";NJ)
1 1 0
> Q.PWS:0N;w~rn "select sum sz by s from t where sz>avg sz"
1
> (~0W=*`mav 0;2=#`mav 0)
1 1

-- xsr: per run of equal codes the terms of its exact sum (NaN skipped, an infinite sum its one
-- term, infinities of both signs the two), adding up exactly to it, so the sums of all the
-- terms of a code are its exact sum
> `xsr (0 0 0 1 1;1e16 1.0 1.0 0.1 0.2)
(0 1 1
 1.0000000000000002e16 0.30000000000000004 -2.7755575615628914e-17)
> `xsr (0 1 1 2;0n 0w 1.0 -0.0)
(,1
 ,0w)
> `xsr (0 0 0 1 1;0w 1.0 -0w 0w 0w)
(0 0 1
 0w -0w 0w)
> sum@*|`xsr (0 0 0;0w 1.0 -0w)
0n
> `xsr (!0;0#0.0)
(!0
 0#0n)
> v:0.1*!1000;e:`xsr ((#v)#5;v);(?e 0;(sum e 1)~sum v;1<#e 1)
(,5
 1
 1)
> `xsr (0 1;1.5)
'type
 `xsr (0 1;1.5)
      ^
-- (k;v;m): codes in [0,m) in any order, on the pool's slices past 262,144 rows: the terms by
-- code as the sorted rows give them
> `xsr (1 0 1 0 0;0.2 1e16 0.1 1.0 1.0;2)
(0 1 1
 1.0000000000000002e16 0.30000000000000004 -2.7755575615628914e-17)
> `xsr (`int$2 1 1 0;0n 0w 1.0 -0.0;4)
(,1
 ,0w)
> n:600000;k:n?300;v:((n?1e10)-n?1e10)*(n?2)*1e-300;v:@[v;n?n;:;0n];v:@[v;9?n;:;0w];i:<k;(`xsr (k;v;300))~`xsr (k i;v i)
1
> k:n?70000;i:<k;(`xsr (k;v;70000))~`xsr (k i;v i)
1
> `xsr (0 3;1.0 2.0;3)
'index
 `xsr (0 3;1.0 2.0;3)
      ^
> `xsr (0 1;1.0 2.0;-1)
'domain
 `xsr (0 1;1.0 2.0;-1)
      ^
> `xsr (0 1;1.0 2.0;`a)
'type
 `xsr (0 1;1.0 2.0;`a)
      ^
> `xsr (0 1 2;1.5 2.5)
'length
 `xsr (0 1 2;1.5 2.5)
      ^

-- averages, variances and deviations of longs whose sums pass 2^63 (values near 2^62, of both
-- signs, beside small ones and nulls, over partitions past the kernels' thresholds, an empty
-- one among them): each partition sums the floats its longs convert to, exactly, as the word
-- does over the table read whole, where their integer sums would wrap
> \cd ..
> B:4611686018427387904
> gl:{[n;j]i:!n;v:(B+(j*7)+i)*1-2*0=5!i;k:&1=3!i;v[k]:(3*i k)-j;v[&4=7!i]:0N;(SY@3!i+j;v;0.5*i)}
> wl:{[p;x]f:"dl/",p,"/t/";`wcq ((f,".d";`s`v`w;-1;0);(f,"s";SY?x 0;#SY;0);(f,"v";x 1;-1;0);(f,"w";x 2;-1;0))}
> `wcq ("dl/sym";SY;-1;0);{wl[$2024.01.01+x;gl[(70000 5 0 30000)x;x]]}'!4;
> \l dl
> L:("select a:avg v,b:var v,c:dev v,d:svar v,e:sdev v by s from t where v>-10";"select a:avg v,b:var v,c:dev v,d:svar v,e:sdev v by date from t where v>-10")
> L,:("select a:avg v,b:var v,c:dev v,d:svar v,e:sdev v from t where ~^v";"select a:avg v+1,n:count i,x:sum w,y:avg w by s,date from t where w>1";"select a:avg v,d:sdev v from t where s=`b")
> Q.PGN:-1;x:rn'L;e:{?(plan x)`engine}'L;Q.PGN:33554432;y:rn'L;t0:t;t:0!t;w:rn'L;t:t0;(x~'w;y~'w;e)
(1 1 1 1 1
 1 1 1 1 1
 (,`ppart;,`ppart;,`ppart;,`ppart;,`ppart))
> (w 2)`a
,1.844556045892187e18
-- (the engines' thresholds lowered: the small partitions take the large paths too)
> Q.PGN:-1;`agth 1;z:rn'L;`agth 0;Q.PGN:33554432;z~'w
1 1 1 1 1

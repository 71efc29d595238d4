-- tmpdir
-- Aggregations over every partition of a database on disk the dense way (pagg over the mapped
-- columns of all partitions at once), over partitions of several blocks of rows, so that the
-- blocks run on several threads: the answers equal the per-partition and general ways' and the
-- table read whole's (floats within the sums' rounding), and the float sums print the same at
-- every thread count (this file runs on 1, 3 and all threads)

-- three partitions of 100,000, 140,000 and 70,001 rows, an empty one and one without the
-- table; 250 of the 300 symbols of sym met, in another order than sym's
> SY:`$"s",/:$!300
> cl:{[n;p]i:!n;s:250!7*i+p;sz:@[1000!31*i+p;&0=11!i;:;0N];px:@[1%1+997!13*i+p;&0=17!i;:;0n];(s;sz;px;100000!7919*i)}
> wt:{[d;p;n]f:d,"/",p,"/t/";c:cl[n;#p];`wcq ((f,".d";`s`sz`px`ix;-1;0);(f,"s";c 0;#SY;0);(f,"sz";c 1;-1;0);(f,"px";c 2;-1;0);(f,"ix";c 3;-1;0))}
> mk:{[d;ps]wt[d]'[ps;100000 140000 0 70001];`wcq ((d,"/sym";SY;-1;0);(d,"/",ps[1],"/u/.d";,`x;-1;0);(d,"/",ps[1],"/u/x";,1;-1;0));}
> mk["pd";("2021.01.01";"2021.01.02";"2021.01.03";"2021.01.05")]
> mk["pi";("5";"9";"12";"20")]

-- (equal: the same columns; floats within 1e-12 of the whole's, both null or both equal)
> fe:{[x;y]$[`F~@x;[d:x-y;&/(x=y)|((^x)&^y)|(1e-12*y|-y)>=d|-d];x~y]}
> eq:{[x;y]x:0!x;y:0!y;$[(cols x)~cols y;&/fe'[.+x;.+y];0]}
> QD:,"select sum sz,count sz,min sz,max sz,first s,last s,avg px,avg sz,min px,max px,sum px,first px,last ix by s from t"
> QD,:("select sum sz,n:count i,avg px by s from t where K>=V 1";"select sum px,avg px,sum sz,avg sz,min px,max sz,min sz,first s,last px,count i from t")
> QD,:("select sum px,avg px,first ix,last s by s from t where K in V 0 2";"select sum sz,max px from t where K=V 2";"select count i by s from t where K<V 3")
> QD,:("select sum sz,avg px,first s,last px,n:count i,min sz,max px by K from t";"select sum px,avg sz by K from t where K>=V 1")
> rk:{[k;c]$[c="K";$k;,c]}
> rn:{[q;k]r:,/rk[k]'q;r:qrw r;. r}
> ND:0
> Q.pd30:Q.pd3;Q.pd3:{[b;o;S;r]ND::ND+1;Q.pd30[b;o;S;r]}
> ck:{[V;k]a:rn[;k]'QD;n:ND;Q.PDN::0;d:rn[;k]'QD;Q.PDN::1;t::0!t;c:rn[;k]'QD;t::T;(n;(a eq'c)&d eq'c)}
> \l pd
> V:2021.01.01 2021.01.02 2021.01.03 2021.01.05
> T:t
> (count t;count u;ck[V;`date])
(310001
 1
 (8;1 1 1 1 1 1 1 1))
> select sum px,avg px by s from t where s in `s0`s10`s249
s   | px                px1
----| --------------------------------------
s0  | 8.11494968140568  0.006947730891614452
s10 | 7.528542645726457 0.006456726111257682
s249| 8.382585799195807 0.007170732078011811
> select sum px,avg px,sum sz,avg sz from t
px                 px1                   sz        sz1
-------------------------------------------------------------------
2186.9650639064066 0.0074956645230611265 140771031 499.510432264795
-- (the float sums' bits: the same on every thread count)
> `ser (0!select sum px by s from t where s in `s0`s10`s249)`px
0x4b4f52010800030000000000000062a544afda3a2040ecbe87483a1d1e4087eb2e49e2c32040
> `ser (select sum px from t)`px
0x4b4f5201080001000000000000002239db1cee15a140
> \cd ..
> \l pi
> T:t
> ND:0
> V:5 9 12 20
> ck[V;`int]
(8
 1 1 1 1 1 1 1 1)

-- the own column files: the symbol columns' indexes 32-bit, integer columns stored narrow
-- (those go the other ways)
> \cd ..
> wo:{[d;p;n]f:d,"/",p,"/t/";c:cl[n;#p];`wcol ((f,".d";`s`sz`px`ix;-1;0);(f,"s";c 0;#SY;0);(f,"sz";c 1;-1;0);(f,"px";c 2;-1;0);(f,"ix";c 3;-1;0))}
> wo["po"]'[("2021.01.01";"2021.01.02";"2021.01.05");100000 0 70001];`wcq ("po/sym";SY;-1;0);
> \l po
> T:t
> ND:0
> V:2021.01.01 2021.01.02 2021.01.05 2021.01.05
> ck[V;`date]
(8
 1 1 1 1 1 1 1 1)
> select first s,last s,sum px,avg px,count i from t
s   s1  px                 px1                 x
-----------------------------------------------------
s70 s70 1199.6440525478815 0.00749777532842426 170001

-- pagg's arguments: a list of six, else 'type; a key outside the groups, columns of other
-- counts or types, and too many groups (or many to few rows) decline with ()
> `pagg 1
'type
 `pagg 1
       ^
> `pagg (1;2)
'type
 `pagg (1;2)
       ^
> `pagg (2;,3;,0 1 5;();0#0;0#0)
()
> `pagg (1;,2;();,,1.5 2.5 3.5;,0;,0)
()
> `pagg (1;,2;();,,`a`b;,0;,0)
()
> `pagg (10000000;,2;,0 1;();0#0;0#0)
()
> `pagg (5000;,2;,0 1;();0#0;0#0)
()
> r:`pagg (5000;,20000;,20000#0 1;();0#0;0#0);(#r;+/*r;3#*r)
(1
 20000
 10000 10000 0)

-- averages of longs past 2^53 (and whose sums pass 2^63) add the floats the longs convert to,
-- as the word does, not their integer sum: the dense way gives the table read whole's bytes
> LV:(1500787651445680668 -2339212905120090905 0N 9000000000000000001;4611686018427387905 4611686018427387904 9007199254740993 3)
> {f:"pl/",x,"/t/";v:LV"2021.02.01"~x;`wcq ((f,".d";`s`v;-1;0);(f,"s";4#0 1;#SY;0);(f,"v";v;-1;0))}'("2021.02.01";"2021.02.02");`wcq ("pl/sym";SY;-1;0);
> \l pl
> A:("select a:avg v from t";"select a:avg v by date from t";"select a:avg v by s from t";"select a:avg v, n:count v, m:max v from t")
> ((plan A 0)`engine;(plan A 2)`engine)
(,`pagg
 ,`pagg)
> t0:t;t:0!t;w:{. qrw x}'A;t:t0;(w~'{. qrw x}'A;(w 0)`a)
(1 1 1 1
 ,2.484850568919301e18)

-- tmpdir
-- One aggregate of the same rows gives the same bits on every route: a float sum or average
-- is the exactly rounded sum of its values, whether alone, beside other aggregates, on the
-- general route (QS.FP 0), over the word by group, in another order of the rows, in memory or
-- partitioned, at every thread count (this file runs on 1, 3 and all threads); and no float
-- minimum, maximum or sum is ever -0.0. Compared by serialised bytes.
> same:{[x;y]$[(`ser x)~`ser y;1;0]}
> n:200000
> k:100!7*!n
> v:@[(1%1+!n)*1000.0;0 700 1400 2100;:;(-1099511627776.0;1099511627776.0;0.1;1e-9)]
> t:([]k:k;v:v;s:`$"s",/:$k;f:0.5*k;c:"abcdefghij"@10!k)
-- a group holding -2^40, 2^40 and small values: alone, beside count, beside other aggregates,
-- on the general route, the word over each group's values, those values reversed
> a:0!select sum v by k from t
> a[`v] 0
79.09915575448885
> b:0!select sum v,c:count v by k from t
> e:0!select sum v,avg v,min v,mx:max v by k from t
> QS.FP:0
> g:0!select sum v,avg v by k from t
> QS.FP:1
> (same[a`v;b`v];same[a`v;e`v];same[a`v;g`v];same[e`v1;g`v1])
1 1 1 1
> (same[a`v;{sum v@&k=x}'a`k];same[a`v;{sum v@|&k=x}'a`k];same[e`v1;{avg v@|&k=x}'a`k])
1 1 1
-- a few values far below the others of their rows (what the chunked sums keep aside)
> u:@[1.0+(!n)%n;1 777 5000 150001;:;(1e-30;-3e-25;7e-28;2e-300)]
> t2:([]k:k;u:u)
> a2:0!select sum u,avg u by k from t2
> (same[a2`u;{sum u@&k=x}'a2`k];same[a2`u1;{avg u@|&k=x}'a2`k])
1 1
-- by symbols, float keys and char keys (which the one pass declines), and on fewer rows
> rt:{[q]q:qrw q;QS.FP::1;r:0!. q;QS.FP::0;h:0!. q;QS.FP::1;same[r;h]}
> rt'("select sum v,avg v by s from t";"select sum v by f from t";"select sum v,avg v by c from t";"select sum v,avg v by k from 1000#t")
1 1 1 1
-- by a float key a group's key is read at its first row (0.0 and -0.0 are one key, in their
-- own bits), whatever aggregate comes first: last too, whose rows are its latest ones; in few
-- rows and many, by a mask and by the rows kept, beside a symbol key
> fk:([]k:0.0 -0.0 -0.0 0.0 1.0 -0.0;k2:`a`a`b`b`a`a;v:1 2 3 4 5 6;u:0 1 1 1 1 1)
> fb:120000#fk;fb[`u]:@[120000#0;1+6*!1000;:;1]
> fq:("select s:last v by k from X";"select s:last v,c:sum v by k from X";"select s:last v by k,k2 from X";"select s:last v by k from X where u=1";"select s:last v,f:first v by k from X where u=1")
> {X::x;rt'fq}'(fk;fb)
(1 1 1 1 1
 1 1 1 1 1)
> (1%exec k from select s:last v by k from fk;1%exec k from select s:last v by k from fk where u=1;1%exec k from select s:last v by k,k2 from fk)
(0w 1.0
 -0w 1.0
 0w -0w 1.0)
-- values whose magnitudes span the whole range, infinities, NaN and zeros of both signs
> wd:([]k:8#0 1;v:1e300 1e-300 -1e300 0n -0.0 -0.0 0w 1.5)
> rt'("select sum v,avg v,min v,max v by k from wd";"select sum v from wd")
1 1
> 0!select sum v,min v,max v by k from wd
k v   v1     v2
----------------
0 0w  -1e300 0w
1 1.5 0.0    1.5
> `ser (sum -0.0 -0.0;min -0.0 -0.0;max 0n -0.0;avg -0.0 -0.0)
0x4b4f5201080004000000000000000000000000000000000000000000000000000000000000000000000000000000
-- partitioned: two partitions whose values cancel across them and hold -0.0; pagg, the other
-- ways and the table read whole agree
> SY:`a`b`c
> wt:{[p;s;x]f:"db/",p,"/t/";`wcq ((f,".d";`s`px;-1;0);(f,"s";s;3;0);(f,"px";x;-1;0);("db/sym";SY;-1;0));}
> wt["2021.01.01";0 1 2 0 1 2;(-0.0;-0.0;1099511627776.0;-0.0;-0.0;0.25)]
> wt["2021.01.02";0 1 2 0 1;(-0.0;-0.0;-1099511627776.0;-0.0;-0.0)]
> \l db
> q:"select min px,max px,sum px,avg px by s from t"
> d0:0!. qrw q
> Q.PDN::0
> d1:0!. qrw q
> Q.PDN::1
> w:0!t
> d2:0!select min px,max px,sum px,avg px by s from w
> (same[d0;d1];same[d0;d2])
1 1
> d0
s px               px1             px2  px3
-----------------------------------------------------------
a 0.0              0.0             0.0  0.0
b 0.0              0.0             0.0  0.0
c -1099511627776.0 1099511627776.0 0.25 0.08333333333333333
-- Integer aggregates take the general path's storage width (the bytes, not only the text): a
-- column of the groups' atoms squeezed, at the narrowest width but for first and last of a
-- 64-bit column, which keep it; on no groups the sum and count an int vector, the rest and the
-- integer keys long; an average of no values the null 0n. Each column below alone: nulls only
-- (n), within int32 but not 16 bits (i), past int32 (p), a sum that wraps to 0N (z), bools (b),
-- shorts (h), small values stored 64-bit (l); by one key, two keys, a wide key (gkag's fold),
-- as exec, with no row kept, and by nothing
> W:{[t;c;b;a]x:?[t;c;b;a];QS.FP:0;y:?[t;c;b;a];QS.FP:1;same[x;y]}
> A:{[c]`s`c`n`x`f`l`a!{[c;w](,w;,c)}[c]'`sum`count`min`max`first`last`avg}
> tw:([]k:0 0 1 1 2 2 3 3;k2:`a`b`a`a`b`b`a`b;kw:0 0 250 250 500 500 750 750;n:8#0N;i:70000 -70000 1 2 3 0N 5 6;p:2147483647 1 -2147483648 -1 0N 0N 4 4;z:9223372036854775807 1 2 3 4 5 6 7;b:10110011b;h:`short$1 2 3 4 300 6 -7 8;l:1 2 3 0N 5 6 7 8)
> C:`n`i`p`z`b`h`l
> B:((,`k)!,,`k;`k`k2!(,`k;,`k2);`kw`k2!(,`kw;,`k2))
> {[b]{[b;c]W[tw;();b;A c]}[b]'C}'B
(1 1 1 1 1 1 1
 1 1 1 1 1 1 1
 1 1 1 1 1 1 1)
> {[b]{[b;c]W[tw;,(<;,`k;0);b;A c]}[b]'C}'B
(1 1 1 1 1 1 1
 1 1 1 1 1 1 1
 1 1 1 1 1 1 1)
> {[c]&/{[c;w]W[tw;();(,`k)!,,`k;(,w;,c)]}[c]'`sum`count`min`max`first`last`avg}'C
1 1 1 1 1 1 1
> {[c]W[tw;();0b;A c]}'C
1 1 1 1 1 1 1
> r:select s:sum i,f:first l,g:first h,c:count n,m:max p,a:avg n by k from tw
> {(`ser x)4}'+.r
s| 0x04
f| 0x07
g| 0x05
c| 0x04
m| 0x07
a| 0x08
> ((`ser (.r)`a)~`ser 4#0n;(`ser avg 0#0.0)~`ser 0n;(`ser avg 0N 0N)~`ser 0n)
1 1 1

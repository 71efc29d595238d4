-- the gagg path of aggregates by key against the general path (QS.FP 0) on the same queries:
-- keys gagg takes (symbols, integers, floats as long keys, two columns through codes) and keys
-- it declines (chars), with nulls, NaN and a where clause
> t:([]s:`b`a`b`c`a`b;c:"bab" 0 1 0 2 1 0;j:3 1 3 2 1 3;f:2.5 1.5 2.5 0.5 1.5 2.5;v:1 0N 3 4 5 6;w:1.0 2.0 0n 4.0 0n 6.0)
> both:{[q]q:qrw q;QS.FP::1;r:. q;QS.FP::0;g:. q;QS.FP::1;$[r~g;r;`differ]}
> both "select n:count i, sv:sum v, sw:sum w, a:avg w, lo:min v, hi:max w, f:first v, l:last w by s from t"
s| n sv sw  a   lo hi  f  l
-| --------------------------
a| 2 5  2.0 2.0 5  2.0 0N 0n
b| 3 10 7.0 3.5 1  6.0 1  6.0
c| 1 4  4.0 4.0 4  4.0 4  4.0
> both "select n:count i, sv:sum v, sw:sum w, a:avg w, lo:min v, hi:max w, f:first v, l:last w by j from t"
j| n sv sw  a   lo hi  f  l
-| --------------------------
1| 2 5  2.0 2.0 5  2.0 0N 0n
2| 1 4  4.0 4.0 4  4.0 4  4.0
3| 3 10 7.0 3.5 1  6.0 1  6.0
> both "select n:count i, sv:sum v, sw:sum w, a:avg w, lo:min v, hi:max w, f:first v, l:last w by c from t"
c| n sv sw   a                  lo hi  f  l
-| ------------------------------------------
a| 2 5  2.0  2.0                5  2.0 0N 0n
b| 4 14 11.0 3.6666666666666665 1  6.0 1  6.0
> both "select n:count i, sv:sum v, sw:sum w by f from t"
f  | n sv sw
---| --------
0.5| 1 4  4.0
1.5| 2 5  2.0
2.5| 3 10 7.0
> both "select sv:sum v, n:count v by s, j from t where v>1"
s j| sv n
---| ----
a 1| 5  1
b 3| 9  2
c 2| 4  1
> both "select sv:sum v, l:last v by s from t where w>1, v<6"
s| sv l
-| -----
a| 0  0N
c| 4  4
> both "select sv:sum v by s from t where v>100"
s| sv
-| --
-- exec by: a dict of the aggregate per key
> both "exec sum v by s from t where w>1"
a| 0
b| 6
c| 4
> both "exec avg w by s, j from t"
(+`s`j!(`a`b`c;1 3 2))!2.0 3.5 4.0
-- update by: gagg spreads each aggregate over its group; other functions go each over groups
> both "update n:count i, sv:sum v, hi:max w, l:last v by s from t where v>1"
s c j f   v  w   n  sv hi  l
-----------------------------
b b 3 2.5 1  1.0 0N 0N 0n  0N
a a 1 1.5 0N 2.0 0N 0N 0n  0N
b b 3 2.5 3  0n  2  9  6.0 6
c b 2 0.5 4  4.0 1  4  4.0 4
a a 1 1.5 5  0n  1  5  -0w 5
b b 3 2.5 6  6.0 2  9  6.0 6
> both "update n:count i, sv:sum v by c from t"
s c j f   v  w   n sv
---------------------
b b 3 2.5 1  1.0 4 14
a a 1 1.5 0N 2.0 2 5
b b 3 2.5 3  0n  4 14
c b 2 0.5 4  4.0 4 14
a a 1 1.5 5  0n  2 5
b b 3 2.5 6  6.0 4 14
> both "update d:{x-*x} v, m:{x|y}[v;j] by s from t"
s c j f   v  w   d  m
---------------------
b b 3 2.5 1  1.0 0  3
a a 1 1.5 0N 2.0 0N 1
b b 3 2.5 3  0n  2  3
c b 2 0.5 4  4.0 0  4
a a 1 1.5 5  0n  0N 5
b b 3 2.5 6  6.0 5  6
> both "select d:{x-*x} v, r:{y,x}[i;j] by j from t where v<6"
j| d     r
-| -------------
1| 0N 0N 1 1 1 4
2| ,0    2 3
3| 0 2   3 3 0 2
-- which queries gagg answers: integer, symbol and float keys, plain aggregates of columns
> fb:{[b;a]()~QS.fby[+t;#t;(::);b;a;0]}
> fb[(,`s)!,,`s;(,`n)!,(,`count;,`i)]
0
> fb[(,`j)!,,`j;(,`n)!,(,`sum;,`v)]
0
> fb[(`s`j)!(,`s;,`j);(,`n)!,(,`avg;,`w)]
0
> fb[(,`c)!,,`c;(,`n)!,(,`sum;,`v)]
1
> fb[(,`f)!,,`f;(,`n)!,(,`sum;,`v)]
0
> fb[(,`s)!,,`s;(,`n)!,(,`sum;(*;,`v;2))]
1
-- with a where clause the rows left are gagg's mask; one condition's value is the mask itself
> ()~QS.fby[+t;#t;0 2 5;(,`s)!,,`s;(,`n)!,(,`sum;,`v);0]
0
> QS.fby[+t;#t;0 2 5;(,`s)!,,`s;(,`n)!,(,`sum;,`v);0]
s| n
-| --
b| 10
> QS.fby[+t;#t;1 0 1 0 0 1>0;(,`s)!,,`s;(,`n)!,(,`sum;,`v);1]
s| n
-| --
b| 10
> both "select n:count i, sv:sum v by s from t where v>1"
s| n sv
-| ----
a| 1 5
b| 2 9
c| 1 4
> both "select sv:sum v by s from t where 1 0 1 0 0 1>0"
s| sv
-| --
b| 10
-- keys xs declines (strings) are sorted by the grade
> u:([]nm:("bo";"al";"bo";"cy");v:1 2 3 4)
> select n:count i by nm from u
nm| n
--| -
al| 1
bo| 2
cy| 1
> select n:count i by v>2 from u
v| n
-| -
0| 2
1| 2
-- temporal keys go to gagg as their counts of units
> t:update d:2000.01.03 2000.01.01 2000.01.03 0Nd 2000.01.01 2000.01.03, m:09:30 09:31 09:30 09:32 09:31 09:30 from t
> both "select n:count i, sv:sum v, l:last w by d from t"
d         | n sv l
----------| --------
0Nd       | 1 4  4.0
2000.01.01| 2 5  0n
2000.01.03| 3 10 6.0
> both "select sv:sum v by m from t where v>1"
m    | sv
-----| --
09:30| 9
09:31| 5
09:32| 4
> fb[(,`d)!,,`d;(,`n)!,(,`sum;,`v)]
0
> both "select n:count i, sv:sum v by s, d from t where v>0"
s d         | n sv
------------| ----
a 2000.01.01| 1 5
b 2000.01.03| 3 10
c 0Nd       | 1 4
> fb[(`s`d)!(,`s;,`d);(,`n)!,(,`sum;,`v)]
0
-- float keys go to gagg as long keys equal where = takes the floats as equal (0.0 with -0.0,
-- every NaN payload together), each group keeping its first row's own bits as the general path
-- does: both ways alike, the keys to the bit
> same:{[q]q:qrw q;QS.FP::1;r:. q;QS.FP::0;g:. q;QS.FP::1;$[(r~g)&(`ser@!r)~`ser@!g;r;`differ]}
> fk:(-0.0;0.0;0n;`fb 0xfff8000000000001;`fb 0x7ff0000000000123;0w;-0w;1.5;-2.5)
> ix:!300000;ft:([]b:@[0.25*ix-997*_ix%997;7*!40000;:;40000#fk];v:ix)
> ()~`gagg (`count;`fkey ft`b;ft`v)
0
> r:same "select n:count i, sv:sum v, f:first v, lo:min v by b from ft";(#r;5#r)
(1001
 (+(,`b)!,0n -0w -2.5 -0.0 0.25)!+`n`sv`f`lo!(13334 4444 4444 9150 261;1866713345 622144446 622206662 1283798425 39491431;14 42 56 0 1;14 42 56 0 1))
> r:same "select n:count i by b from ft where v>10";(#r;5#r)
(1001
 (+(,`b)!,0n -0w -2.5 -0.0 0.25)!+(,`n)!,13334 4444 4444 9148 260)
> r:same "select n:count i, f:first v by b from update b:0.0 from ft where i=0";5#r
b   | n     f
----| --------
0n  | 13334 14
-0w | 4444  42
-2.5| 4444  56
0.0 | 9150  0
0.25| 261   1
> `fkey 0.0 -0.0 0w,(`fb 0xfff8000000000001),`fb 0x7ff0000000000123
0 0 9218868437227405312 9221120237041090560 9221120237041090560
> `fkey 1 2
'type
 `fkey 1 2
       ^
-- update by one key: every word of the table of aggregates over float values (NaN, -0.0, an
-- infinity) and long ones (0N), of one column and of two, through the engines and the general
-- way alike
> U.t:([]k:`a`b`a`c`b`a`c;v:1.5 0n -0.0 2.0 0w 3.0 4.0;w:3 1 0N 2 5 4 1;j:7 0N 2 2 9 -4 1)
> U.c:{[c;f]a:(,`r)!,$[2=QS.ar[f;`nargs];(,f;,c 0;,c 1);(,f;,c 1)];q:{.[!;(U.t;();(,`k)!,,`k;x);{(`err;x)}]};x:q a;.[`QS.FP;();:;0];y:q a;.[`QS.FP;();:;1];(`ser x)~`ser y}
> &/,/(U.c[`w`v]'QS.AN;U.c[`v`j]'QS.AN;U.c[`j`w]'QS.AN)
1
-- count i over every route the engines take (one key named, a mask of one condition, the rows
-- kept by several, computed keys, several keys, beside other aggregates, no by), past the
-- threads' threshold: the same bytes as the general path and as count of a column
> C.n:100000;C.t:([]k:C.n?50;s:C.n?`a`b`c;v:C.n?1.0;j:C.n?100)
> C.q:("select c:count i by k from C.t";"select c:count i by k from C.t where j>20";"select c:count i by k from C.t where j>20,v<0.5";"select c:count i by x:k>20 from C.t where j<90";"select c:count i by k,s from C.t";"select c:count i by k,s from C.t where j>50";"select c:count i,m:sum v by k from C.t where j>10";"select c:count i from C.t where j>20";"exec c:count i by s from C.t")
> C.v:("select c:count v by k from C.t";"select c:count v by k from C.t where j>20";"select c:count v by k from C.t where j>20,v<0.5";"select c:count v by x:k>20 from C.t where j<90";"select c:count v by k,s from C.t";"select c:count v by k,s from C.t where j>50";"select c:count v,m:sum v by k from C.t where j>10";"select c:count v from C.t where j>20";"exec c:count v by s from C.t")
> C.b:{[q;w]q:qrw q;r:. q;QS.FP::0;g:. q;QS.FP::1;v:. qrw w;(`ser r)~/:(`ser g;`ser v)}
> C.b'[C.q;C.v]
(1 1
 1 1
 1 1
 1 1
 1 1
 1 1
 1 1
 1 1
 1 1)

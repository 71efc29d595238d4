-- joins on keyed right tables: lj keeps every left row, a miss keeps the left value of a
-- column both hold and gives typed nulls to the others; ij keeps the rows found; pj adds
> t:([]sym:`a`b`c`a`b;px:10 20 30 40 50)
> kt:([sym:`a`b`d]px:1 2 4;lot:100 200 400)
> t lj kt
sym px lot
----------
a   1  100
b   2  200
c   30 0N
a   1  100
b   2  200
> t ij kt
sym px lot
----------
a   1  100
b   2  200
a   1  100
b   2  200
> t pj kt
sym px lot
----------
a   11 100
b   22 200
c   30 0
a   41 100
b   52 200
-- misses get the null of each column's type
> m:t lj ([sym:,`a]d:,2000.01.02;s:,`q;f:,1.5;str:,"xy")
> m
sym px d          s f   str
---------------------------
a   10 2000.01.02 q 1.5 xy
b   20 0Nd          0n  
c   30 0Nd          0n  
a   40 2000.01.02 q 1.5 xy
b   50 0Nd          0n  
> (m`d)1
0Nd
> (^m`s;^m`f;m`str)
(0 1 1 0 1
 0 1 1 0 1
 ("xy";"";"";"xy";""))
-- two key columns: a row must match both
> t2:([]sym:`a`a`b`b;ex:`n`l`n`l;qty:1 2 3 4)
> k2:([sym:`a`b`a;ex:`n`n`x]fee:0.5 0.25 9.0)
> t2 lj k2
sym ex qty fee
---------------
a   n  1   0.5
a   l  2   0n
b   n  3   0.25
b   l  4   0n
> t2 ij k2
sym ex qty fee
---------------
a   n  1   0.5
b   n  3   0.25
> t2 pj k2
sym ex qty fee
---------------
a   n  1   0.5
a   l  2   0.0
b   n  3   0.25
b   l  4   0.0
-- a keyed left table stays keyed
> ([k:`a`b]v:1 2) pj ([k:`b`c]v:10 20;w:1.5 2.5)
k| v  w
-| ------
a| 1  0.0
b| 12 1.5
> ([sym:`a`c]q:1 2) lj kt
sym| q px lot
---| --------
a  | 1 1  100
c  | 2 0N 0N
-- char keys join like symbols
> (([]c:"abca";x:1 2 3 4) lj ([c:"ab"]y:5 6))`y
5 6 0N 5
-- a plain right table is no keyed table
> .[lj;(t;t);{x}]
"type"
-- uj: plain tables one after the other over the columns of both
> ([]a:1 2;b:`x`y) uj ([]b:,`z;c:,1.5)
a  b c
--------
1  x 0n
2  y 0n
0N z 1.5
> u6:([]a:1 2) uj ([]d:,2000.01.01;s:,`x;str:,"ab")
> (^u6`a;^u6`d;^u6`s;u6`str)
(0 0 1
 1 1 0
 1 1 0
 ("";"";"ab"))
-- keyed tables: the right rows update the rows of the same key, new keys are appended
> ([k:1 2]v:10 20) uj ([k:2 3]v:200 300;w:`p`q)
k| v   w
-| -----
1| 10  
2| 200 p
3| 300 q
> ([k:1 2;j:`x`y]v:10 20) uj ([k:1 1;j:`y`x]v:7 8)
k j| v
---| --
1 x| 8
2 y| 20
1 y| 7

-- ej: every pair of rows equal on the columns, in the left table's order, then the right's
> u:([]sym:`a`a`c`z;v:1 2 3 4)
> ej[`sym;t;u]
sym px v
--------
a   10 1
a   10 2
c   30 3
a   40 1
a   40 2
> ej[`sym`ex;t2;([]sym:`a`b`a;ex:`n`n`n;z:7 8 9)]
sym ex qty z
------------
a   n  1   7
a   n  1   9
b   n  3   8
-- the right table's other columns win over the left's of the same name
> ej[`sym;([]sym:`a`b;v:1 2);([]sym:`b`b;v:8 9)]
sym v
-----
b   8
b   9
> ej[`sym;t;([]sym:,`q;v:,1)]
sym px v
--------
-- char keys (the pair builtin declines them) and float keys give the pairs of symbol keys
> e:ej[`sym;t;u]
> (ej[`sym;([]sym:"abcab";px:10 20 30 40 50);([]sym:"aacz";v:1 2 3 4)])[`px`v]~e`px`v
1
> (ej[`sym;([]sym:1 2 3 1 2.0;px:10 20 30 40 50);([]sym:1 1 3 9.0;v:1 2 3 4)])[`px`v]~e`px`v
1
> (ej[`sym`px;t;([]sym:`a`a`b;px:40 40 20;v:7 8 9)])`v
9 7 8
-- a tuple whose values each occur, but never together, matches nothing
> ej[`k`j;([]k:`a`b`a;j:`l`l`n);([]k:`a`b;j:`n`l;v:1 2)]
k j v
-----
b l 2
a n 1
> ej[`k`j;([]k:1 2 1.0;j:"lln");([]k:1 2.0;j:"nl";v:1 2)]
k   j v
-------
2.0 l 2
1.0 n 1
-- the pairs through groups (taken when the pair builtin cannot) are the builtin's pairs
> Q.jpgrp[1 2 2 3;2 3 4 2]
(0 0 1 3 3
 1 2 3 1 2)
> {(Q.jpgrp[x 0;x 1])~`ejx x}'((1 2 2 3;2 3 4 2);(5 7;7 5 5);(5 7;9 9);(!0;1 2);(3 3 3;3 1 3))
1 1 1 1 1

-- as-of joins: t's rows take the last quote of their symbol at or before their time
> t:([]sym:`a`b`a`b`a`a`z;time:09:30 09:31 09:32 09:33 09:29 09:27 09:40;px:1 2 3 4 5 6 7)
> q:([]sym:`b`a`a`b`a`a;time:09:31 09:30 09:28 09:29 09:31 09:30;bid:20 10 5 15 11 12.0)
> aj[`sym`time;t;q]
sym time  px bid
-----------------
a   09:30 1  12.0
b   09:31 2  20.0
a   09:32 3  11.0
b   09:33 4  20.0
a   09:29 5  5.0
a   09:27 6  0n
z   09:40 7  0n
-- aj0 gives the quote's time where a quote is found
> aj0[`sym`time;t;q]
sym time  px bid
-----------------
a   09:30 1  12.0
b   09:31 2  20.0
a   09:31 3  11.0
b   09:31 4  20.0
a   09:28 5  5.0
a   09:27 6  0n
z   09:40 7  0n
-- quotes out of order are ordered first: the same result as from sorted quotes
> aj[`sym`time;t;q]~aj[`sym`time;t;`sym`time xasc q]
1
> aj0[`sym`time;t;q]~aj0[`sym`time;t;`sym`time xasc q]
1
-- times rising inside each run but a key in two runs: ordered first as well (float keys too)
> (aj[`s`t;([]s:`a`b`a;t:5 5 2);([]s:`a`a`b`a;t:1 2 1 3;v:1 2 3 4)])`v
4 3 2
> (aj[`s`t;([]s:1 2 1.0;t:5 5 2);([]s:1 1 2 1.0;t:1 2 1 3;v:1 2 3 4)])`v
4 3 2
> (wj[(0 0 0;5 5 2);`s`t;([]s:`a`b`a;t:5 5 2);(([]s:`a`a`b`a;t:1 2 1 3;v:1 2 3 4);(sum;`v))])`v
7 3 3
-- time alone: the quote's other columns (sym here) join t's
> aj[`time;t;q]
sym time  px bid
-----------------
a   09:30 1  12.0
a   09:31 2  11.0
a   09:32 3  11.0
a   09:33 4  11.0
b   09:29 5  15.0
a   09:27 6  0n
a   09:40 7  11.0
-- char keys, float keys (the run builtin declines them) and a second key column
> b:(aj[`sym`time;t;q])`bid
> (aj[`sym`time;@[t;`sym;:;"ababaaz"];@[q;`sym;:;"baabaa"]])`bid
12.0 20.0 11.0 20.0 5.0 0n 0n
> ((aj[`sym`time;@[t;`sym;:;1 2 1 2 1 1 9.0];@[q;`sym;:;2 1 1 2 1 1.0]])`bid)~b
1
> t3:([]sym:`a`a`b;ex:`n`l`n;time:09:31 09:31 09:31)
> q3:([]sym:`a`a`a`b;ex:`l`n`n`l;time:09:30 09:29 09:31 09:30;bid:1 2 3 4.0)
> aj[`sym`ex`time;t3;q3]
sym ex time  bid
----------------
a   n  09:31 3.0
a   l  09:31 1.0
b   n  09:31 0n
> (aj[`sym`ex`time;@[t3;`sym`ex;:;(1 1 2.0;"nln")];@[q3;`sym`ex;:;(1 1 1 2.0;"lnnl")]])`bid
3.0 1.0 0n
-- times of other kinds do not meet
> .[aj;(`sym`time;t;@[q;`time;:;2000.01.01+!6]);{x}]
"type"

-- window joins: per row of t the quotes of its symbol with times in [start;end]; wj starts
-- at the quote prevailing at the start, wj1 takes the window alone
> wt:([]sym:`a`b`a`z;time:09:31 09:31 09:35 09:31)
> wq:([]sym:`a`b`a`a`b`a;time:09:28 09:30 09:30 09:31 09:32 09:34;bid:1 2 3 4 5 6.0;sz:10 20 0N 40 50 60;ex:`n`l`m`k`j`i)
> w:(-2+wt`time;wt`time)
> wj[w;`sym`time;wt;(wq;(max;`bid);(sum;`sz);(first;`ex))]
sym time  bid sz  ex
--------------------
a   09:31 4.0 50  n
b   09:31 2.0 20  l
a   09:35 6.0 100 k
z   09:31 -0w 0   
> wj1[w;`sym`time;wt;(wq;(max;`bid);(sum;`sz);(first;`ex))]
sym time  bid sz ex
-------------------
a   09:31 4.0 40 m
b   09:31 2.0 20 l
a   09:35 6.0 60 i
z   09:31 -0w 0  
> wj[w;`sym`time;wt;(wq;(count;`ex);(avg;`sz);(med;`bid))]
sym time  ex sz   bid
---------------------
a   09:31 3  25.0 3.0
b   09:31 1  20.0 2.0
a   09:35 2  50.0 5.0
z   09:31 0  0n   0n
-- the seven aggregates of the builtin give what the same functions give window by window
> g:{[j;f;c]j[w;`sym`time;wt;(wq;(f;c))]~j[w;`sym`time;wt;(wq;({x y}[f];c))]}
> {g[wj;x;`sz]}'(first;last;min;max;sum;avg;count)
1 1 1 1 1 1 1
> {g[wj1;x;`bid]}'(first;last;min;max;sum;avg;count)
1 1 1 1 1 1 1
-- quotes out of order are ordered first
> wj[w;`sym`time;wt;(wq;(sum;`sz))]~wj[w;`sym`time;wt;(`sym`time xasc wq;(sum;`sz))]
1
-- timestamps and date keys (the run builtin declines dates: they go by codes); empty tables
> tp:([]sym:`a`b;time:2000.01.01D09:30 2000.01.01D09:31;px:1 2)
> qp:([]sym:`a`a`b;time:2000.01.01D09:29 2000.01.01D09:30 2000.01.01D09:32;bid:1 2 3.0)
> (aj[`sym`time;tp;qp])`bid
2.0 0n
> (wj[(-0D00:01+tp`time;tp`time);`sym`time;tp;(qp;(sum;`bid))])`bid
3.0 0.0
> (wj1[(-0D00:01+tp`time;tp`time);`sym`time;tp;(qp;(count;`bid))])`bid
2 0
> (aj[`d`time;([]d:2000.01.01 2000.01.02;time:1 2);([]d:2000.01.02 2000.01.01 2000.01.01;time:0 1 2;bid:1 2 3)])`bid
2 1
> aj[`sym`time;0#tp;qp]
sym time px bid
---------------
> (aj[`sym`time;tp;0#qp])`bid
0n 0n
> (tp lj 0#([sym:`a]v:,1))`v
0N 0N
-- a column that is not there is named by the error
> .[aj;(`sym`zz;tp;qp);{x}]
"zz"
> .[wj;((tp`time;tp`time);`sym`time;tp;(qp;(sum;`zz)));{x}]
"zz"
> .[lj;(tp;([zz:1 2]v:3 4));{x}]
"zz"
> .[ej;(`zz;tp;qp);{x}]
"zz"
-- window joins on two key columns, and on float keys (through codes) as on symbols
> w2:([]sym:`a`a`b;ex:`n`l`n;time:09:31 09:31 09:31)
> q2:([]sym:`a`a`a`b`a;ex:`l`n`n`n`n;time:09:30 09:29 09:31 09:30 09:20;bid:1 2 3 4 5.0)
> wj[(-1+w2`time;w2`time);`sym`ex`time;w2;(q2;(sum;`bid))]
sym ex time  bid
----------------
a   n  09:31 5.0
a   l  09:31 1.0
b   n  09:31 4.0
> wj1[(-1+w2`time;w2`time);`sym`ex`time;w2;(q2;(sum;`bid))]
sym ex time  bid
----------------
a   n  09:31 3.0
a   l  09:31 1.0
b   n  09:31 4.0
> fw:@[wt;`sym;:;1 2 1 9.0]
> fq:@[wq;`sym;:;1 2 1 1 2 1.0]
> ((wj[w;`sym`time;fw;(fq;(sum;`sz);(med;`bid))])`sz`bid)~(wj[w;`sym`time;wt;(wq;(sum;`sz);(med;`bid))])`sz`bid
1
-- random quotes and trades: sorted or not, float or symbol keys, builtin or general aggregates
> \l data/qwords_random.k
> &/,/chk'[8#2000;8#500]
1
> &/,/chk'[20#20;20#50]
1
-- first and last of symbols, dates and strings through the builtin's row numbers, as the
-- same functions give them window by window (empty windows: typed nulls)
> q4:([]s:`a`a`b;t:1 2 3;c:`x`y`z;d:2000.01.01+!3;str:("ab";"cd";"ef"))
> t4:([]s:`a`b`z;t:2 3 3)
> wj1[(2 9 9;2 9 9);`s`t;t4;(q4;(first;`c);(last;`d);(first;`str))]
s t c d          str
--------------------
a 2 y 2000.01.02 cd
b 3   0Nd          
z 3   0Nd          
> {x[(0 0 0;2 3 3);`s`t;t4;(q4;(first;`c);(last;`d);(last;`str))]~x[(0 0 0;2 3 3);`s`t;t4;(q4;({*x};`c);({*|x};`d);({*|x};`str))]}'(wj;wj1)
1 1
-- temporal minima and maxima over empty windows are typed (the type's largest or smallest
-- value), so the columns stay dates, times and timestamps; with no left rows each column,
-- a lambda's too, has the type its aggregate gives an empty window (() when that fails)
> q6:([]s:`a`a`b;t:1 2 3;d:2024.01.01 2024.01.05 2024.02.01;p:2024.01.01D10:00 2024.01.01D11:00 2024.01.01D12:00;tm:10:00:00.000 11:00:00.000 12:00:00.000;v:1.0 2.0 3.0)
> r6:wj1[(0 5;2 9);`s`t;([]s:`a`b;t:0 5);(q6;(max;`d);(min;`d);(max;`p);(min;`tm);({max x};`d))]
> @'r6`d`d1`p`tm`d2
`D`D`N`T`D
> `i$r6`d`d1`p`tm
(8770 -2147483647
 8766 2147483647
 757422000000000000 -9223372036854775807
 36000000 2147483647)
> e6:wj1[(0#0;0#0);`s`t;0#([]s:,`a;t:,0);(q6;(max;`d);({max x};`d);(max;`v);({max x};`v);({count x};`v);(last;`p);({'`no};`v);({x+1};`v))]
> @'e6`d`d1`v`v1`v2`p`v3`v4
`D`D`F`F`I`N`A`A
> #e6
0
-- keyed tables: a keyed left table stays keyed, a keyed right table is taken by its rows
> t5:([]s:`a`b;tm:2 3;p:1 2)
> q5:([]s:`a`b`a;tm:1 1 2;v:10 20 30)
> aj[`s`tm;`s xkey t5;`s`tm xkey q5]
s| tm p v
-| -------
a| 2  1 30
b| 3  2 20
> wj[(0 0;5 5);`s`tm;`s xkey t5;(`s`tm xkey q5;(sum;`v))]
s| tm p v
-| -------
a| 2  1 40
b| 3  2 20
> ej[`s;`s xkey t5;`s`tm xkey q5]
s tm p v
---------
a 1  1 10
a 2  1 30
b 1  2 20

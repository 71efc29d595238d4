-- q-sql on a small trades table: select, exec, update and delete as text, checked against
-- hand-computed results
> trade:([]sym:`ibm`msft`ibm`aapl`msft`ibm`aapl;ex:"NNLLNLN";px:100 50 101 200 0N 102 201;sz:10 20 30 40 50 60 70;fx:1.5 2.5 0n 4.5 5.5 6.5 7.5)
-- filters: several conditions, each on the rows the one before left; in and within
> select from trade where sym=`ibm, sz>10
sym ex px  sz fx
-----------------
ibm L  101 30 0n
ibm L  102 60 6.5
> select from trade where sym in `ibm`aapl, px within 101 200
sym  ex px  sz fx
------------------
ibm  L  101 30 0n
aapl L  200 40 4.5
ibm  L  102 60 6.5
> select from trade where sz>avg sz, sz<70
sym  ex px  sz fx
------------------
msft N  0N  50 5.5
ibm  L  102 60 6.5
> select from trade where px=0N
sym  ex px sz fx
-----------------
msft N  0N 50 5.5
> select from trade where sz>1000
sym ex px sz fx
---------------
-- i is the row number in the table, kept through where
> select i, sym from trade where sz>40
x sym
------
4 msft
5 ibm
6 aapl
> select sym, sz from trade where i within 2 3
sym  sz
-------
ibm  30
aapl 40
-- columns: named, named after their first column, computed
> select sz*2, sym from trade where ex="L"
sz  sym
--------
60  ibm
80  aapl
120 ibm
> select s:sum sz, n:count i from trade
s   n
-----
280 7
> select sym, tot:sum sz from trade where sym=`aapl
sym  tot
--------
aapl 110
aapl 110
-- select distinct: the distinct rows of the result
> select distinct sym from trade
sym
----
ibm
msft
aapl
> select distinct sym, ex from trade where sz>20
sym  ex
-------
ibm  L
aapl L
msft N
aapl N
-- aggregates by one and two columns, nulls skipped; the result keyed and sorted by the keys
> select n:count i, s:sum sz, p:max px by sym from trade
sym | n s   p
----| ---------
aapl| 2 110 201
ibm | 3 100 102
msft| 2 70  50
> select s:sum px, f:sum fx, a:avg fx by sym, ex from trade
sym  ex| s   f   a
-------| -----------
aapl L | 200 4.5 4.5
aapl N | 201 7.5 7.5
ibm  L | 203 6.5 6.5
ibm  N | 100 1.5 1.5
msft N | 50  8.0 4.0
> select last px by sym from trade where sz<60
sym | px
----| ---
aapl| 200
ibm | 101
msft| 0N
> select by sym from trade
sym | ex px  sz fx
----| -------------
aapl| N  201 70 7.5
ibm | L  102 60 6.5
msft| N  0N  50 5.5
> select sz by sym from trade where px>100
sym | sz
----| -----
aapl| 40 70
ibm | 30 60
-- exec: a column, a dict of columns, a dict by key
> exec sym from trade where px>100
`ibm`aapl`ibm`aapl
> exec s:sum sz, n:count i from trade
s| 280
n| 7
> exec sum sz by sym from trade
aapl| 110
ibm | 100
msft| 70
-- update: where leaves the other rows as they were; a new column gets typed nulls there
> update sz:sz*10 from trade where sym=`ibm
sym  ex px  sz  fx
-------------------
ibm  N  100 100 1.5
msft N  50  20  2.5
ibm  L  101 300 0n
aapl L  200 40  4.5
msft N  0N  50  5.5
ibm  L  102 600 6.5
aapl N  201 70  7.5
> update big:sz>40 from trade
sym  ex px  sz fx  big
----------------------
ibm  N  100 10 1.5 0
msft N  50  20 2.5 0
ibm  L  101 30 0n  0
aapl L  200 40 4.5 0
msft N  0N  50 5.5 1
ibm  L  102 60 6.5 1
aapl N  201 70 7.5 1
> update ex:"X" from trade where px>150
sym  ex px  sz fx
------------------
ibm  N  100 10 1.5
msft N  50  20 2.5
ibm  L  101 30 0n
aapl X  200 40 4.5
msft N  0N  50 5.5
ibm  L  102 60 6.5
aapl X  201 70 7.5
> update n:sz from trade where px>150
sym  ex px  sz fx  n
---------------------
ibm  N  100 10 1.5 0N
msft N  50  20 2.5 0N
ibm  L  101 30 0n  0N
aapl L  200 40 4.5 40
msft N  0N  50 5.5 0N
ibm  L  102 60 6.5 0N
aapl N  201 70 7.5 70
> update vwap:(sum px*sz)%sum sz by sym from trade where px>0
sym  ex px  sz fx  vwap
-------------------------------------
ibm  N  100 10 1.5 101.5
msft N  50  20 2.5 50.0
ibm  L  101 30 0n  101.5
aapl L  200 40 4.5 200.63636363636363
msft N  0N  50 5.5 0n
ibm  L  102 60 6.5 101.5
aapl N  201 70 7.5 200.63636363636363
> update m:max sz, c:count i by sym from trade
sym  ex px  sz fx  m  c
-----------------------
ibm  N  100 10 1.5 60 3
msft N  50  20 2.5 50 2
ibm  L  101 30 0n  60 3
aapl L  200 40 4.5 70 2
msft N  0N  50 5.5 50 2
ibm  L  102 60 6.5 60 3
aapl N  201 70 7.5 70 2
-- delete rows and columns
> delete from trade where sym=`msft
sym  ex px  sz fx
------------------
ibm  N  100 10 1.5
ibm  L  101 30 0n
aapl L  200 40 4.5
ibm  L  102 60 6.5
aapl N  201 70 7.5
> delete ex, fx from trade
sym  px  sz
-----------
ibm  100 10
msft 50  20
ibm  101 30
aapl 200 40
msft 0N  50
ibm  102 60
aapl 201 70
-- a global by name: update and delete store the new table back and answer the name
> t:trade
> update sz:0 from `t where sym=`aapl
`t
> exec sz from t
10 20 30 0 50 60 0
> delete from `t where sz=0
`t
> count t
5
-- keyed tables are queried by their rows; select, update and delete give them back keyed
> kt:([sym:`ibm`msft`aapl]px:100 50 200;sz:1 2 3)
> select from kt where px>60
sym | px  sz
----| ------
ibm | 100 1
aapl| 200 3
> update px:px+1 from kt where sym=`msft
sym | px  sz
----| ------
ibm | 100 1
msft| 51  2
aapl| 200 3
> update vol:px*sz from kt
sym | px  sz vol
----| ----------
ibm | 100 1  100
msft| 50  2  100
aapl| 200 3  600
> delete from kt where px<100
sym | px  sz
----| ------
ibm | 100 1
aapl| 200 3
> update px:0 from `kt where sz=3
`kt
> kt
sym | px  sz
----| ------
ibm | 100 1
msft| 50  2
aapl| 0   3
-- queries in lambdas: parameters and locals win over columns, then columns, then globals
> hi:{[t;lim] select sym, px from t where px>lim}
> hi[trade;100]
sym  px
--------
ibm  101
aapl 200
ibm  102
aapl 201
> lo:{[lim] m:lim*2; select sym, v:px+m from trade where px<lim}
> lo 60
sym  v
--------
msft 170
msft 0N
> sc:{select sz from trade where sym=x}
> sc `aapl
sz
--
40
70
> sz:1000
> wk:{[ex] exec sz from trade where ex=ex}
> wk "L"
10 20 30 40 50 60 70
-- in a namespace the query's names are looked up there first
> \d .ns
> tb:([]a:1 2 3)
> lim:2
> r:select from tb where a>lim
> \d .
> ns.r
a
-
3
-- functional forms written by hand equal the text forms
> (select from trade where sz>30)~?[trade;,(>;,`sz;30);0b;()]
1
> (select s:sum sz by sym from trade)~?[trade;();(,`sym)!,,`sym;(,`s)!,(sum;,`sz)]
1
> (exec px from trade)~?[trade;();();,`px]
1
> (update sz:0 from trade where px>100)~![trade;,(>;,`px;100);0b;(,`sz)!,0]
1
> (delete from trade where px>100)~![trade;,(>;,`px;100);0b;0#`]
1
> (delete px from trade)~![trade;();0b;,`px]
1
-- a by given as names
> (select n:count i by sym, ex from trade)~?[trade;();`sym`ex;(,`n)!,(count;,`i)]
1
> (exec sum sz by sym from trade)~?[trade;();`sym;(sum;,`sz)]
1
-- a condition is a flag or a flag per row
> select from trade where 1
sym  ex px  sz fx
------------------
ibm  N  100 10 1.5
msft N  50  20 2.5
ibm  L  101 30 0n
aapl L  200 40 4.5
msft N  0N  50 5.5
ibm  L  102 60 6.5
aapl N  201 70 7.5
> count select from trade where 0
0
> .[{select from trade where sz};,0;{x}]
"type"
> .[{select from trade where 1 0};,0;{x}]
"length"
-- a missing column or table fails with its name
> .[{select from trade where nosuch>1};,0;{x}]
"nosuch"
> .[{select from nosuch};,0;{x}]
"nosuch"

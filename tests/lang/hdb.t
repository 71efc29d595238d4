-- tmpdir
-- Databases on disk opened with \l: a symbol list, splayed tables and partitions, written
-- with `wcq (the kdb+ layouts) and `wcol (the own column files)

-- the database: sym, two splayed tables (one in the own format), trade over three dates and
-- quote in two of them, and things that are no tables
> s:`ibm`msft`goog
> `wcq ("db/sym";s;-1;0)
"db/sym"
> `wcq (("db/ref/.d";`s`px;-1;0);("db/ref/s";s?`goog`ibm;#s;0);("db/ref/px";1.5 2.5;-1;0))
("db/ref/.d"
 "db/ref/s"
 "db/ref/px")
> `wcol (("db/cfg/.d";`k`v;-1;0);("db/cfg/k";s?`msft`ibm`ibm;#s;0);("db/cfg/v";10 20 30;-1;0))
("db/cfg/.d"
 "db/cfg/k"
 "db/cfg/v")
> `wcq (("db/2020.01.03/trade/.d";`s`sz;-1;0);("db/2020.01.03/trade/s";s?`msft`msft`ibm;#s;0);("db/2020.01.03/trade/sz";1 2 3;-1;0))
("db/2020.01.03/trade/.d"
 "db/2020.01.03/trade/s"
 "db/2020.01.03/trade/sz")
> `wcq (("db/2020.01.01/trade/.d";`s`sz;-1;0);("db/2020.01.01/trade/s";s?,`goog;#s;0);("db/2020.01.01/trade/sz";,7;-1;0))
("db/2020.01.01/trade/.d"
 "db/2020.01.01/trade/s"
 "db/2020.01.01/trade/sz")
> `wcq (("db/2020.01.02/trade/.d";`s`sz;-1;0);("db/2020.01.02/trade/s";s?`ibm`msft;#s;0);("db/2020.01.02/trade/sz";100 200;-1;0))
("db/2020.01.02/trade/.d"
 "db/2020.01.02/trade/s"
 "db/2020.01.02/trade/sz")
> `wcq (("db/2020.01.01/quote/.d";`s`bid;-1;0);("db/2020.01.01/quote/s";s?,`ibm;#s;0);("db/2020.01.01/quote/bid";,9.5;-1;0))
("db/2020.01.01/quote/.d"
 "db/2020.01.01/quote/s"
 "db/2020.01.01/quote/bid")
> `wcq (("db/2020.01.03/quote/.d";`s`bid;-1;0);("db/2020.01.03/quote/s";s?`goog`ibm;#s;0);("db/2020.01.03/quote/bid";8.5 9.25;-1;0))
("db/2020.01.03/quote/.d"
 "db/2020.01.03/quote/s"
 "db/2020.01.03/quote/bid")
> "db/notes.txt" 1: "not a table"
> `wcq ("db/misc/x";1 2;-1;0)
"db/misc/x"
> `wcq (("db/bad-name/.d";,`a;-1;0);("db/bad-name/a";1 2;-1;0))
("db/bad-name/.d"
 "db/bad-name/a")
> s:`other
> \l db
> sym
`ibm`msft`goog
> ref
s    px
--------
goog 1.5
ibm  2.5
> cfg
k    v
-------
msft 10
ibm  20
ibm  30
> trade
date       s    sz
-------------------
2020.01.01 goog 7
2020.01.02 ibm  100
2020.01.02 msft 200
2020.01.03 msft 1
2020.01.03 msft 2
2020.01.03 ibm  3
> quote
date       s    bid
--------------------
2020.01.01 ibm  9.5
2020.01.03 goog 8.5
2020.01.03 ibm  9.25
> @'((0!trade)`date;(0!trade)`s;(0!quote)`bid;cfg`k;ref`px)
`D`S`F`S`F
> select from trade where date=2020.01.02
date       s    sz
-------------------
2020.01.02 ibm  100
2020.01.02 msft 200
> select n:count sz by date from trade
date      | n
----------| -
2020.01.01| 1
2020.01.02| 2
2020.01.03| 3
> select n:count bid by date from quote
date      | n
----------| -
2020.01.01| 1
2020.01.03| 2
> select sum sz by s from trade
s   | sz
----| ---
goog| 7
ibm | 103
msft| 203
-- the working directory stays the database's; what is no table is left alone
> `ldir@,"."
(("2020.01.01";"2020.01.02";"2020.01.03";"bad-name";"cfg";"misc";"ref")
 ("notes.txt";"sym"))
> misc
'misc
 misc
 ^
> notes
'notes
 notes
 ^

-- a column file that fails to read fails the load with its path and sets no global
> "ref/px" 1: 100#"x"
> `wcq (("2020.01.02/fresh/.d";,`a;-1;0);("2020.01.02/fresh/a";1 2;-1;0))
("2020.01.02/fresh/.d"
 "2020.01.02/fresh/a")
> .[loaddb;,,".";{x}]
"format: ref/px"
> ref
s    px
--------
goog 1.5
ibm  2.5
> fresh
'fresh
 fresh
 ^
> `wcq ("ref/px";0.5 0.75;-1;0)
"ref/px"
> "2020.01.02/trade/sz" 1: 10#"x"
> .[loaddb;,,".";{x}]
"format: 2020.01.02/trade/sz"
> `wcq ("2020.01.02/trade/sz";100 200;-1;0)
"2020.01.02/trade/sz"
> `wcq ("2020.01.01/quote/.d";`s`bid`ask;-1;0)
"2020.01.01/quote/.d"
> .[loaddb;,,".";{x}]
"io: 2020.01.01/quote/ask"
> `wcq ("2020.01.01/quote/.d";1 2;-1;0)
"2020.01.01/quote/.d"
> .[loaddb;,,".";{x}]
"type: 2020.01.01/quote/.d"
> `wcq ("2020.01.01/quote/.d";`s`bid;-1;0)
"2020.01.01/quote/.d"
> `wcq ("2020.01.03/quote/s";0 5;#s;0)
"2020.01.03/quote/s"
-- the load checks the files' headers; an index outside the symbol list fails the query that
-- reads the column, naming the file
> .[loaddb;,,".";{x}]
> .[{select from quote where date=x};,2020.01.03;{x}]
"sym: 2020.01.03/quote/s"
> select from quote where date=2020.01.01
date       s   bid
------------------
2020.01.01 ibm 9.5
> `wcq ("2020.01.03/quote/s";sym?`goog`ibm;#sym;0)
"2020.01.03/quote/s"
> `wcq (("2020.01.02/averyverylongtablename/.d";,`averyverylongcolumn;-1;0))
"2020.01.02/averyverylongtablename/.d"
> .[loaddb;,,".";{x}]
"io: ..lename/averyverylongcolumn"
> `wcq (("2020.01.02/averyverylongtablename/averyverylongcolumn";1 2;-1;0))
"2020.01.02/averyverylongtablename/averyverylongcolumn"

-- loading twice replaces the globals
> \l .
> ref
s    px
---------
goog 0.5
ibm  0.75
> fresh
date       a
------------
2020.01.02 1
2020.01.02 2
> averyverylongtablename
date       averyverylongcolumn
------------------------------
2020.01.02 1
2020.01.02 2
> count trade
6

-- partitions must agree on the columns, and a table's columns on their count
> `wcq ("2020.01.03/trade/.d";`sz`s;-1;0)
"2020.01.03/trade/.d"
> .[loaddb;,,".";{x}]
"mismatch: 2020.01.03/trade/.d"
> `wcq ("2020.01.03/trade/.d";`s`sz;-1;0)
"2020.01.03/trade/.d"
> `wcq ("2020.01.03/trade/sz";1 2;-1;0)
"2020.01.03/trade/sz"
> .[loaddb;,,".";{x}]
"length: 2020.01.03/trade"
> `wcq ("2020.01.03/trade/sz";1 2 3;-1;0)
"2020.01.03/trade/sz"
> .[loaddb;,,".";{x}]
> count trade
6

-- loaddb reads a database under another directory too, leaving the working directory
> \cd ..
> trade:0
> loaddb "db"
> count trade
6
> *`ldir@,"."
,"db"
-- a database opened by a relative path is read from the same place after the working
-- directory changes, and a failed read names the file from the working directory
> \cd db
> select sum sz by s from trade
s   | sz
----| ---
goog| 7
ibm | 103
msft| 203
> \l .
> \cd ..
> exec sum sz from trade where date=2020.01.02
300
> "db/2020.01.02/trade/sz" 1: 3#1:"db/2020.01.02/trade/sz"
> .[{select from trade where date=x};,2020.01.02;{x}]
"format: db/2020.01.02/trade/sz"
> `wcq ("db/2020.01.02/trade/sz";100 200;-1;0)
"db/2020.01.02/trade/sz"

-- a directory that holds no tables
> `wcq (("none/stuff/x";1 2;-1;0);("none/plain";1 2;-1;0))
("none/stuff/x"
 "none/plain")
> \l none
> `ldir@,"."
(,"stuff"
 ,"plain")
> stuff
'stuff
 stuff
 ^
> count ref
2

-- month and integer partitions, in the order of their values
> \cd ..
> `wcq (("m/2020.02/t/.d";,`a;-1;0);("m/2020.02/t/a";1 2;-1;0);("m/2020.01/t/.d";,`a;-1;0);("m/2020.01/t/a";,3;-1;0))
("m/2020.02/t/.d"
 "m/2020.02/t/a"
 "m/2020.01/t/.d"
 "m/2020.01/t/a")
> \l m
> t
month    a
----------
2020.01m 3
2020.02m 1
2020.02m 2
> \cd ..
> `wcq (("i/10/t/.d";,`a;-1;0);("i/10/t/a";1 2;-1;0);("i/9/t/.d";,`a;-1;0);("i/9/t/a";,3;-1;0);("i/x/.d";,`a;-1;0);("i/x/a";,4;-1;0))
("i/10/t/.d"
 "i/10/t/a"
 "i/9/t/.d"
 "i/9/t/a"
 "i/x/.d"
 "i/x/a")
> \l i
> t
int a
-----
9   3
10  1
10  2
> x
a
-
4

-- a failed \l prints the loader's error (naming the file) and the directory, and leaves the
-- working directory where it was: a relative \l after it finds its file
> \cd ..
> `wcq (("cut/t/.d";,`f;-1;0);("cut/t/f";1000#1.5;-1;0))
("cut/t/.d"
 "cut/t/f")
> "cut/t/f" 1: 4016#1:"cut/t/f"
> "two.k" 1: "t2:2"
> \l cut
'format: t/f
  \l cut
> \l two.k
> (t2;count t)
2 3
> \l cut/
'format: t/f
  \l cut/
> `wcq ("cut/t/f";1000#1.5;-1;0)
"cut/t/f"
> \l cut
> count t
1000
-- a symbol list cut short, a vector file cut inside its header: the load fails naming them
> \cd ..
> `wcq (("cut/sym";`a`b`c;-1;0);("cut/t/.d";,`f;-1;0);("cut/t/f";0 1 2;3;0))
("cut/sym"
 "cut/t/.d"
 "cut/t/f")
> \l cut
> t
f
-
a
b
c
> \cd ..
> "cut/sym" 1: 12#1:"cut/sym"
> \l cut
'format: sym
  \l cut
> `wcq (("cut/sym";`a`b`c;-1;0);("cut/t/f";1.5 2.5;-1;0))
("cut/sym"
 "cut/t/f")
> "cut/t/f" 1: 12#1:"cut/t/f"
> \l cut
'format: t/f
  \l cut
> \cd cut


-- partitioned tables stay on disk: every query shape over date, month and int partitions, in
-- one directory and in segments, with an empty partition and one missing the table, gives
-- what the same query gives over the table read whole, by the dense way (Q.PDN 1: pagg over
-- the mapped columns of all partitions), by the per-partition way (Q.PFP 1) and by the
-- general way (Q.PFP 0), a by of other columns than the partition column taken per partition
-- too (Q.PGN -1); a query that fails fails with the same error
> \cd ..
> SY:`a`b`c`d
> wt:{[d;p;n;c;v]f:d,"/",p,"/",n,"/";`wcq (,(f,".d";c;-1;0)),{[f;c;v]$[`S~@v;(f,$c;SY?v;#SY;0);(f,$c;v;-1;0)]}[f]'[c;v]}
> tc:`s`sz`px`ix
> P1:(`a`b`a`c`a;1 5 0N 2 7;1.5 0n 2.25 0.5 4.0;3 1 4 1 5)
> P2:(`b`b`d`a;4 0N 3 3;0.25 1.75 0n 3.5;9 2 6 5)
> P3:(0#`;0#0;0#0.0;0#0)
> P5:(`c`a`d`b`a`c;2 2 8 1 0N 6;2.5 1.0 0.75 0n 3.0 1.25;5 3 5 8 9 7)
> PS:(P1;P2;P3;P5)
> mk:{[d;ps;vs]{[d;p;v]wt[d;p;"t";tc;v]}[d]'[ps;vs];`wcq (d,"/sym";SY;-1;0)}
> mk["pd";("2021.01.01";"2021.01.02";"2021.01.03";"2021.01.05");PS];wt["pd";"2021.01.04";"aux";,`x;,,3];
> mk["pm";("2021.03";"2021.01";"2021.02";"2021.04");PS];
> mk["pi";("7";"3";"12";"20");PS];
> mk["sg/a";("2021.01.02";"2021.01.05");PS 1 3];mk["sg/b";("2021.01.01";"2021.01.03");PS 0 2];"sg/par.txt" 1: "a\n\nb\n";`wcq ("sg/sym";SY;-1;0);
> QT:("select from t";"select from t where K=V 1";"select from t where K in V 0 3";"select from t where K within V 0 1")
> QT,:("select from t where K<V 2";"select from t where K<=V 2";"select from t where K>V 1";"select from t where K>=V 3")
> QT,:("select from t where (K>V 0)&K<V 3";"select from t where K>V 0,K<V 3,sz>2";"select from t where sz>2";"select from t where K=V 1,s=`b")
> QT,:,"select sum sz,count sz,min sz,max sz,first s,last s,avg px,avg sz,min px,max px,sum px,first px,last ix by s from t"
> QT,:("select sum sz,n:count px,avg px,last s by K from t where K>=V 1";"select sum sz,avg px by s,K from t where px>1";"select sum sz,mx:max px,f:first ix,a:avg ix from t")
> QT,:("select sum sz,avg px by s from t where K=V 2";"select sum sz,avg px from t where K=V 2";"select count sz by s from t where K in V 1 2")
> QT,:("select wavg[sz;px],med px by s from t";"select v:sz*px,s from t where K=V 3";"select sum sz*ix by s from t where sz<7")
> QT,:("exec sz from t where K=V 1";"exec sum sz by s from t";"exec s,px from t where K>V 1";"select count i by K from t";"select i,sz from t where K=V 3")
> QT,:("select avg K,avg ix by s from t";"select distinct s from t";"select from t where K=max K";"select by s from t";"select sum sz by s from t where sz>2*px";"select last px by s from t where ~^px")
> rk:{[k;c]$[c="K";$k;,c]}
> rn:{[q;k]r:,/rk[k]'q;r:qrw r;. r}
> run:{[q;k].[rn;(q;k);{x}]}
> QT,:("select sum sz,count i,min px,max ix,first s,last px,avg sz from t where K in V 1 2";"select count i by s from t";"select n:count i,f:first sz,l:last s,m:min sz by s from t where K>=V 1")
> QT,:("select sum px,avg px,max sz,first s,count i from t where K=V 2";"select sum sz,first s by s from t where K=V 2";"select first s,last s,count s,min px,max px from t";"select mn:min s from t")
> QT,:("select sum s by s from t";"select sum sz by x:s from t";"select sum ix,avg px by s from t where K<V 3";"exec sum sz,max px from t";"exec n:count i,m:sum sz by s from t";"select count i from t where K>V 3")
> chk:{[V;tn;k]t::. tn;a:run'[QT;k];Q.PDN::0;d:run'[QT;k];Q.PGN::-1;e:run'[QT;k];Q.PGN::G0;Q.PFP::0;b:run'[QT;k];Q.PFP::1;Q.PDN::1;t::0!. tn;c:run'[QT;k];(a~'c)&(b~'c)&(d~'c)&e~'c}
> G0:Q.PGN
> \l pd
> V:2021.01.01 2021.01.02 2021.01.03 2021.01.05
> (#t;#aux;@t;cols t)
(15
 1
 `m
 `date`s`sz`px`ix)
> chk[V;`t;`date]
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
-- the queries that read no partitions' columns joined: those of one partition, and the
-- aggregations the dense and the per-partition ways take (the others fail when joining is
-- stopped); by default a by of other columns than the partition column over few rows joins
-- them unless the dense way takes it, and so do float sums over few rows
> \l .
> Q.pg0:Q.pgen;Q.pgen:{[p;J;c;b;a;u]$[1<#J;'`joined;Q.pg0[p;J;c;b;a;u]]}
> nj:{QT@&{[q]$["joined"~.[rn;(q;`date);{x}];0;1]}'QT}
> J0:nj[]
> J0
("select from t where K=V 1"
 "select from t where K>=V 3"
 "select from t where K=V 1,s=`b"
 "select sum sz,count sz,min sz,max sz,first s,last s,avg px,avg sz,min px,max px,sum px,first px,last ix by s from t"
 "select sum sz,n:count px,avg px,last s by K from t where K>=V 1"
 "select sum sz,mx:max px,f:first ix,a:avg ix from t"
 "select sum sz,avg px by s from t where K=V 2"
 "select sum sz,avg px from t where K=V 2"
 "select count sz by s from t where K in V 1 2"
 "select v:sz*px,s from t where K=V 3"
 "exec sz from t where K=V 1"
 "select count i by K from t"
 "select sum sz,count i,min px,max ix,first s,last px,avg sz from t where K in V 1 2"
 "select count i by s from t"
 "select n:count i,f:first sz,l:last s,m:min sz by s from t where K>=V 1"
 "select sum px,avg px,max sz,first s,count i from t where K=V 2"
 "select sum sz,first s by s from t where K=V 2"
 "select first s,last s,count s,min px,max px from t"
 "select mn:min s from t"
 "select sum sz by x:s from t"
 "select sum ix,avg px by s from t where K<V 3"
 "exec n:count i,m:sum sz by s from t")
-- (past Q.PGN rows in the partitions chosen, 15 in all, per partition: the queries no longer
-- joined)
> Q.PGN:14
> df:{[x;y]x@&{[y;q]~|/q~/:y}[y]'x}
> df[nj[];J0]
("select sum sz,avg px by s,K from t where px>1"
 "select sum sz*ix by s from t where sz<7"
 "select sum sz by s from t where sz>2*px"
 "select last px by s from t where ~^px"
 "select sum s by s from t")
-- (Q.PGN -1: every by of other columns per partition, the 9 rows of two partitions too)
> Q.PGN:-1
> df[nj[];J0]
("select sum sz,avg px by s,K from t where px>1"
 "select sum sz*ix by s from t where sz<7"
 "select sum sz by s from t where sz>2*px"
 "select last px by s from t where ~^px"
 "select sum s by s from t")
> Q.pgen:Q.pg0;Q.PGN:G0
> \cd ..
> \l pm
> V:2021.01 2021.02 2021.03 2021.04m
> chk[V;`t;`month]
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
> \cd ..
> \l pi
> V:3 7 12 20
> chk[V;`t;`int]
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
> \cd ..
> \l sg
> (count t;?(0!t)`date;(0!t)`sz)
(15
 2021.01.01 2021.01.02 2021.01.05
 1 5 0N 2 7 4 0N 3 3 2 2 8 1 0N 6)
> V:2021.01.01 2021.01.02 2021.01.03 2021.01.05
> chk[V;`t;`date]
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
> count t
15

-- queries read only the partitions their leading conditions choose and the columns they name:
-- a partition whose s column holds an index outside sym fails only the queries that read it
> \cd ..
> `wcq ("pd/2021.01.05/t/s";0 99 1 2 3 0;#SY;0)
"pd/2021.01.05/t/s"
> \l pd
> select sum sz,avg px by s from t where date<2021.01.05
s| sz px
-| ---------
a| 11 2.8125
b| 9  1.0
c| 2  0.5
d| 3  0n
> select sum sz by date from t
date      | sz
----------| --
2021.01.01| 15
2021.01.02| 10
2021.01.05| 19
> .[{select from t where date>x};,2021.01.02;{x}]
"sym: 2021.01.05/t/s"
> .[{select sum sz by s from t where date>x};,2021.01.01;{x}]
"sym: 2021.01.05/t/s"
> `wcq ("2021.01.05/t/s";SY?P5 0;#SY;0)
"2021.01.05/t/s"

-- the words a user applies to a table: count, cols, display of the first rows, 0! and select
-- of all partitions, joins and sorts of a selection
> Q.R:4
> t
date       s sz px   ix
-----------------------
2021.01.01 a 1  1.5  3
2021.01.01 b 5  0n   1
2021.01.01 a 0N 2.25 4
2021.01.01 c 2  0.5  1
..
> Q.R:100
> (0!t)~select from t
1
> (count 0!t;count t;cols 0!t)
(15
 15
 `date`s`sz`px`ix)
> `sz xdesc select date,s,sz from t where date=2021.01.02
date       s sz
---------------
2021.01.02 b 4
2021.01.02 d 3
2021.01.02 a 3
2021.01.02 b 0N
> r:([s:`a`b`c]w:10 20 30)
> (select s,sz from t where date=2021.01.05) lj r
s sz w
-------
c 2  30
a 2  10
d 8  0N
b 1  20
a 0N 10
c 6  30
> (select s,ix from t where date=2021.01.01) ij r
s ix w
-------
a 3  10
b 1  20
a 4  10
c 1  30
a 5  10
> q:([]s:`a`b;ix:2 9;z:0.5 1.5)
> aj[`s`ix;select s,ix,sz from t where date=2021.01.02;q]
s ix sz z
-----------
b 9  4  1.5
b 2  0N 0n
d 6  3  0n
a 5  3  0.5

-- update, delete and insert would rewrite the files: they fail naming the table
> @[{update sz:0 from `t};0;{x}]
"t: select into memory"
> @[{delete from `t where date=2021.01.01};0;{x}]
"t: select into memory"
> @[{`t insert (2021.01.09;`a;1;1.0;1)};0;{x}]
"t: select into memory"
> @[{update sz:0 from t};0;{x}]
"t: select into memory"

-- \l again picks up partitions written since the last load
> wt[".";"2021.01.07";"t";tc;P2];
> count t
15
> \l .
> (count t;last (0!t)`date)
(19
 2021.01.07)

-- par.txt: a segment that cannot be read fails the load with its path, the system's reason
-- and where the path came from
> \cd ..
> "sg/par.txt" 1: "a\nnone\n"
> \l sg
'io: none
  listed in par.txt: no such file or directory
  \l sg

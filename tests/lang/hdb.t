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
> @'(trade`date;trade`s;quote`bid;cfg`k;ref`px)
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
> .[loaddb;,,".";{x}]
"sym: 2020.01.03/quote/s"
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

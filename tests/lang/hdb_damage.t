-- tmpdir
-- A damaged database fails \l with the error, the path of the file at fault and the reason,
-- and sets no global, instead of loading with changed data: an enumeration whose domain name
-- is damaged or whose own-format indexes record a larger domain than sym holds, partitions
-- whose columns read as different types, a partition's table without its .d (or a table
-- without it in every partition, or in the only one), a partition's table directory gone or not
-- a directory, a partition holding no table, a par.txt listing a segment twice or naming a
-- missing one; a FIFO in place of a column file is refused at once

> s:`ibm`msft`goog
> wt:{[p;sy;sz]f:R,p,"/trade/";`wcq ((f,".d";`s`sz;-1;0);(f,"s";s?sy;#s;0);(f,"sz";sz;-1;0))};
> R:"db/";`wcq ("db/sym";s;-1;0);wt["2020.01.01";`ibm`goog;1 2];wt["2020.01.02";`msft`ibm;3 4];wt["2020.01.03";`goog`goog`msft`ibm;5 6 7 8];
> \l db
> R:""
> (count trade;@(0!trade)`s;@(0!trade)`sz)
(8
 `S
 `I)
> b0:1:"2020.01.02/trade/s";b0 16 17 18
"sym"

-- the domain name an enumeration records, damaged
> b:b0;b[16]:*"\0";"2020.01.02/trade/s" 1: b;
> trade:0
> \l .
'format: 2020.01.02/trade/s
  the enumeration's domain name is damaged
  \l .
> trade
0
> b:b0;b[17]:"/";"2020.01.02/trade/s" 1: b;
> .[loaddb;,,".";{x}]
"format: 2020.01.02/trade/s"
> b:b0;b[18]:*"\0";"2020.01.02/trade/s" 1: b;
> .[loaddb;,,".";{x}]
"io: sy"
> "2020.01.02/trade/s" 1: b0;
> \l .
> count trade
8

-- a column that reads as another type in one partition
> `wcq ("2020.01.02/trade/sz";3.5 4.5;-1;0);
> \l .
'type: 2020.01.02/trade/sz
  sz reads as F here and as I in 2020.01.01/trade
  \l .
> `wcq ("2020.01.01/trade/s";`ibm`goog;-1;0);`wcq ("2020.01.02/trade/sz";3 4;-1;0);
> \l .
> @(0!trade)`s
`S
> `wcq ("2020.01.03/trade/s";0 1 2 2;-1;0);
> .[loaddb;,,".";{x}]
"type: 2020.01.03/trade/s"
> wt["2020.01.03";`goog`goog`msft`ibm;5 6 7 8];
-- (an empty partition's general columns go with any type)
> `wcq (("2020.01.04/trade/.d";`s`sz;-1;0);("2020.01.04/trade/s";();-1;0);("2020.01.04/trade/sz";();-1;0));
> \l .
> (count trade;@(0!trade)`sz)
(8
 `I)
> \rm -r 2020.01.04
()

-- a partition's table directory without its .d (other directories are left alone)
> `hdel "2020.01.02/trade/.d";
> \l .
'io: 2020.01.02/trade/.d
  no such file or directory
  \l .
> `wcq ("2020.01.02/trade/.d";`s`sz;-1;0);`wcq ("2020.01.02/notes/x";1 2;-1;0);
> \l .
> count trade
8

-- a FIFO in place of a column file, of .d, of sym, and given to rcn or rcol
> \mv 2020.01.03/trade/sz sz.keep
()
> \mkfifo 2020.01.03/trade/sz
()
> \l .
'io: 2020.01.03/trade/sz
  not a regular file
  \l .
> `rcn "2020.01.03/trade/sz"
'io
  not a regular file
 `rcn "2020.01.03/trade/sz"
      ^
> `rcol "2020.01.03/trade/sz"
'io
  not a regular file
 `rcol "2020.01.03/trade/sz"
       ^
> \rm 2020.01.03/trade/sz
()
> \mv sz.keep 2020.01.03/trade/sz
()
> \mv sym sym.keep
()
> \mkfifo sym
()
> .[loaddb;,,".";{x}]
"io: sym"
> \rm sym
()
> \mv sym.keep sym
()
> \mv 2020.01.01/trade/.d d.keep
()
> \mkfifo 2020.01.01/trade/.d
()
> .[loaddb;,,".";{x}]
"io: 2020.01.01/trade/.d"
> \rm 2020.01.01/trade/.d
()
> \mv d.keep 2020.01.01/trade/.d
()
> \l .
> count trade
8

-- a partition's table directory gone, or a FIFO in its place: the load fails naming it
-- instead of leaving the partition's rows out
> \mv 2020.01.02/trade t.keep
()
> \l .
'io: 2020.01.02/trade
  no such file or directory
  \l .
> \mkfifo 2020.01.02/trade
()
> \l .
'io: 2020.01.02/trade
  not a directory
  \l .
> \rm 2020.01.02/trade
()
> \mv t.keep 2020.01.02/trade
()

-- a table with no .d in any partition fails the load, and the old global stays
> \mv 2020.01.01/trade/.d d1.keep
()
> \mv 2020.01.02/trade/.d d2.keep
()
> \mv 2020.01.03/trade/.d d3.keep
()
> trade:`old
> \l .
'io: 2020.01.01/trade/.d
  no such file or directory
  \l .
> trade
`old
> \mv d1.keep 2020.01.01/trade/.d
()
> \mv d2.keep 2020.01.02/trade/.d
()
> \mv d3.keep 2020.01.03/trade/.d
()
> \l .
> count trade
8
-- (so does one whose .d is gone from every partition while another table has its own)
> `wcq (("2020.01.01/quote/.d";,`b;-1;0);("2020.01.01/quote/b";1.5 2.5;-1;0));`wcq (("2020.01.02/quote/.d";,`b;-1;0);("2020.01.02/quote/b";1.5 2.5;-1;0));`wcq (("2020.01.03/quote/.d";,`b;-1;0);("2020.01.03/quote/b";1.5 2.5;-1;0));
> \mv 2020.01.01/trade/.d d1.keep
()
> \mv 2020.01.02/trade/.d d2.keep
()
> \mv 2020.01.03/trade/.d d3.keep
()
> \l .
'io: 2020.01.01/trade/.d
  no such file or directory
  \l .
> \mv d1.keep 2020.01.01/trade/.d
()
> \mv d2.keep 2020.01.02/trade/.d
()
> \mv d3.keep 2020.01.03/trade/.d
()
> \l .
> count trade
8
> (count quote;count trade)
6 8
> \rm -r 2020.01.01/quote
()
> \rm -r 2020.01.02/quote
()
> \rm -r 2020.01.03/quote
()
> \l .
> count trade
8

-- own-format symbol indexes recording a larger domain than sym holds
> `wcol ("2020.01.02/trade/s";s?`msft`ibm;3;0);`wcq ("sym";2#s;-1;0);
> \l .
'sym: 2020.01.02/trade/s
  it indexes 3 symbols, sym holds 2
  \l .
> `wcq ("sym";s;-1;0);
> \l .
> select n:count i by s from trade
s   | n
----| -
goog| 3
ibm | 3
msft| 2

-- the first partition is the odd one: it is named
> `wcq ("2020.01.01/trade/sz";1.5 2.5;-1;0);
> \l .
'type: 2020.01.01/trade/sz
  sz reads as F here and as I in 2020.01.02/trade
  \l .
> `wcq ("2020.01.01/trade/sz";1 2;-1;0);
> \l .
> count trade
8

-- segments: one listed twice (however its path is written), one that is missing
> \cd ..
> R:""
> wt2:{[g;p;sz]f:g,"/",p,"/trade/";`wcq ((f,".d";`s`sz;-1;0);(f,"s";s?(#sz)#`ibm;#s;0);(f,"sz";sz;-1;0))};
> wt2["sg/a";"2020.01.01";1 2];wt2["sg/b";"2020.01.02";3 4 5];`wcq ("sg/sym";s;-1;0);
> "sg/par.txt" 1: "a\nb\n";
> \l sg
> count trade
5
> \cd ..
> "sg/par.txt" 1: "a\nb\n./a/\n";
> \l sg
'domain: par.txt
  it lists the segment ./a/ twice
  \l sg
> "sg/par.txt" 1: "a\nb//\nb\n";
> .[loaddb;,"sg";{x}]
"domain: sg/par.txt"
> "sg/par.txt" 1: "a\nb\nc\n";
> \l sg
'io: c
  listed in par.txt: no such file or directory
  \l sg
> "sg/par.txt" 1: "a\nsym\n";
> \l sg
'io: sym
  listed in par.txt: not a directory
  \l sg

-- one partition: a table whose .d is gone (its column files left), the only table's directory
-- gone or a FIFO in its place fail the load naming it, and the old globals stay; a directory
-- holding no column file is left alone beside a table, while a partition holding no table fails
> wt1:{[p;sy;sz]f:"one/",p,"/trade/";`wcq ((f,".d";`s`sz;-1;0);(f,"s";s?sy;#s;0);(f,"sz";sz;-1;0))};
> `wcq ("one/sym";s;-1;0);wt1["2020.01.01";`ibm`goog;1 2];`wcq (("one/2020.01.01/quote/.d";,`b;-1;0);("one/2020.01.01/quote/b";1.5 2.5;-1;0));
> \l one
> (count trade;count quote)
2 2
> `hdel "2020.01.01/quote/.d";quote:`old
> \l .
'io: 2020.01.01/quote/.d
  no such file or directory
  \l .
> quote
`old
> \rm -r 2020.01.01/quote
()
> `hdel "2020.01.01/trade/.d";
> .[loaddb;,,".";{x}]
"io: 2020.01.01/trade/.d"
> `wcq ("2020.01.01/trade/.d";`s`sz;-1;0);
> \mv 2020.01.01/trade t.keep
()
> trade:`old
> \l .
'io: 2020.01.01
  it holds no table
  \l .
> \mkfifo 2020.01.01/trade
()
> \l .
'io: 2020.01.01/trade
  not a directory
  \l .
> \rm 2020.01.01/trade
()
> \mkdir 2020.01.01/notes
()
> "2020.01.01/notes/readme.txt" 0: ,"written by hand";
> .[loaddb;,,".";{x}]
"io: 2020.01.01"
> trade
`old
> \mv t.keep 2020.01.01/trade
()
> \l .
> count trade
2

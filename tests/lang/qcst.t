-- e: the name of the error x$y fails with (the library's caret blocks left out)
> e:{.[$;(x;y);{x}]}
-- the letters and names $ does not read itself go to the library's qcst
-- J I H parse as `I$, F E as `F$, S as `$
> "J"$"12"
12
> "J"$"5000000000"
5000000000
> "J"$(,"1";"x";"3000000000")
1 0N 3000000000
> "I"$" -7 "
-7
> "H"$"8"
8
> "F"$"1.5"
1.5
> "E"$(,"1";"2.5")
1.0 2.5
> "F"$" 1"
0n
> "S"$"ab"
`ab
> "S"$(" ab";"c\t")
`ab`c
> e["J";`a]
"type"
> e["F";1]
"type"

-- j i h and long int short cast as `i$, f e and float as `f$, then c char s symbol
> "j"$2.9
2
> "i"$"ab"
97 98
> "h"$-1.5
-1
> `long$2.7
2
> `int$1 2.5
1 2
> `short$3
3
> "f"$1
1.0
> "e"$1 2
1.0 2.0
> `float$3
3.0
> "c"$65
"A"
> `char$66 67
"BC"
> "s"$"ab"
`ab
> `symbol$"x"
`x
> `J$"5"
5
> `j$1.5
1

-- temporal letters and names build values from integers as the constructors do; a general
-- list item by item
> "d"$5
2000.01.06
> `date$5
2000.01.06
> "t"$1000
00:00:01.000
> `time$0N
0Nt
> "p"$1
2000.01.01D00:00:00.000000001
> `timestamp$5000000000
2000.01.01D00:00:05.000000000
> "u"$90
01:30
> `minute$1 2
00:01 00:02
> "v"$90
00:01:30
> `second$3661
01:01:01
> "m"$13
2001.02m
> `month$-1
1999.12m
> "n"$1
0D00:00:00.000000001
> `timespan$0N
0Nn
> "d"$(1;2)
2000.01.02 2000.01.03
> "d"$("2024.01.01";"2024.01.02")
2024.01.01 2024.01.02
> "t"$(1;"12:30")
00:00:00.001 12:30:00.000
> e[`date;5000000000]
"limit"
> e[`date;1.5]
"type"
> `date$,1
,2000.01.02
> `month$()
`month$()

-- between the temporal types: the day, time of day, minute and second of a timestamp (floor,
-- so before 2000 too), the first day of a month, the month of a date or timestamp, the
-- midnight of a date or month; time, minute, second and timespan by their units (floor
-- towards the coarser unit); timestamp and timespan by their nanoseconds; the same type as
-- it is. Name and letter alike; nulls stay null of the target type.
> `date$2000.01.02D13:00 1999.12.31D23:00 0Np
2000.01.02 1999.12.31 0N
> ("d"$2000.01.02D13:00;`d$0Np;"d"$2000.03m;`date$0Nm;"d"$2000.01.05)
2000.01.02 0N 2000.03.01 0N 2000.01.05
> `time$2000.01.02D13:00:01.5 1999.12.31D23:00 0Np
13:00:01.500 23:00:00.000 0N
> ("u"$2000.01.02D13:07:59;`minute$12:34:56.789;"u"$-00:00:01.000;`u$0D01:00:59;"u"$00:01:30;`minute$0Nt)
13:07 12:34 -00:01 01:00 00:01 0N
> ("v"$2000.01.02D13:07:01.5;`second$12:34:56.789;"v"$12:34;`v$0D00:00:01.999;"v"$0Nu)
13:07:01 12:34:56 12:34:00 00:00:01 0N
> ("t"$12:34;`time$12:34:56;"t"$0D01:00:00.5;`t$0Nv)
12:34:00.000 12:34:56.000 01:00:00.500 0N
> ("n"$12:34;`timespan$00:00:01.000;"n"$00:00:05;"n"$2000.01.01D01:00;`n$0Nt)
0D12:34:00.000000000 0D00:00:01.000000000 0D00:00:05.000000000 0D01:00:00.000000000 0N
> `month$2000.03.05 2024.02.29 1999.12.31 0Nd
2000.03 2024.02 1999.12 0Nm
> ("m"$2000.03.05D12:00;`m$0Np)
2000.03 0Nm
> `timestamp$2000.01.02 1999.12.31 0Nd
2000.01.02D00:00:00.000000000 1999.12.31D00:00:00.000000000 0N
> ("p"$2000.02m;`p$0D01:00;"p"$0Nm;`timestamp$0Nn)
2000.02.01D00:00:00.000000000 2000.01.01D01:00:00.000000000 0N 0N
> (`date$0Np;`time$0Np;`minute$0Nt;`second$0Np;`month$0Nd;`timestamp$0Nd;`timespan$0Nu)
(0Nd
 0Nt
 0Nu
 0Nv
 0Nm
 0Np
 0Nn)
> `date$(2000.01.01D12:00;2000.01.02)
2000.01.01 2000.01.02
-- to numbers: the count of units; floats from it
> (`long$2000.01.02;"j"$12:00;`int$2000.01.01D00:00:01;"h"$2000.02m)
1 720 1000000000 1
> (`float$2000.01.02 0Nd;"f"$12:00;`real$0Nt)
(1.0 0n
 720.0
 0n)
-- fields by name: year, month of the year, day of the month; hour, minute, second
> (`year$2000.01.02 2024.02.29 1999.12.31 0Nd;`mm$2024.02.29 0Nd;`dd$2024.02.29 1999.12.31)
(2000 2024 1999 0N
 2 0N
 29 31)
> (`year$2001.05m;`mm$2000.01.01D12:00;`dd$0Np)
2001 1 0N
> (`hh$12:34:56.789;`uu$12:34:56.789;`ss$2000.01.01D12:34:56.789;`hh$12:34;`uu$0Nt)
12 34 56 12 0N
-- no conversion: 'type; out of the target's range: 'limit
> (e[`date;12:00:00.000];e["d";12:00];e[`month;12:00];e["u";2000.01.01];e[`timestamp;12:00];e["n";2000.01.02])
("type"
 "type"
 "type"
 "type"
 "type"
 "type")
> (e[`char;2000.01.01];e[`year;12:00];e[`hh;2000.01.01];e[`date;"x"])
("type"
 "type"
 "type"
 "type")
> (e[`timestamp;3000.01.01];e[`time;30000000:00];e["n";2000.01m])
("limit"
 "limit"
 "type")
-- a count that leaves 64 bits as a timespan is 'limit (as through arithmetic), never wrapped;
-- nulls stay null
> (e[`timespan;2562047:48];e["n";-2562047:48];e[`timespan;00:01 0N 2562047:48];.[+;(2562047:48;0D00:00);{x}])
("limit"
 "limit"
 "limit"
 "limit")
> (`timespan$2562047:47;`timespan$-2562047:47;`timespan$00:01 0N;`timespan$`second$2147483647)
(106751D23:47:00.000000000
 -106751D23:47:00.000000000
 0D00:01:00.000000000 0N
 24855D03:14:07.000000000)
-- the day of the month of the lowest dates (their month begins below the range of dates)
> `dd$`date$-2147483647+!10
23 24 25 26 27 28 29 30 1 2
> (`dd$`date$-2147483647;`dd$`date$2147483647;`dd$0Nd;`dd$1600.02.29 1600.03.01 1999.12.31)
(23
 11
 0N
 29 1 31)

-- anything else: 'type
> e["x";1]
"type"
> e["b";1]
"type"
> e[`foo;1]
"type"
> e[`foo;()]
"type"
> `a`b$1
'type
 `a`b$1
     ^
> 1.5$1
'type
 1.5$1
    ^

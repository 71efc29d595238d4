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

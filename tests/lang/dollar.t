-- padding: the first x characters (blanks after the end), or the last -x (blanks in front)
> 5$"ab"
"ab   "
> -5$"ab"
"   ab"
> 2$"abcd"
"ab"
> -2$"abcd"
"cd"
> 0$"abcd"
""
> 3$"a"
"a  "
> 3$("a";"bcde")
("a  "
 "bcd")
> -3$("a";"bcde";("xy";"z"))
("  a"
 "cde"
 (" xy";"  z"))
> `k@3$`a`b!("x";"yz")
"`a`b!(\"x  \";\"yz \")"
> `k@3$([]a:("x";"yz");b:("pqrs";"t"))
"+`a`b!((\"x  \";\"yz \");(\"pqr\";\"t  \"))"
> 3$()
0#,"   "
> 3$1
'type
 3$1
  ^
> 3$`a
'type
 3$`a
  ^
> 3$("ab";1)
'type
 3$("ab";1)
  ^
> 5000000000$"a"
'limit
 5000000000$"a"
           ^

-- the left argument picks what happens; anything but an integer, char or symbol: 'type
> 1.5$"a"
'type
 1.5$"a"
    ^
> 1.5$1
'type
 1.5$1
    ^
> `a`b$"x"
'type
 `a`b$"x"
     ^
> "ab"$"1"
'type
 "ab"$"1"
     ^
> (1;2)$"x"
'type
 (1;2)$"x"
      ^
> "d"$"2000.01.01"
2000.01.01
> "D"$"2000.01.01"
2000.01.01
> "D"$"2"
0Nd
> "D"$,"2"
0Nd
-- lower-case m is no parser letter: the library casts it, and a string is no integer
> .[$;("m";"2024.01");{x}]
"type"

-- the casts and parsers of the symbols i f c s I F and the empty symbol
> `i$2.9
2
> `i$"ab"
97 98
> `f$3
3.0
> `c$65 66
"AB"
> `s$" ab "
`ab
> `$"ab"
`ab
> `$" ab\t"
`ab
> `$("ab";" c")
`ab`c
> `$"   "
`
> `I$"42"
42
> `F$"1.5"
1.5

-- integers: blanks (tab, CR, space), a run of signs, digits, blanks; nothing else
> `I$"  -+-17 "
17
> `I$"--5"
5
> `I$"-+5"
-5
> `I$"+5"
5
> `I$"\t7\r"
7
> `I$"7\n"
0N
> `I$"\n7"
0N
> `I$"12a"
0N
> `I$""
0N
> `I$"   "
0N
> `I$"+"
0N
> `I$"-"
0N
> `I$"1 2"
0N
> `I$"1.0"
0N
> `I$"0x10"
0N
> `I$"0000"
0
> `I$"-0"
0
> `I$"00000000000000000000123"
123
> `I$"-00000000000000000000000009223372036854775807"
-9223372036854775807

-- int atoms when the value fits in 32 bits, long atoms beyond; the 19-digit edges
> `I$"2147483647"
2147483647
> `I$"-2147483648"
-2147483648
> `I$"2147483648"
2147483648
> @`I$"2147483648"
`i
> `I$"5000000000"
5000000000
> `I$"9223372036854775807"
9223372036854775807
> (`I$"9223372036854775807")~0W
1
> (`I$"-9223372036854775807")~-0W
1
> `I$"9223372036854775808"
0N
> `I$"-9223372036854775807"
-9223372036854775807
> `I$"-9223372036854775808"
0N
> `I$"-9223372036854775809"
0N
> `I$"9999999999999999999"
0N
> `I$"1234567890123456789"
1234567890123456789
> `I$"12345678901234567890"
0N
> `I$"+-+9223372036854775807"
-9223372036854775807
> `I$"a"
0N
> `I$"7"
7

-- lists give long vectors (never narrowed); dicts and tables keep their shape; nested items
-- keep their nesting; a non-string item: 'type
> `I$("1";"x";"3000000000")
1 0N 3000000000
> `I$(,"1";,"2")
1 2
> x:`I$(,"1";,"2")
> x,70000
1 2 70000
> `I$("1";"22";"7")
1 22 7
> `I$(("1";"22");"3")
(1 22
 3)
> `I$((,"1";,"2");,"3")
(1 2
 3)
> `I$()
!0
> `k@`I$`a`b!(,"1";"2")
"`a`b!1 2"
> `k@`I$([]a:(,"1";"20"))
"+(,`a)!,1 20"
> `I$("1";`a)
'type
 `I$("1";`a)
   ^
> `I$("1";1)
'type
 `I$("1";1)
   ^
> `I$`a
'type
 `I$`a
   ^
> `I$1
'type
 `I$1
   ^
> `I$1 2
'type
 `I$1 2
   ^

-- floats: only text the float literal reader takes whole, no blanks skipped
> `F$"1.5"
1.5
> `F$"-2e3"
-2000.0
> `F$".5"
0.5
> `F$"1."
1.0
> `F$"1e-2"
0.01
> `F$"0n"
0n
> `F$"0w"
0w
> `F$"-0w"
-0w
> `F$"1e400"
0w
> `F$"12"
12.0
> `F$" 1.5"
0n
> `F$"1.5 "
0n
> `F$"1.5x"
0n
> `F$""
0n
> `F$"-"
0n
> `F$"."
0n
> `F$"a"
0n
> `F$(,"1";"2.5")
1.0 2.5
> `F$("1.5";"x";"-3")
1.5 0n -3.0
> `F$((,"1";,"2");,"3")
(1.0 2.0
 3.0)
> `k@`F$`a`b!(,"1";"2")
"`a`b!1.0 2.0"
> `F$()
0#0n
> `F$("1";1)
'type
 `F$("1";1)
   ^
> `F$`a
'type
 `F$`a
   ^
> `F$1.5
'type
 `F$1.5
   ^

-- type names with (): the empty temporal vectors; other names and other values go on
> `date$()
`date$()
> `time$()
`time$()
> `timestamp$()
`timestamp$()
> `minute$()
`minute$()
> `second$()
`second$()
> `month$()
`month$()
> `timespan$()
`timespan$()
> @`date$()
`D
> #`timespan$()
0
-- every cast of () by a type name, its letter or a lower-case char letter gives the empty
-- vector of its type (here the type byte of its IPC form, long for every integer width), so an
-- empty schema keeps its types
> {(-8!x)8}'(`long$();`int$();`short$();`float$();`real$();`char$();`symbol$();`date$();`timespan$())
0x07070709090a0b0e10
> {(-8!x)8}'(`j$();`i$();`h$();`f$();`e$();`c$();`s$();`$();`d$();`p$();`n$())
0x07070709090a0b0b0e0c10
> {(-8!x)8}'("j"$();"i"$();"f"$();"c"$();"s"$();"d"$();"t"$())
0x0707090a0b0e13
> (`float$();`long$();`char$())
(0#0n
 !0
 "")
> ticks:([]s:`$();p:`float$());`ticks insert (`ibm;101.5);ticks
s   p
---------
ibm 101.5
> `ticks insert (`msft;250)
'type
  insert: column p holds floats (F), the rows give it integers (I)
 `ticks insert (`msft;250)
        ^
> x:([]a:`long$();b:`float$();c:`char$());(-9!-8!x)~x
1
> `foo$()
'type
 `foo$()
     ^

-- symbols made by `$ display in the form that reads back
> `$"a b"
`"a b"
> `$"a.b"
`"a.b"

-- long lists are parsed in parallel
> i:{$x}'!40000
> j:`I$i
> (#j;@j;j~!40000)
(40000
 `I
 1)
> (+/`F$i)=+/!40000
1
> `I$i,,`a
'type
 `I$i,,`a
   ^
> r:`I$i,,(,"1";"2")
> (#r;r 39999;r 40000)
(40001
 39999
 1 2)
> `F$i,,`a
'type
 `F$i,,`a
   ^

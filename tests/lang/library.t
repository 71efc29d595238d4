-- the standard library loaded from the repository's lib/: the display of tables and dicts
-- through kofmt, the comparison and signal words the parser produces, and the table and
-- list words; `k still shows the display text of any value
> t:([]a:1 2 3;bb:`x`yyy`z;c:1.5 2.0 -3.25)
> t
a bb  c
-----------
1 x   1.5
2 yyy 2.0
3 z   -3.25
> `k@t
"+`a`bb`c!(1 2 3;`x`yyy`z;1.5 2.0 -3.25)"
> ([]s:("ab";"c");n:10 200)
s  n
------
ab 10
c  200
> t@!0
a bb c
------
> ([k:1 2]v:3 4)
k| v
-| -
1| 3
2| 4
> ([k:`a`b;j:1 2]v:3 4;w:"xy")
k j| v w
---| ---
a 1| 3 x
b 2| 4 y
> `a xkey t@!0
a| bb c
-| ----
> `a`bbb`c!1 2 3
a  | 1
bbb| 2
c  | 3
> 1 2 3!("x";"yy";"z")
1| "x"
2| "yy"
3| "z"
> `a`b!(1 2;`c`d!3 4)
a| 1 2
b| `c`d!3 4
> ()!()
()!()
> (t;1)
(+`a`bb`c!(1 2 3;`x`yyy`z;1.5 2.0 -3.25)
 1)
-- at most 100 rows, then ".."
> {x@(#x)-3 2 1}kofmt@+(,`n)!,!150
("98"
 "99"
 "..")
> #kofmt@+(,`n)!,!150
103
> {x@(#x)-2 1}kofmt@(!150)!!150
("99| 99"
 "..")

-- x>=y, x<=y and x<>y
> 1 2 3>=2
0 1 1
> 1 2 3<=2
1 1 0
> 1 2 3<>2
1 0 1
> `a`b<>`a`c
0 1
-- a leading ' raises the error it names; '[f;g] composes
> .[{'`boom};,0;{x}]
"boom"
> .[{'x};,"my err";{x}]
"my err"
> .[{'x};,"c";{x}]
,"c"
> .[{'x};,1;{x}]
"type"
> '[{x*2};{x+1}] 3
8
> '[-:;{x*x}] 1 2 3
-1 -4 -9

-- the table words
> kt:`k xkey ([]k:`a`b`c;v:1 2 3;w:"xyz")
> kt
k| v w
-| ---
a| 1 x
b| 2 y
c| 3 z
> cols kt
`k`v`w
> cols t
`a`bb`c
> `k@unkey kt
"+`k`v`w!(`a`b`c;1 2 3;\"xyz\")"
> `k@unkey t
"+`a`bb`c!(1 2 3;`x`yyy`z;1.5 2.0 -3.25)"
> `k@`a`bb xkey t
"(+`a`bb!(1 2 3;`x`yyy`z))!+(,`c)!,1.5 2.0 -3.25"
> .[cols;,5;{x}]
"type"
> 1 5 9 within 2 8
0 1 0
> 5 within 5 5
1
> "," sv ("ab";"c";"")
"ab,c,"
> 10 sv 1 2 3
123
> 24 60 60 sv 1 2 3
3723
> "," vs "a,b"
(,"a"
 ,"b")
> 10 vs 1234
1 2 3 4
> 1 2 3 wsum 4 5 6
32
> 1 1 2 wavg 1 2 3
2.25
-- qvalue: the first item applied to the rest; text is evaluated
> qvalue ({x+y};1;2)
3
> qvalue "2*3"
6
> qvt:([]a:1 2 3)
> qvalue "select from qvt where a>1"
a
-
2
3
> qvalue "x:2\nexec a from qvt where a>x"
,3
> qvalue (+;1 2;10)
11 12
> qvf:{x+y}
> qvalue (`qvf;1;2)
3
> qvalue (`qvf;1 2)
{x+y}[1 2;]
> @[qvalue;(`nosuchfn;1);{x}]
"nosuchfn"
-- qrw and qrwf rewrite queries into functional form; other text comes back as it is
> qrw "select from t"
"?[t;();0b;()]"
> qrwf "a:1\nb:2"
"a:1\nb:2"

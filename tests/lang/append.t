-- x,:y on a variable or a list item held once grows it in place; the results are those of
-- x:x,y: types widen or turn general, attributes are cleared, a value shared with another name
-- (or a list item shared with another value) is left as it was
> a:(); do[5; a,:1]; a
1 1 1 1 1
> b:a; a,:9; (a;b)
(1 1 1 1 1 9
 1 1 1 1 1)
> s:""; do[3; s,:"ab"]; s
"ababab"
> t:s; s,:"!"; (s;t)
("ababab!"
 "ababab")
> f:{a:(); do[x; a,:x]; a}; f 4
4 4 4 4
> f 0
()
> v:1 2 3; v,:4.5; v
(1
 2
 3
 4.5)
> w:1 2 3; w,:`a; w
(1
 2
 3
 `a)
> z:0x0102; z,:3; z
(0x01
 0x02
 3)
> z,:300; z
(0x01
 0x02
 3
 300)
> h:1 2h; h,:70000; h
1 2 70000
> bb:101b; bb,:1; bb
1 0 1 1
> bb,:2; bb
1 0 1 1 2
> u:`sa 1 2 3; u,:4; (u;`at u)
(1 2 3 4
 `)
> q:`ua `a`b; q,:`c; (q;`at q)
(`ua`a`b`c
 `)
> g:1 2; g,:(); g
1 2
> g,:(3 4;5); g
(1
 2
 3 4
 5)
> g,:`a`b!1 2; g
(1
 2
 3 4
 5
 `a`b!1 2)
> k:1 2; k,:`a`b!1 2; k
(1
 2
 `a`b!1 2)
> e:(); e,:`a`b!1 2; e
a b
---
1 2
> r:!3; r,:7; r
0 1 2 7
> r2:!3; r2,:!2; r2
0 1 2 0 1
> n:(1;"a"); n,:`x; n
(1
 "a"
 `x)
> n,:,`y; n
(1
 "a"
 `x
 `y)
> tt:([]a:1 2); tt,:`a!3; tt
a
-
1
2
3
> c:2000.01.01 2000.01.02; c,:2000.01.03; c
2000.01.01 2000.01.02 2000.01.03
> c,:1; c
(2000.01.01
 2000.01.02
 2000.01.03
 1)
> l:(1 2;3 4); do[3; l[1],:5]; l
(1 2
 3 4 5 5 5)
> m:l; l[0],:9; (l;m)
((1 2 9;3 4 5 5 5)
 (1 2;3 4 5 5 5))
> p:l 1; l[1],:8; (l;p)
((1 2 9;3 4 5 5 5 8)
 3 4 5 5 5)
> {x:(1 2;"ab"); x[1],:"cd"; x[0],:3 4; x}[]
(1 2 3 4
 "abcd")
> d:`a`b!(1 2;3 4); d[`a],:5; d
a| 1 2 5
b| 3 4
> l[1],:`a`b!1 2
> l
(1 2 9
 (3;4;5;5;5;8;`a`b!1 2))
> j:(); do[3; j,:,1 2]; j
(1 2
 1 2
 1 2)
> x:1 2 3; x,:x; x
1 2 3 1 2 3
> x,:x 0; x
1 2 3 1 2 3 1
> y:"ab"; {y,:"c"}[]; y
"ab"
> {x,:1; x}[5 6]
5 6 1
> a:(); do[100000; a,:1]; (#a;+/a)
100000 100000
> s:""; do[1000; s,:100#"x"]; (#s;&/s="x")
100000 1

-- items: a table cell, a dict value, nested items, a list handed to a lambda (its caller's
-- value is left as it was)
> t:([]s:("ab";"cd");n:1 2); t[0;`s],:"x"; t
s   n
-----
abx 1
cd  2
> t[1;`s],:`y; t
s            n
--------------
abx          1
("c";"d";`y) 2
> t:([]s:("ab";"cd");n:1 2); u:t; t[0;`s],:"z"; (t;u)
(+`s`n!(("abz";"cd");1 2)
 +`s`n!(("ab";"cd");1 2))
> d:`a`b!("x";"y"); d[`a],:"q"; d
a| "xq"
b| "y"
> d[`c],:"n"; d
a| "xq"
b| "y"
c| ,"n"
> k:([k:1 2]v:("a";"b")); k[1;`v],:"w"; k
k| v
-| --
1| aw
2| b
> l:(1 2;"ab";`a`b); l[0],:3; l[1],:"c"; l[2],:`c; l
(1 2 3
 "abc"
 `a`b`c)
> l[0],:"x"; l
((1;2;3;"x")
 "abc"
 `a`b`c)
> l[1],:(); l
((1;2;3;"x")
 "abc"
 `a`b`c)
> l[2],:`d`e!1 2; l
((1;2;3;"x")
 "abc"
 (`a;`b;`c;`d`e!1 2))
> n:((1 2;3 4);5); n[0;1],:9; n
((1 2;3 4 9)
 5)
> n[0],:,7 8; n
((1 2;3 4 9;7 8)
 5)
> v:1 2 3; v[0],:4
> v
(1 4
 2
 3)
> s:("a";"b"); f:{s[0],:"c"}; f[]; s
("ac"
 "b")
> g:{x[0],:9; x}; g (1 2;3)
(1 2 9
 3)
> w:(1 2;3); (g w;w)
((1 2 9;3)
 (1 2;3))

-- rows appended to a table held once; a table shared with another name is left as it was
> t:([]a:1 2;b:`x`y); t,:`a`b!(3;`z); t
a b
---
1 x
2 y
3 z
> u:t; t,:`a`b!(4;`w); (t;u)
(+`a`b!(1 2 3 4;`x`y`z`w)
 +`a`b!(1 2 3;`x`y`z))
> t,:`a`b!(`q;5); t
a b
---
1 x
2 y
3 z
4 w
q 5
> s:([]a:`sa 1 2); s,:(,`a)!,0; (s;`at s`a)
(+(,`a)!,1 2 0
 `)
> e:([]a:0#0); e,:(,`a)!,5; e,:(,`a)!,6; e
a
-
5
6
> {r:([]a:,1); do[3; r,:(,`a)!,x]; r}9
a
-
1
9
9
9

-- tables of the same columns appended to a table held once; a shared table or column is left
-- as it was
> t:([]a:1 2;b:`x`y); t,:([]a:,3;b:,`z); t
a b
---
1 x
2 y
3 z
> u:t; t,:([]a:,4;b:,`w); (t;u)
(+`a`b!(1 2 3 4;`x`y`z`w)
 +`a`b!(1 2 3;`x`y`z))
> c:5 6; t,:([]a:c;b:`p`q); (t;c)
(+`a`b!(1 2 3 4 5 6;`x`y`z`w`p`q)
 5 6)
> w:([]a:`sa 1 2); w,:([]a:,3); (w;`at w`a)
(+(,`a)!,1 2 3
 `)
> e:([]a:0#0); e,:([]a:1 2); e,:([]a:,3); e
a
-
1
2
3
> {r:([]a:,1;b:,"x"); do[3; r,:([]a:,x;b:,"y")]; r}9
a b
---
1 x
9 y
9 y
9 y
> x:([]a:1 2); y:x; y,:y; (x;y)
(+(,`a)!,1 2
 +(,`a)!,1 2 1 2)
> p:1 2; q:([]a:p); q,:([]a:,3); q,:(,`a)!,4; (q;p)
(+(,`a)!,1 2 3 4
 1 2)

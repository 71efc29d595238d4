-- trains: (f;g) x = f[x; g x], (f;g;h) x = g[f x; h x]; an int in range indexes the list
> (+;-) 3
0
> (+;-) 1
-
> (+;-)[0;5]
-5
> (,;-)[1;2]
1 -2
> (+;-;*)[2;3]
-1
> (-;+;*) 4
0
> (+;-;*) 0
+
> (::;-) 1
-

-- projections: holes, one argument at a time, over-filled ones raise 'rank
> {x+y+z}[1][2][3]
6
> {x+y+z}[;1][10;2]
13
> f:{x+y+z}[1;2]
> f 3
6
> {x+y+z}[1][2;3;4]
'rank
 {x+y+z}[1][2;3;4]
           ^
> {x+y+z}[1;2;3;4]
'rank
 {x+y+z}[1;2;3;4]
        ^
> {[a;b;c;d;e;f;g;h]a}[1;2;3;4;5;6;7;8]
1
> {[a;b;c;d;e;f;g;h]a}[1][1;2;3;4;5;6;7;8]
'rank
 {[a;b;c;d;e;f;g;h]a}[1][1;2;3;4;5;6;7;8]
                        ^
-- projections of verbs and of projections, filled beyond their valence, are 'rank too
> (1+)[1;2]
'rank
 (1+)[1;2]
     ^
> (1+)[2]
3
> (,[;1])[2;3]
'rank
 (,[;1])[2;3]
        ^
> g:{x+y+z}[;1]
> g[2;3]
6
> g[1;2;3]
'rank
 g[1;2;3]
  ^

-- a composition bound to a name applies like the inline train
> f:*|
> f 1 2 3
3
> g:-*
> g 5 6
-5
> h:(-;*)
> h 5 6
0 1

-- value and dot with argument lists
> . "1+2"
3
> . (+;1;2)
3
> . ()
()
> {x+y} . 1 2
3
> {x+y} . ()
{x+y}
> {x} . 5
5
> {x+y} . (1;2;3;4;5;6;7;8;9)
'limit
 {x+y} . (1;2;3;4;5;6;7;8;9)
       ^
> {x+y} . `a`b!1 2
'type
 {x+y} . `a`b!1 2
       ^

-- handles: 0 evaluates, 1 and 2 write text (negative ones add newlines)
> 0 "1+2"
3
> 1 "abc\n"
abc
1
> -1 ("ab";"cd")
ab
cd
-1
> -1 ()
-1
> 1 (1;"x")
'type
 1 (1;"x")
   ^
> 5000 "x"
'io
  handle 5000 is not open
 5000 "x"
      ^

-- named builtins: unknown and long names are 'domain
> `nope 1
'domain
 `nope 1
       ^
> `abcde 1
'domain
 `abcde 1
        ^
> `err "boom"
'boom
 `err "boom"
      ^

-- indexing: out of range gives the typed null, long indexes never wrap
> x:10 20 30
> x 1
20
> x -1 3
0N 0N
> x 4294967296 4294967295 -4294967296
0N 0N 0N
> x 9223372036854775807
0N
> x[]
10 20 30
> x[::]
10 20 30
> x 101b
20 10 20
> x (0 1;2)
(10 20
 30)
> x `a
'type
 x `a
   ^
> x 1.5
'type
 x 1.5
   ^
> 1.5 2.5 1 9
1.5 2.5 1.0 9.0
> "abc" 2 0 9
"ca "
> `a`b 1 7
`b`
> (`a;1) 5
`
> (1;2 3) 0 1 0
(1
 2 3
 1)
> (0 1 2 3 4 5 6 7 8 9) 8 9 10
8 9 0N
> m:(1 2 3;4 5 6)
> m[1;2]
6
> m[;1]
2 5
> m[1;]
4 5 6
> m[0 1;0]
1 4

-- dicts and tables
> d:`a`b!1 2
> d`b
2
> d`z
0N
> d`b`a`z
2 1 0N
> `k@d[`a`b!`b`a]
"`a`b!2 1"
> (`a`b!(1 2;3 4)) `b
3 4
> t:([]a:1 2 3;b:10 20 30)
> t`a
1 2 3
> `k@t 1
"`a`b!2 20"
> `k@t 5
"`a`b!0N 0N"
> `k@t 0 2
"+`a`b!(1 3;10 30)"
> t[1;`b]
20
> t[;`a]
1 2 3

-- pervasion over nested lists and dicts
> (1 2;3)+10
(11 12
 13)
> (1 2;3)+(1;2 3)
(2 3
 5 6)
> 1 2+1 2 3
'length
 1 2+1 2 3
    ^
> ((1 2;3);4)*2
((2 4;6)
 8)
> -(1 2;(3;4 5))
(-1 -2
 (-3;-4 -5))
> `k@(`a`b!1 2)+`a`b!10 20
"`a`b!11 22"
> `k@(`a`b!1 2)+10
"`a`b!11 12"
> `k@10+`a`b!1 2
"`a`b!11 12"

-- each, each-left, each-right
> {x*2}' 1 2 3
2 4 6
> {x,x}' 1 2
(1 1
 2 2)
> {x+y}'[1 2;3 4 5]
'length
 {x+y}'[1 2;3 4 5]
       ^
> {x+y}'[1;3 4]
4 5
> {x}' ()
()
> {x+y+z}'[1 2;10 20;100]
111 122
> {x+y+z}'[1 2;10 20 30;100]
'length
 {x+y+z}'[1 2;10 20 30;100]
         ^
> `k@{x*10}' `a`b!1 2
"`a`b!10 20"
> 1 2 {x,y}/: 3 4
(1 2 3
 1 2 4)
> 1 2 {x,y}\: 3 4
(1 3 4
 2 3 4)

-- traps: any function value of valence 1 under @, any function under .
> @[-:;`a;{"caught"}]
"caught"
> @[-:;`a;99]
99
> @[{x+1};`a;{x}]
"type"
> @[{x+1};1;{x}]
2
> .[+;(1;`a);{x}]
"type"
> .[+;(1;2);{x}]
3
> .[{x};(1;2);{x}]
"rank"

-- exit runs .z.exit with the status, then ends the process
> .z.exit:{-1 "bye ",$x}
> `exit 0
bye 0

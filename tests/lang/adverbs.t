-- fold with the arithmetic kernels
> +/1 2 3
6
> +/!10
45
> +/!0
0
> */!0
1
> +/1 0N 3
4
> */2 0N 3
6
> -/10 2 3
5
> -/10 0N 3
0N
> &/!0
9223372036854775807
> |/!0
-9223372036854775807
> &/0.0*!0
0w
> |/0.0*!0
-0w
> &/3 0n 1
0n
> |/3 0n 1
3.0
> |/-0.0 -0.0
0.0
> 1.5+/1 2
4.5
> 100&/!0
100
> +/127 127
254
> 0N+/1 2 3
0N
> 0N*/2 3
0N
-- scans
> +\1 2 3
1 3 6
> +\100 100
100 200
> +\1 0N 3
1 1 4
> +\-0.0 1.5 -0.0
-0.0 1.5 1.5
> */2 0N 3
6
> -\10 2 3
10 8 5
> 100-\1 2
99 97
> |\1 3 2
1 3 3
> &\3 1 2
3 1 1
> &\2 0n 1
2.0 0n 0n
> |\2 0n 1
2.0 2.0 2.0
> =\5 5 3
5 1 0
> 9=\9 1 1
1 1 1
> 1.5+\1 2
2.5 4.5
> ,\1 2 3
(,1
 1 2
 1 2 3)
> 0N+\1 2
0N 0N
-- over and scan with lambdas, seeds and dicts
> {x+y}/!0
0N
> 5{x+y}/!0
5
> 5{x+y}/3
8
> ,/("ab";"cd")
"abcd"
> 0,/(1 2;3)
0 1 2 3
-- raze of vectors of one type is one copy of each, on all cores when large: the same items
-- as joining them one by one, no attribute unless only one of them holds items
> rz:{[v]r:,/v;w:{x,y}/[*v;1_v];(r~w;@r;`at (r);#r)}
> rz'((0x01;0x0203);(`sa 1 2h;3 4h;!0h);(1 2i;0#0i;`sa 5 6i);(`sa 1 2 3;0#0;4 5);(1.5 2;,0n);("ab";"c";"");(`a`b;,`c);(2020.01.01 2020.01.02;,2021.01.01))
((1;`C;`;3)
 (1;`I;`;4)
 (1;`I;`;4)
 (1;`I;`;5)
 (1;`F;`;3)
 (1;`C;`;3)
 (1;`S;`;3)
 (1;`D;`;3))
> (`at (,/(0#0;`sa 1 2;0#0));`at (,/(0#0;0#0));@,/(0#0;0#0))
`s``I
> B:{x?1000000}'100000 700000 1 0 2300000;R:,/B
> (R~{x,y}/B;#R;(+/R)=+/+/'B;R~,/(B 4;B 0 1 2))
1 3100001 1 0
> ((,/(1 2;3 4i))~1 2 3 4;,/(1 2;`a);,/(,"a";,`b))
(1
 (1;2;`a)
 ("a";`b))
> {x+y*z}/[0;1 2 3;10]
60
> {x+y*z}/[0;1 2;1 2 3]
'length
 {x+y*z}/[0;1 2;1 2 3]
         ^
> `k@+\`a`b!1 2
"`a`b!1 3"
> |/"abc"
"c"
> &/""
0xff
-- each-prior and windows
> -':5 9 12
5 4 3
> &':3 1 2
3 1 1
> 10-':15 17 20
5 2 3
> -':!0
!0
> 0-':5
'rank
 0-':5
  ^
> 2':1 2 3
(1 2
 2 3)
> 3':1 2 3
,1 2 3
> 2 {x*2}':1 2 3
(2 4
 4 6)
> -1':1 2
'domain
 -1':1 2
 ^
> 2.5 {x}':1 2
'type
 2.5 {x}':1 2
     ^
-- converge, do and while
> (`a`b`c!`b`c`c)/`a
`c
> (`a`b`c!`b`c`c)\`a
`a`b`c
> {1-x}/0
1
> {1-x}\0
0 1
> 3{x*2}/1
8
> 3{x*2}\1
1 2 4 8
> 0{x*2}\1
,1
> -1{x*2}/1
1
> {x<100}{x*2}/1
128
> {x<100}{x*2}\1
1 2 4 8 16 32 64 128
> 2.5{x}/1
'type
 2.5{x}/1
    ^
> {x+y}/[5;0;1]
5
> {x+y}\[5;0;1]
0 1 1 2 3 5
> {x+y}\[1;0;1]
0 1
> {x+y}/[-1;0;1]
'domain
 {x+y}/[-1;0;1]
       ^
> {x+y}/[{x<50};0;1]
55
> +/[0;1 2;3 4]
1 2
> {x+y*z}/[0;1 2;3 4]
11
-- join, split, encode, decode
> ","/("ab";"cd")
"ab,cd"
> ","/()
""
> ","\"a,b,"
(,"a"
 ,"b"
 "")
> 24 60 60/1 2 3
3723
> 24 60 60\3723
1 2 3
> 2/1 0 1
5
> 10 10\-1
9 9
> 0 24 60\5000
3 11 20
> 2.5\7
'nyi
 2.5\7
 ^
-- derived verbs with one, two and n arguments
-- each-left with one argument is plain each: the vector indexed by each item
> 1 3 5\:2 4
5 0N

-- each: binary search on a sorted list, case with two and three alternatives, each-both
> 1 3 5'2 4 0
0 1 -1
> 0 1 0'[1 2 3;10 20 30]
1 20 3
> 0 1 0'[1 2 3;10]
1 10 3
> 0 1 2'[1 2 3;10 20 30;100 200 300]
1 20 300
> 1 2{x+y}'10 20
11 22
> 1 2{x+y}'10 20 30
'length
 1 2{x+y}'10 20 30
    ^
> {x+y+z}'[1 2;3 4;5 6]
9 12
> {x+y+z}'[1 2;3 4;5 6 7]
'length
 {x+y+z}'[1 2;3 4;5 6 7]
         ^
-- each-right with one argument is 'rank, each-left is plain each; each-right, each-left and each-prior with n arguments
> {x}/:1 2
'rank
 {x}/:1 2
 ^
> +/:1 2
'rank
 +/:1 2
 ^
> +/:[1 2]
'rank
 +/:[1 2]
    ^
> {x+y+z}/:[1 2]
'rank
 {x+y+z}/:[1 2]
          ^
> +/:[1;2 3]
3 4
> {x}\:1 2
1 2
> 1 2+/:10 20
(11 12
 21 22)
> 1 2+\:10 20
(11 21
 12 22)
> {x+y+z}\:[1 2;10;100]
111 112
> {x+y+z}/:[1 2;10;100]
'rank
 {x+y+z}/:[1 2;10;100]
          ^
> {x+y}':[1 2;10;100]
'rank
 {x+y}':[1 2;10;100]
        ^
-- empty inputs: the identity of the verb, typed nulls, or the seed; an empty y of a scan is y
> e:0.0*!0
> +/e
0.0
> */e
1.0
> -/e
0.0
> %/e
0n
> -/!0
0
> %/!0
0N
> </!0
0N
> :/!0
0N
> 100%/!0
100
> {x+y}/""
" "
> +\e
0#0n
> 1.5+\e
0#0n
> 5&\!0
!0
> 5=\!0
!0
> {x+y}\!0
!0
-- integer sums widen and wrap; 0N under the running forms
> +/2147483647 1
2147483648
> +/9223372036854775807 1
0N
> -\-127 1
-127 -128
> &\1 0N 2
1 0N 0N
> |\0N 1 0N
0N 1 1
> 10*\1 0N 2
10 10 20
> 10-\1 0N 2
9 0N 0N
-- lists, dicts and tables under fold and scan
> +/(1 2;3 4)
4 6
> +\(1 2;3 4)
(1 2
 4 6)
> +/(1 2;3 4 5)
'length
 +/(1 2;3 4 5)
 ^
> 1 2+/(1 2;3 4)
5 8
> +/`a`b!1 2
3
> 10+/`a`b!1 2
13
> `k@10+\`a`b!1 2
"`a`b!11 13"
> `k@{x+y}\`a`b!1 2
"`a`b!1 3"
> `k@+/([]a:1 2;b:3 4)
"`a`b!3 7"
> `k@+\([]a:1 2;b:3 4)
"+`a`b!(1 3;3 7)"
> `k@0 0+/([]a:1 2;b:3 4)
"`a`b!3 7"
-- temporal minimum, maximum and sum (a null time makes the sum null; dates add through the verb)
> &/2000.01.03 2000.01.01
2000.01.01
> |/2000.01.01 0Nd
2000.01.01
> &/2000.01.01 0Nd
0Nd
> +/12:00:00.000 01:00:00.000
13:00:00.000
> +/12:00:00.000 0Nt
0Nt
> +/2000.01.01 2000.01.02
'type
 +/2000.01.01 2000.01.02
 ^
-- chars: ordered as unsigned bytes by & | < >, signed bytes for arithmetic
> "a"&/"bcd"
"a"
> "z"|/"bcd"
"z"
> 0|/"bcd"
100
> "a"+/"bc"
294
> "ab"+/"cd"
296 297
> +/"ab"
195
> =/"aab"
0
> :/"ab"
"b"
> +\"ab"
97 195
> |\"acb"
"acc"
> <\"acb"
97 1 1
> 0<':"abc"
0 0 0
> 2|':"abc"
(97
 "b"
 "c")
-- n-adic fold and scan: atoms serve every step; no list folds once; empty lists give the seed
> {x+y+z}/[0;1 2 3;4 5 6]
21
> {x+y+z}\[0;1 2 3;4 5 6]
5 12 21
> {x+y+z}\[0;1;2]
,3
> {x+y+z}/[0;1;2]
3
> {x+y+z}\[0;!0;!0]
()
> {x+y+z}/[0;!0;!0]
0
> {x+y+z}\[0;1 2;1 2 3]
'length
 {x+y+z}\[0;1 2;1 2 3]
         ^
-- a failing step ends the loop with its error
> {$[x>2;`a+1;x+y]}/1 2 3 4
'type
 {$[x>2;`a+1;x+y]}
          ^
 {$[x>2;`a+1;x+y]}/1 2 3 4
 ^
> {$[x>2;`a+1;x+y]}\1 2 3 4
'type
 {$[x>2;`a+1;x+y]}
          ^
 {$[x>2;`a+1;x+y]}\1 2 3 4
 ^
> 0{$[x>2;`a+1;x+y]}\1 2 3 4
'type
 {$[x>2;`a+1;x+y]}
          ^
 0{$[x>2;`a+1;x+y]}\1 2 3 4
  ^
> {$[x>2;`a+1;x+y+z]}\[0;1 2 3;4]
'type
 {$[x>2;`a+1;x+y+z]}
          ^
 {$[x>2;`a+1;x+y+z]}\[0;1 2 3;4]
                     ^
-- windows and each-prior
> 2':!0
0#,0N 0N
> 0':!0
,!0
> 1':1 2
(,1
 ,2)
> 2':"abcd"
("ab"
 "bc"
 "cd")
> 2':(1;`a;"b")
((1;`a)
 (`a;"b"))
> 4':`a`b
0#,````
> 2':`a`b!1 2
'type
 2':`a`b!1 2
 ^
> 2':5
'type
 2':5
 ^
> 2 3':1 2
'io
  handle 3 is not open
 2 3':1 2
 ^
> `a':1 2
'type
 `a':1 2
 ^
> 2000000000':1 2 3
0#,!0
> 3000000000':1 2
'domain
 3000000000':1 2
 ^
> 2{+/x}':!6
1 3 5 7 9
> `k@-':`a`b!5 9
"`a`b!5 4"
> `k@-':([]a:1 2;b:3 5)
"+`a`b!(1 1;3 2)"
> |':1 5 2
1 5 5
> &':4 2 3
4 2 2
> >':1 3 2
0 1 0
> =':5 5 5
0 1 1
> 5=':5 5 5
1 1 1
> -':1.5 2 4
1.5 0.5 2.0
> 1-':1.5 2
0.5 0.5
> |':1.0 0n 3
1.0 1.0 3.0
> "a">':"ab"
0 1
> ,':"abc"
(,"a"
 "ba"
 "cb")
> ,':1 2 3
(,1
 2 1
 3 2)
> {x,y}':1 2 3
(1 0N
 2 1
 3 2)
> -':,5
,5
> 1000-':1 3 6
-999 2 3
> -':1 0N 3
1 0N 0N
> +':1 0N 3
1 0N 0N
> 200|':1 5 2
200 5 5
> {$[x>2;`a+1;x-y]}':1 2 3 4
'type
 {$[x>2;`a+1;x-y]}
          ^
 {$[x>2;`a+1;x-y]}':1 2 3 4
 ^
> 2{$[2<+/x;`a+1;x]}':1 2 3 4
'type
 {$[2<+/x;`a+1;x]}
            ^
 2{$[2<+/x;`a+1;x]}':1 2 3 4
  ^
-- converge with a cycle back to the start, a fixed point at once; do and while counts of 0 and below
> (`a`b`c!`b`c`a)/`a
`c
> (`a`b`c!`b`c`a)\`a
`a`b`c
> {x}/5
5
> {x}\5
,5
> {-x}\5
5 -5
> 0{x*2}/1
1
> -3{x*2}\1
,1
> {x>0}{x-1}\3
3 2 1 0
> {0}{x+1}/5
5
> {0}{x+1}\5
,5
> {x+y}/[0;0;1]
0
> {x+y}\[0;0;1]
,0
> {x+y}\[-1;0;1]
'domain
 {x+y}\[-1;0;1]
       ^
> {x+y+z}\[3;0;1;2]
0 1 2 3
> {x+y+z}/[{x<10};0;1;2]
11
> {x+y}/[{0};0;1]
1
> {x+y}\[{0};0;1]
0 1
> {x+y}/[`a;0;1]
'type
 {x+y}/[`a;0;1]
       ^
> {x+y}/[2.5;0;1]
'type
 {x+y}/[2.5;0;1]
       ^
> {x+y}/[5000000000;0;1]
'limit
 {x+y}/[5000000000;0;1]
       ^
> `a{x}/1
'type
 `a{x}/1
   ^
> 5{$[x>2;`a+1;x+1]}/0
'type
 {$[x>2;`a+1;x+1]}
          ^
 5{$[x>2;`a+1;x+1]}/0
  ^
> {x<5}{$[x>2;`a+1;x+1]}\0
'type
 {$[x>2;`a+1;x+1]}
          ^
 {x<5}{$[x>2;`a+1;x+1]}\0
      ^
> {$[x>2;`a+1;x<5]}{x+1}/0
'type
 {$[x>2;`a+1;x<5]}
          ^
 {$[x>2;`a+1;x<5]}{x+1}/0
                  ^
> {$[y>2;`a+1;x+y]}\[5;0;1]
'type
 {$[y>2;`a+1;x+y]}
          ^
 {$[y>2;`a+1;x+y]}\[5;0;1]
                   ^
> {$[y>2;`a+1;x+y]}/[5;0;1]
'type
 {$[y>2;`a+1;x+y]}
          ^
 {$[y>2;`a+1;x+y]}/[5;0;1]
                   ^
> {x+y}/[{$[x>2;`a+1;1]};0;1]
'type
 {$[x>2;`a+1;1]}
          ^
 {x+y}/[{$[x>2;`a+1;1]};0;1]
       ^
-- join and split: a plain string joins its chars; round trips
> ","/"abc"
"a,b,c"
> ", "/("ab";"cd";"ef")
"ab, cd, ef"
> ","/(,"a";"b")
"a,b"
> ","/("a";1)
'type
 ","/("a";1)
 ^
> ","/1 2
'type
 ","/1 2
 ^
> ","/`a`b
'type
 ","/`a`b
 ^
> ","/","\"a,b,,c"
"a,b,,c"
> "ab"\"xabyabz"
(,"x"
 ,"y"
 ,"z")
> "ab"/"ab"\"xabyabz"
"xabyabz"
> " "/" "\"the cat"
"the cat"
> "\n"\"a\n\nb\n"
(,"a"
 ""
 ,"b")
> "\n"\"a\nb"
(,"a"
 ,"b")
> ","\""
()
> ""\"abc"
'length
 ""\"abc"
 ^
> "abc"\"ab"
,"ab"
> ","\`a
'type
 ","\`a
 ^
-- encode and decode: negative values, negative and zero radices, vectors of values
> 2\5
1 0 1
> 2\0
!0
> 2\-5
-1 0 1 1
> 2\-1
,-1
> -2\5
1 0 1
> -2\-5
1 1 1 1
> -2/-2\-5
-5
> 2/2\-37
-37
> 16\255
15 15
> 10\0 5 -5
(0 0 -1
 0 5 5)
> 10/10\0 5 -5
0 5 -5
> 0\5
0 5
> 0/0\5
5
> 10 10\-1
9 9
> 10 10 10/10 10 10\-1
999
> 24 60 60\0
0 0 0
> 24 60 60\-1
23 59 59
> 24 60 60\3723 7200
(1 2
 2 0
 3 0)
> 24 60 60/24 60 60\3723 7200
3723 7200
> 0 24\-50
-3 22
> 0 0\5
5 5
> 24 60\!0
0#,!0
> 24 60\""
'type
 24 60\""
 ^
> 2/!0
0
> 2/1
1
> 2.0/0.5 1
2.0
> 1.5 2/2 2
6.0
> 2 2/(1 0;1 1)
3 1
> 2 2/1 2 3
'length
 2 2/1 2 3
 ^
-- joining the empty string, and an encode in base 0 of chars, end
> ", "/""
""
> 0\"ab"
(-1 -1
 -97 -98
 97 98)
-- minimum and maximum over a range come from its ends, without building it
> |/!4000000000
3999999999
> &/!4000000000
0
> 5|/!3
5
> -5&/!3
-5

-- take with cycling, from the end, from ranges and dicts
> 3#1 2
1 2 1
> -5#1 2 3
2 3 1 2 3
> 2#`a`b`c!1 2 3
a| 1
b| 2
-- reshape: rows of the last dimension, 0N forms, 0 dimensions and empty values
> 2 3#!6
(0 1 2
 3 4 5)
> 2 0N#!7
(0 1 2
 3 4 5 6)
> 0N 3#!7
(0 1 2
 3 4 5
 ,6)
> 0N#1 2 3
1 2 3
> 2 0#1 2 3
(!0
 !0)
> 0 3#1 2 3
0#,0N 0N 0N
> 2 2 2#!8
((0 1;2 3)
 (4 5;6 7))
> (0#0)#1 2 3
1
> 2 2#0#0
(0N 0N
 0N 0N)
> (257#1)#1
'limit
 (257#1)#1
        ^
> 2 -1#1 2 3
'domain
 2 -1#1 2 3
     ^
> -2 0N#!10
'domain
 -2 0N#!10
      ^
> 0 0N#!10
0#,!0
> 3 0N#!7
(0 1
 2 3
 4 5 6)
> 0N -1#!5
'domain
 0N -1#!5
      ^
-- sub-dicts, sub-tables, attribute forms
> d:`a`b`c!1 2 3
> `a`c#d
a| 1
c| 3
> `a`z#d
a| 1
z| 0N
> t:([]a:1 2 3;b:4 5 6;c:`x`y`z)
> `k(`c`a#t)
"+`c`a!(`x`y`z;1 2 3)"
> `#1 2 3
1 2 3
> `s#1 2 3
1 2 3
> `at (`s#1 2 3)
`s
> `x#1 2 3
'type
 `x#1 2 3
   ^
> `ss#1 2 3
'type
 `ss#1 2 3
    ^
> `s#5
'type
 `s#5
   ^
> 1.5#1 2 3
'type
 1.5#1 2 3
    ^
> d#1 2 3
'type
 d#1 2 3
  ^
-- filter: replicate by the count a predicate gives (# keeps, _ drops where true)
> {x}#0 1 2
1 2 2
> {x>1}_1 2 3
,1
> {x>1}#d
b| 2
c| 3
> {x>1}_d
a| 1
> {-1}#0 1 2
'domain
 {-1}#0 1 2
     ^
> {x+y}#1 2
'rank
 {x+y}#1 2
      ^
> {1 0}#1 2 3
'length
 {1 0}#1 2 3
      ^
-- drop: lazy ranges stay ranges, clamped counts, dicts and tables, 0N
> 3_!10
3 4 5 6 7 8 9
> -3_!10
0 1 2 3 4 5 6
> 0N_!10
!0
> 0N_1 2 3
!0
> 5_1 2 3
!0
> -5_"abc"
""
> 2_d
c| 3
> `k 1_t
"+`a`b`c!(2 3;5 6;`y`z)"
> 2_(1;`a;"b")
,"b"
-- cut at ascending indices, typed vectors directly, other values through the cut lambda
> 0 2_"abcd"
("ab"
 "cd")
> 0 2 2_1 2 3 4
(1 2
 !0
 3 4)
> 2 1_"abcd"
'domain
 2 1_"abcd"
    ^
> 0 5_"abcd"
'domain
 0 5_"abcd"
    ^
> -1 2_"abcd"
'domain
 -1 2_"abcd"
     ^
> 0 1_(1;`a;"b")
(,1
 (`a;"b"))
> 0 2_!5
(0 1
 2 3 4)
> 0 1_2000.01.01 2000.01.02
(,2000.01.01
 ,2000.01.02)
-- removal of one item, of dict keys and of table columns
> 1 2 3_1
1 3
> 1 2 3_5
1 2 3
> 01b_0
,1
> ("a";`b;3)_1
("a"
 3)
> d _ `b
a| 1
c| 3
> d _ `q
a| 1
b| 2
c| 3
> (1 2!3 4)_"a"
1| 3
2| 4
> `a`b _ d
c| 3
> `b _ t
a c
---
1 x
2 y
3 z
> `b`c _ t
a
-
1
2
3
> `k t _ 1
"+`a`b`c!(1 3;4 6;`x`z)"
> 1.5_d
a| 1
b| 2
c| 3
> 1.5_1 2 3
'type
 1.5_1 2 3
    ^

-- the heap check finds no block left referenced
> \m

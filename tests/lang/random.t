-- rolls after seeding: bytes below 10, full longs, powers of two, zeros below 1, long bounds
> `prng 42
> 5?10
9 5 3 6 0
> 5?0
-8717202691251503804 -4477001889491845496 -2679171652842715522 8597125810643764223 7724958256726848148
> 5?8
3 1 6 7 1
> 3?1
0 0 0
> 5?3000000000
605242282 2374590555 441114329 2623155424 69537
-- raw random bits for negative bounds, by the width that holds -y-1
> 3?-1
-101 -87 94
> 3?-200
-25643 3472 19627
> 2?-40000
-640397990 -1228157979
> 2?-3000000000
7274292162700583271 6500017682574154688
> -3?-1
'domain
 -3?-1
   ^
> 3000000000?-1
'limit
 3000000000?-1
           ^
-- deals: dense and sparse, permutations, 'length and 'limit
> -5?5
0 3 4 2 1
> -5?3
'length
 -5?3
   ^
> 0N?4
1 3 2 0
> 0N?0
!0
> -3?1000000
16411 448450 595685
> -3?3000000000
617730834 2024529702 2635984862
> 0N?2147483648
'limit
 0N?2147483648
   ^
> -2147483648?3000000000
'limit
 -2147483648?3000000000
            ^
-- floats, letters and raw chars
> 3?1.0
0.3923738102734471 0.7816175569002632 0.31269856204227464
> 2?10.0
7.56881244305305 3.8057768069338915
> 0?1.0
0#0n
> -1?1.0
'domain
 -1?1.0
   ^
> 10?"a"
"wrzmwrcudu"
> -26?"A"
"IFOWYVMLGBDPAKNZQHCXSUTJRE"
> 0N?"a"
"afljtxcebdksqhwvmiyunzgrop"
> 4?"x"
0x606440cf
> 0N?"x"
""
> -1?"x"
'domain
 -1?"x"
   ^
-- picks from lists and tables
> 3?`a`b`c
`a`c`b
> -3?("ab";1;`c)
(`c
 "ab"
 1)
> `k 2?([]a:1 2 3)
"+(,`a)!,1 1"
> 3?`a`b!1 2
'type
 3?`a`b!1 2
  ^
> 3?2000.01.01
'type
 3?2000.01.01
  ^
-- the same seed draws the same numbers; a saved state continues as the original
> `prng 42
> 5?10
9 5 3 6 0
> s:`prng[::]
> #s
16
> a:5?100
> `prng s
> a~5?100
1
> `prng 15#0
'length
 `prng 15#0
       ^
> `prng 1.5
'type
 `prng 1.5
       ^
> `prng[`a]
'type
 `prng[`a]
      ^

-- the heap check finds no block left referenced
> \m

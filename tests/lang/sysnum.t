-- the numeric and text builtins
-- sumn and prn skip 0N; results fit an int atom when they can; other arguments fold
> `sumn 1 2 0N 3
6
> `sumn 0N 0N
0
> `sumn 3000000000 0
3000000000
> `sumn (3000000000 1)[!0]
0
> `sumn 1 2 3i
6
> `sumn 1.5 2.5
4.0
> `prn 2 0N 5
10
> `prn (3000000000 1)[!0]
1
> `prn 4294967296 4294967296
0
> `prn 2 3h
6

-- hnl: a NaN in a float vector or a 0N in a long vector
> `hnl 1 0N 2
1
> `hnl 1 2 3
0
> `hnl 1.0 0n
1
> `hnl 1.0 2.0
0
> `hnl 0N
0
> `hnl (0N;1)
1

-- wtn: a byte mask of lo <= x <= hi for ranges, floats and every integer width; 0N declines
> `wtn (!10;3 5)
0 0 0 1 1 1 0 0 0 0
> `wtn (!10;12 20)
0 0 0 0 0 0 0 0 0 0
> `wtn (1.0 2.5 3.0 3.5 0n;1 3)
1 1 1 0 0
> `wtn (1.0 2.5;0n 3)
0 0
> `wtn (1.5 2.5 3.5;2.0 3.0)
0 1 0
> `wtn (1 2 3i;1.5 2.5)
0N
> `wtn (1 2 3i;1 2)
1 1 0
> `wtn (1 -5 200 3h;-5 3)
1 1 0 1
> `wtn (1 2 3;2 3)
0 1 1
> `wtn (3000000000 1 2;1 3000000000)
1 1 1
> `wtn (1 2 3;1)
0N
> `wtn (1 2 3;1 2 3)
0N
> `wtn (0x0105ff;1 5)
0N
> `wtn 5
0N

-- ewt: the storage letter of a list of numeric vectors (long storage or 2^21 items: wide)
> `ewt (1 2;3 4)
`J
> `ewt (1 2;1.5 2)
`
> `ewt (1.5 2;3.5 4)
`F
> `ewt (1 2;0N 4)
`i
> `ewt (3000000000 1;1 2)
`I
> `ewt (1 2;())
`
> `ewt ()
`
> `ewt 1 2
`

-- rnd: half away from zero, exactly; NaN 0N; beyond 64 bits 0W; other types cast to long
> `rnd 2.5
3
> `rnd -2.5
-3
> `rnd 0n
0N
> `rnd 1e300
9223372036854775807
> `rnd -1e300
-9223372036854775807
> `rnd 0.49999999999999994
0
> `rnd 4503599627370497.0
4503599627370497
> `rnd 3000000000.4
3000000000
> `rnd 2.5 -2.5 0.5 0n 1e300 -0.5
3 -3 1 0N 9223372036854775807 -1
> `rnd 1.5 2
2 2
> `rnd 7
7

-- fdv: floor division by a positive int or long
> `fdv (7;2)
3
> `fdv (-7;2)
-4
> `fdv (-7 8 9;2)
-4 4 4
> `fdv 7 2
3
> `fdv (7;3000000000)
0
> `fdv (-7;3000000000)
-1
> `fdv (7;0)
'type
 `fdv (7;0)
      ^
> `fdv (7;-2)
'type
 `fdv (7;-2)
      ^
> `fdv (7;2.0)
'type
 `fdv (7;2.0)
      ^
> `fdv 7
'type
 `fdv 7
      ^
> `fdv (1;2;3)
'type
 `fdv (1;2;3)
      ^

-- lk: glob patterns with sets, ranges and negation; "]" may be a set's first member
> `lk ("abc";"a*c")
1
> `lk ("abc";"a?c")
1
> `lk ("abc";"[a-c]bc")
1
> `lk ("abc";,"*")
1
> `lk ("abc";"[^a]*")
0
> `lk ("abc";"ab")
0
> `lk ("";"")
1
> `lk ("";,"*")
1
> `lk ("";,"?")
0
> `lk ("]";"[]]")
1
> `lk (,"]";"[]]")
1
> `lk ("a-c";"a[x-]c")
1
> `lk ("a-c";"a[-x]c")
1
> `lk ("b";"[!-c]")
1
> `lk ("abcabd";"*ab?")
1
> `lk ("aXbXc";"a*b*c")
1
> `lk ("aXbXcd";"a*b*c")
0
> `lk ("ABC";"abc")
0
> `lk ("abc";"[^^]bc")
1
> `lk ("^bc";"[^^]bc")
0
> `lk (("abc";"xbc";"b";"");"[a-b]*")
1 0 1 0
> `lk (();,"a")
!0
> `lk ("abc";"a[")
'domain
 `lk ("abc";"a[")
     ^
> `lk ("abc";"[ab")
'domain
 `lk ("abc";"[ab")
     ^
> `lk ("abc";"[]")
'domain
 `lk ("abc";"[]")
     ^
> `lk ("abc";"[^]")
'domain
 `lk ("abc";"[^]")
     ^
> `lk ("abc";`a)
'type
 `lk ("abc";`a)
     ^
> `lk ("abc";"a")
'type
 `lk ("abc";"a")
     ^
> `lk (1;"ab")
'type
 `lk (1;"ab")
     ^
> `lk (("abc";1);"ab")
'type
 `lk (("abc";1);"ab")
     ^

-- qst: numbers as text with the null and infinity spellings, floats to 7 digits
> `qst 0N
""
> `qst 0W
"0W"
> `qst -0W
"-0W"
> `qst 1%3
"0.3333333"
> `qst 1%0
"0w"
> `qst -1%0
"-0w"
> `qst 0n
""
> `qst 5
,"5"
> `qst 3000000000
"3000000000"
> `qst 1.0e10
"1e+10"
> `qst 123456789.0
"1.234568e+08"
> `qst 1 2 3
(,"1"
 ,"2"
 ,"3")
> `qst 1 0N 3
(,"1"
 ""
 ,"3")
> `qst 1 0W -0W
(,"1"
 "0W"
 "-0W")
> `qst 1.5 0n 2
("1.5"
 ""
 ,"2")
> `qst 3000000000 1
("3000000000"
 ,"1")
> `qst[!3]
(,"0"
 ,"1"
 ,"2")
> `qst 0 1b
(,"0"
 ,"1")
> `qst (1;2.5)
(,"1"
 "2.5")
> `qst `a
`qst`a

-- minv: Gauss-Jordan with partial pivoting; singular matrices give NaN; ragged rows 'length
> `minv (1 0;0 1)
(1.0 0.0
 0.0 1.0)
> `minv (1 0 0;0 1 0;0 0 1.0)
(1.0 0.0 0.0
 0.0 1.0 0.0
 0.0 0.0 1.0)
> `minv (2 0;0 4)
(0.5 0.0
 0.0 0.25)
> `minv (0 1;1 0)
(0.0 1.0
 1.0 0.0)
> `minv (1 2;3 4)
(-1.9999999999999996 0.9999999999999998
 1.4999999999999998 -0.4999999999999999)
> `minv (1 0;2 0)
(0n 0n
 0n 0n)
> `minv (1 2;2 4)
(0n 0n
 0n 0n)
> `minv (1.0 0n;0 1)
(0n 0n
 0.0 1.0)
> `minv (1 2;3)
'length
 `minv (1 2;3)
       ^
> `minv (1 2;3 4 5)
'length
 `minv (1 2;3 4 5)
       ^
> `minv ()
()
> `minv 1 2
'type
 `minv 1 2
       ^

-- md5: the RFC 1321 digests as 16 raw bytes; 55 bytes take one tail block, 56 and 64 two
> `md5 ""
0xd41d8cd98f00b204e9800998ecf8427e
> `md5 "a"
0x0cc175b9c0f1b6a831c399e269772661
> `md5 "abc"
0x900150983cd24fb0d6963f7d28e17f72
> `md5 "message digest"
0xf96b697d7cb7938d525a2f31aaf161d0
> `md5 "abcdefghijklmnopqrstuvwxyz"
0xc3fcd3d76192e4007dfb496cca67e13b
> `md5 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
0xd174ab98d277d9f5a5611c2c9f419d9f
> `md5 "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
0x57edf4a22be3c955ac49da2e2107b67a
> `md5 "1234567890123456789012345678901234567890123456789012345"
0xc9ccf168914a1bcfc3229f1948e67da0
> `md5 "12345678901234567890123456789012345678901234567890123456"
0x49f193adce178490e34d1b3a4ec0064c
> `md5 "1234567890123456789012345678901234567890123456789012345678901234"
0xeb6c4179c0a7c82cc2828c1e6338e165
> (`md5 "a")~`md5[,"a"]
1
> #`md5 "abc"
16
> @`md5 "abc"
`C
> `md5[`a]
'type
 `md5[`a]
     ^
> `md5 1
'type
 `md5 1
      ^
> `md5 ("ab";"cd")
'type
 `md5 ("ab";"cd")
      ^

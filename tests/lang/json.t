-- JSON: `j?text reads one JSON text, `j writes any value as JSON with no white space
-- reading: numbers are floats, arrays are appended item by item, objects are symbol-keyed dicts
> `j?"[1,2,3]"
1.0 2.0 3.0
> `j?"[true,false]"
1 0
> `j?"[]"
()
> `j?"{}"
(0#`)!()
> `j?"[{\"a\":1},{\"a\":2}]"
a
---
1.0
2.0
> `j?"{\"a\":1,\"b\":\"x\"}"
a| 1.0
b| ,"x"
> `j?"{\"a\":1,\"a\":2}"
a| 1.0
a| 2.0
> `j?"[null,1]"
0n 1.0
> `j?"[1,\"a\",[2,3]]"
(1.0
 ,"a"
 2.0 3.0)
-- numbers: every one a float, the nearest double
> `j?"42"
42.0
> `j?"-0"
-0.0
> `j?"1e400"
0w
> `j?"0.1"
0.1
> `j?"123456789012345678901234567890"
1.2345678901234568e29
> `j?"1."
1.0
> `j?"2.5E-3"
0.0025
> `j?"9007199254740993"
9007199254740992.0
> `j?"0.30000000000000004441"
0.30000000000000004
> `j?".5"
'parse
 .5
 ^
 `j?".5"
   ^
> `j?"+1"
'parse
 +1
 ^
 `j?"+1"
   ^
> `j?"1e"
'parse
 1e
   ^
 `j?"1e"
   ^
-- strings: escapes, \u to UTF-8, surrogate pairs, a lone surrogate as three bytes
> `j?"\"\\u00e9\""
0xc3a9
> `j?"\"\\ud83d\\ude00\""
0xf09f9880
> `j?"\"\\ud800\""
0xeda080
> `j?"\"a\\\"b\\\\c\\/d\\n\""
"a\"b\\c/d\n"
> `j?"\"\\q\""
'parse
 "\q"
   ^
 `j?"\"\\q\""
   ^
> `j?"\"a\tb\""
'parse
 "a	b"
   ^
 `j?"\"a\tb\""
   ^
-- blanks around values; text left over; keywords look at four or five bytes
> `j?" \t[1, 2]\n"
1.0 2.0
> `j?"[1] x"
'parse
 [1] x
     ^
 `j?"[1] x"
   ^
> `j?"truex"
'parse
 truex
     ^
 `j?"truex"
   ^
> `j?"[1,]"
'parse
 [1,]
    ^
 `j?"[1,]"
   ^
> `j?"{\"a\" 1}"
'parse
 {"a" 1}
      ^
 `j?"{\"a\" 1}"
   ^
> `j?"{1:2}"
'parse
 {1:2}
  ^
 `j?"{1:2}"
   ^
> `j?"[1"
'parse
 [1
   ^
 `j?"[1"
   ^
> `j?`a
'type
 `j?`a
   ^
> `j?"7"
7.0
-- nesting: 1,024 levels read, the next bracket fails
> rep:{[n;s] n{x,y}[;s]/""}
> #`j?rep[1024;"["],rep[1024;"]"]
1
> `j?rep[1025;"["],rep[1025;"]"]
'parse
 ..[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]..
                                                                 ^
 `j?rep[1025;"["],rep[1025;"]"]
   ^

-- an empty object is an empty dict wherever it stands; objects with no keys never merge into a table
> a:`j?"{\"\":{},\"\":{\"\":9}}"
> #a
2
> a
| (0#`)!()
| (,`)!,9.0
> `j?"{\"a\":{},\"b\":{\"c\":9}}"
a| (0#`)!()
b| (,`c)!,9.0
> x:`j?"{\"a\":{},\"b\":1}"
> (x`a;x`b)
((0#`)!()
 1.0)
> x~`a`b!((0#`)!();1.0)
1
> (#`j?"[{},{}]";#`j?"[{}]";#`j?"[{},{},{}]")
2 1 3
> `j?"[{},{}]"
((0#`)!()
 (0#`)!())
> `j?"[{}]"
,(0#`)!()
> `j?"{\"a\":{},\"b\":{}}"
`a`b!((0#`)!();(0#`)!())
> `j?"[{},{\"a\":1}]"
((0#`)!()
 (,`a)!,1.0)
> `j?"[{\"a\":1},{}]"
((,`a)!,1.0
 (0#`)!())
> `j@`j?"[{},{}]"
"[{},{}]"
> `j@`j?"{\"a\":{},\"b\":{}}"
"{\"a\":{},\"b\":{}}"

-- writing
> `j 1 2 3j
"[1,2,3]"
> `j 1.5
"1.5"
> `j(0n;0N;0w;-0.0;3.0)
"[null,null,null,0,3]"
> `j 1e16 1e-5 0.1
"[10000000000000000,1e-5,0.1]"
> `j "\"\\/\n\t",0x01
"\"\\\"\\\\\\/\\n\\t\\u0001\""
> `j ""
"\"\""
> `j "a"
"\"a\""
> `j[`abc]
"\"abc\""
> `j[`]
"\"\""
> `j[::]
"null"
> `j 010b
"[0,1,0]"
> `j (1 2j)!3 4
"{\"1\":3,\"2\":4}"
> `j[`a`b!(1;"x")]
"{\"a\":1,\"b\":\"x\"}"
> `j ([]a:1 2;b:`x`y)
"[{\"a\":1,\"b\":\"x\"},{\"a\":2,\"b\":\"y\"}]"
> `j ([k:1 2]v:3 4)
"[{\"k\":1,\"v\":3},{\"k\":2,\"v\":4}]"
> `j 2024.01.15D10:20:30.5
"\"2024-01-15T10:20:30.500000000\""
> `j 2024.01.15 2024.02.29
"[\"2024-01-15\",\"2024-02-29\"]"
> `j 12:30:00.000
"\"12:30:00.000\""
> `j (1;"ab";`c;())
"[1,\"ab\",\"c\",[]]"
> `j[!3]
"[0,1,2]"
> `j {x+1}
"\"{x+1}\""
> `j[(::;1)!1 2]
'type
 `j[(::;1)!1 2]
   ^
> `j 100000{,x}/1
'type
 `j 100000{,x}/1
    ^
-- a dict of symbols to floats and strings comes back equal
> d:`a`b`c!(1.5;"text";-2.0)
> d~`j?`j d
1
> e:`x`y!1.5 2.25
> e~`j?`j e
1
-- nested dicts and tables are written row by row from their columns, in time linear in the
-- text; 1,024 levels are written, deeper values fail with 'type at once
> d:()!(); do[1000; d:(,`a)!,d]; (#`j d;20#`j d;-8#`j d)
(6002
 "{\"a\":{\"a\":{\"a\":{\"a\":"
 "}}}}}}}}")
> `j ([]a:(([]x:1 2;y:(`u`v!1 2;`u`v!3 4)));b:2 3)
"[{\"a\":{\"x\":1,\"y\":{\"u\":1,\"v\":2}},\"b\":2},{\"a\":{\"x\":2,\"y\":{\"u\":3,\"v\":4}},\"b\":3}]"
> `j 1 2!([]x:1 2)
"{\"1\":{\"x\":1},\"2\":{\"x\":2}}"
> d:()!(); do[1024; d:`a`b!(d;0)]; (#`j d;-12#`j d)
(12290
 "b\":0},\"b\":0}")
> d:()!(); do[1025; d:`a`b!(d;0)]; `j d
'type
 d:()!(); do[1025; d:`a`b!(d;0)]; `j d
                                     ^
> d:()!(); do[100000; d:`a`b!(d;0)]; `j d
'type
 d:()!(); do[100000; d:`a`b!(d;0)]; `j d
                                       ^

-- the interpreter and environment builtins, and parallel each
-- p: the parse tree of a whole text
> `p "1+2"
(+
 1
 2)
> `p "a:1\nb:2"
(
 (:;,`a;1)
 (:;,`b;2))
> `p[,"1"]
1
> `p 1
'type
 `p 1
    ^
> `p "1+"
(+
 1
 )

-- t: microseconds since 1970 as a long
> @`t 0
`i
> 1700000000000000<`t 0
1

-- argv and env: the boot argument list and the (empty) environment list
> `argv 0
"korvi"
> `argv 1
""
> `argv[::]
,"korvi"
> `env (::)
(0#`)!()
> `env {#x}
0

-- js and fb
> `js "abc"
""
> `js ("ab";"cd")
(""
 "")
> `js ("ab";("c";"de"))
'type
 `js ("ab";("c";"de"))
     ^
> `js 1
'type
 `js 1
     ^
> `fb 0x3ff0000000000000
1.0
> `fb 0xc000000000000000
-2.0
> `fb "abc"
'length
 `fb "abc"
     ^
> `fb 1
'type
 `fb 1
     ^

-- nsd, qes, qeg: the namespace and the thread's environment slot
> `nsd 0
`
> `qeg 0
> `qes 5
> `qeg 0
5
> `qes (::)
5
> `qeg 0
> `qes[`a`b!1 2]
> `nsd 0
(`
 `a`b)
> `qes (::)
a| 1
b| 2
> `nsd 0
`

-- ech and ins: verb atoms
> `ech 0
each
> `ins 0
insert

-- qmc: store, look up, replace; 64 keys per slot, then the slot is cleared by a new key
> `qmc (0;`k;42)
42
> `qmc (0;`k)
,42
> `qmc (0;`zz)
()
> `qmc (0;`k;43)
43
> `qmc (0;`k)
,43
> `qmc (0;(1;"a");`v)
`v
> `qmc (0;(1;"a"))
,`v
> #{`qmc (1;,x;x)}'!64
64
> `qmc (1;,5)
,5
> `qmc (1;,64;64)
64
> `qmc (1;,5)
()
> `qmc (1;,64)
,64
> `qmc (16;`k)
'type
 `qmc (16;`k)
      ^
> `qmc (-1;`k)
'type
 `qmc (-1;`k)
      ^
> `qmc (0;1;2;3)
'type
 `qmc (0;1;2;3)
      ^
> `qmc (0.5;`k)
'type
 `qmc (0.5;`k)
      ^
> `qmc 5
'type
 `qmc 5
      ^

-- pe: parallel each over lists, dicts (by value) and tables (by row); an atom gives f x
> `pe ({x*2};!10)
0 2 4 6 8 10 12 14 16 18
> `pe ({x*2};5)
10
> `pe ({x*2};,5)
,10
> `pe ({x+1};`a`b!1 2)
a| 2
b| 3
> `pe ({x`b};([]a:1 2 3;b:4 5 6))
4 5 6
> `pe ({x,x};("ab";"cd"))
("abab"
 "cdcd")
> (`pe ({x*x};!100000))~{x*x}'!100000
1
> `pe ({$[x=3;`err "three";x=5;`err "five";x]};!1000)
'three
 `pe ({$[x=3;`err "three";x=5;`err "five";x]};!1000)
     ^
> `pe ({g::x};!100)
'noupdate
 `pe ({g::x};!100)
     ^
> `pe ({`pe ({x+1};x)};(1 2;3 4))
(2 3
 4 5)
> `pe 5
'type
 `pe 5
     ^
> `pe ({x};1;2)
'type
 `pe ({x};1;2)
     ^

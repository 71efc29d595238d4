-- tmpdir
-- Column files and directory builtins, in a temporary folder of the run's own

> `wcol ("db/2020/px";1.5 -2.25 0n;-1;0)
"db/2020/px"
> `rcol "db/2020/px"
1.5 -2.25 0n
> `fsz "db/2020/px"
4120
> `wcol ("bits";101010101B;-1;0)
"bits"
> `rcol "bits"
1 0 1 0 1 0 1 0 1
> `fsz "bits"
4098
> `wcol ("sh";1000 -2000 0N 3000;-1;0)
"sh"
> `rcol "sh"
1000 -2000 0N 3000
> `fsz "sh"
4128
> `wcol ("ix";1000 2 1;1001;1)
"ix"
> `fsz "ix"
4108
> `rcol "ix"
1000 2 1
> `wcol ("ix";1 0 2;3;1)
"ix"
> `rcol ("ix";`a`b`c)
`b`a`c
> `rcol ("ix";`a`b)
'sym
 `rcol ("ix";`a`b)
       ^
> `rcol ("ix";1 2)
'type
 `rcol ("ix";1 2)
       ^
> `wcol ("syms";`ibm`msft``goog;-1;0)
"syms"
> `rcol "syms"
`ibm`msft``goog
> t:([]a:1 2 3;b:`x`y`z;c:1.5 2.5 3.5)
> `wcol ("tab";t;-1;0)
"tab"
> t~`rcol "tab"
1
> `wcol ("dates";(2020.01.01;0Nd;1999.12.31);-1;0)
"dates"
> `rcol "dates"
2020.01.01 0N 1999.12.31
> `fsz "dates"
4108
> `wcol ("ps";(2020.01.01D00:00:00.000000000;0Np;2020.01.02D12:00:00.000000001);-1;0)
"ps"
> `rcol "ps"
2020.01.01D00:00:00.000000000 0N 2020.01.02D12:00:00.000000001
> `wcol ("ns";(0D01:00:00.000000000;0Nn);-1;0)
"ns"
> `rcol "ns"
0D01:00:00.000000000 0N
> `wcol ("emp";();-1;0)
"emp"
> `rcol "emp"
()
> `wcol (("m1";1 2 3;-1;0);("m2";`a`b;-1;0))
("m1"
 "m2")
> `rcol'("m1";"m2")
(1 2 3
 `a`b)
> `wcol (("m3";1 2 3;-1;0);("m3";4 5;-1;0))
'domain
 `wcol (("m3";1 2 3;-1;0);("m3";4 5;-1;0))
       ^
> `fsz "m3"
-1
> `wcol (("m4";1 2 3;-1;0);("m4\000";4 5;-1;0))
'domain
 `wcol (("m4";1 2 3;-1;0);("m4\000";4 5;-1;0))
       ^
> `fsz "m4"
-1
> `wcol ("x\000y";1 2;-1;0)
'domain
 `wcol ("x\000y";1 2;-1;0)
       ^
> `wcol (1;2;3)
'type
 `wcol (1;2;3)
       ^
> `wcol ("short";1 2;-1)
'type
 `wcol ("short";1 2;-1)
       ^
> `wcol (`sym;1 2;-1;0)
'type
 `wcol (`sym;1 2;-1;0)
       ^
> `wcol ("";1 2;-1;0)
'type
 `wcol ("";1 2;-1;0)
       ^
> `wcol ("dom";1.5 2.5;3;0)
'type
 `wcol ("dom";1.5 2.5;3;0)
       ^
> `wcol ("dom";7;3;0)
'type
 `wcol ("dom";7;3;0)
       ^
> `wcol ("dom";1 2;`a;0)
'type
 `wcol ("dom";1 2;`a;0)
       ^
> `fsz "dom"
-1
> `rcol "nosuch"
'io
  no such file or directory
 `rcol "nosuch"
       ^
> `rcol "db"
'io
  a directory
 `rcol "db"
       ^
> `rcol 42
'type
 `rcol 42
       ^
> `rcol "a\000b"
'domain
 `rcol "a\000b"
       ^
> `wcq ("q/px";1.5 2.5;-1;0)
"q/px"
> `fsz "q/px"
32
> `rcol "q/px"
1.5 2.5
> `wcq ("q/n";1 2 3;-1;0)
"q/n"
> `fsz "q/n"
40
> `rcol "q/n"
1 2 3
> `wcq ("q/sym";`a`bc;-1;0)
"q/sym"
> `fsz "q/sym"
13
> `rcol "q/sym"
`a`bc
> `wcq ("q/e";1 0 1;2;0)
"q/e"
> `fsz "q/e"
4120
> `rcol "q/e"
1 0 1
> `rcol ("q/e";`a`bc)
`bc`a`bc
> `rcol ("q/e";,`a)
'sym
 `rcol ("q/e";,`a)
       ^
> `wcq ("q/tab";t;-1;0)
"q/tab"
> t~`rcol "q/tab"
1
> `wcq ("q/e";1.5;2;0)
'type
 `wcq ("q/e";1.5;2;0)
      ^
> `wcq ("q/b";1001B;-1;0)
"q/b"
> `rcol "q/b"
1 0 0 1
> `wcq ("q/d";2020.01.01 2020.01.02;-1;0)
"q/d"
> `rcol "q/d"
2020.01.01 2020.01.02
> `fsz@,"q"
-2
> `fsz "nosuch"
-1
> `fsz "no/such/file"
-1
> `fsz "q/px/deeper"
-1
> `fsz 1
'type
 `fsz 1
      ^
> `fsz "a\000"
'domain
 `fsz "a\000"
      ^
> `ldir@,"q"
(()
 (,"b";,"d";,"e";,"n";"px";"sym";"tab"))
> `ldir "./"
(("db";,"q")
 ("bits";"dates";"emp";"ix";"m1";"m2";"ns";"ps";"sh";"syms";"tab"))
> `wcol ("dir/sub/f";1 2;-1;0)
"dir/sub/f"
> `wcol ("dir/b";1 2;-1;0)
"dir/b"
> `wcol ("dir/a";1 2;-1;0)
"dir/a"
> `wcol ("dir/c/x";1 2;-1;0)
"dir/c/x"
> `ldir "dir"
((,"c";"sub")
 (,"a";,"b"))
> `ldir "dir/sub"
(()
 ,,"f")
> `wcol ("emp2/d/x";1;-1;0)
"emp2/d/x"
> `ldir "emp2"
(,,"d"
 ())
> `ldir "emp2/d/x"
'io
  not a directory
 `ldir "emp2/d/x"
       ^
> `ldir "nosuch"
'io
  no such file or directory
 `ldir "nosuch"
       ^
> `ldir@`dir
'type
 `ldir@`dir
      ^

-- files of other bytes, written with 1:: an empty file, 100 bytes, each bad header field
> `wcol ("good";1.5 2.5;-1;0)
"good"
> g:1:"good"
> "empty" 1: ""
> `fsz "empty"
0
> `rcol "empty"
'format
 `rcol "empty"
       ^
> "f100" 1: 100#"x"
> `fsz "f100"
100
> `rcol "f100"
'format
 `rcol "f100"
       ^
> "bad" 1: @[g;0;:;"k"]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: @[g;4;:;`c$2]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: @[g;5;:;`c$4]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: @[g;6;:;`c$10]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: @[g;7;:;`c$5]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: @[g;8;:;`c$3]
> `rcol "bad"
'format
 `rcol "bad"
       ^
> "bad" 1: -1_g
> `rcol "bad"
'format
 `rcol "bad"
       ^
> `rcol "good"
1.5 2.5

-- kdb+ vector files hold the count they were written with at offset 8: a file cut short
-- fails, one with more bytes reads that count, and a count of 0 is taken from the size
> `wcq ("kv/f";1000#1.5;-1;0)
"kv/f"
> v:1:"kv/f"
> "kv/f" 1: 4016#v
> `rcol "kv/f"
'format
 `rcol "kv/f"
       ^
> "kv/f" 1: v
> (1000#1.5)~`rcol "kv/f"
1
> "kv/f" 1: v,8#v
> count `rcol "kv/f"
1000
> "kv/f" 1: @[48#v;8 9;:;`c$0 0]
> `rcol "kv/f"
1.5 1.5 1.5 1.5
> "kv/f" 1: @[48#v;8 9;:;`c$5 0]
> `rcol "kv/f"
'format
 `rcol "kv/f"
       ^

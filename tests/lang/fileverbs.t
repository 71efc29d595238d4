-- tmpdir
-- The file verbs 0: 1: 2: on paths, symbols, directories and addresses, in a temporary folder

> "two" 0: ("ab";"cd")
> 1:"two"
"ab\ncd\n"
> 0:"two"
("ab"
 "cd")
> #0:"two"
2
> "one" 1: "no newline"
> 0:"one"
,"no newline"
> "long" 1: "a much longer text than the next one"
> "long" 1: "short"
> 1:"long"
"short"
> 1:`:long
"short"
> `:sym 1: "by symbol"
> 1:`:sym
"by symbol"
> 1:("long";1 3)
"hor"
> 1:("long";3 100)
"rt"
> 1:("long";5 1)
""
> 1:("long";100 5)
""
> 1:("long";-1 2)
'io
 1:("long";-1 2)
 ^
> "sub/dir/f" 1: "made"
'io
 "sub/dir/f" 1: "made"
             ^
> `wcol ("sub/dir/g";1 2;-1;0)
"sub/dir/g"
> "sub/dir/f" 1: "made"
> 1:"sub/dir/f"
"made"
> #1:"sub/"
9
> 1:("sub/";0 1)
'nyi
 1:("sub/";0 1)
 ^
> 0:("sub/";0 1)
'nyi
 0:("sub/";0 1)
 ^
> "line" 0: "one line"
> 1:"line"
"one line\n"
> "empty" 1: ""
> 1:"empty"
""
> 0:"empty"
()
> "lines" 0: ()
> 1:"lines"
,"\n"
> 1:"nosuch"
'io
 1:"nosuch"
 ^
> 1:"a\000b"
'domain
 1:"a\000b"
 ^
> "a\000b" 1: "xx"
'domain
 "a\000b" 1: "xx"
          ^
> 1:1.5
'type
 1:1.5
 ^
> 1:`a`b
'type
 1:`a`b
 ^
> "f" 1: "x"
'type
 "f" 1: "x"
     ^
> "two" 1: 1 2
'type
 "two" 1: 1 2
       ^
> "two" 0: 1 2
'type
 "two" 0: 1 2
       ^
> "two" 0: ("ab";1)
'type
 "two" 0: ("ab";1)
       ^
> 1:("two";1 2 3)
'length
 1:("two";1 2 3)
 ^
> 1:("two";`a`b)
'type
 1:("two";`a`b)
 ^
> 1:("two";0 1;2)
'length
 1:("two";0 1;2)
 ^
> 1:("two";0 1.5)
'type
 1:("two";0 1.5)
 ^
> "host:80" 1: "xx"
'domain
 "host:80" 1: "xx"
           ^
> "1.2.3:80" 1: "xx"
'domain
 "1.2.3:80" 1: "xx"
            ^
> "1.2.3.4:" 1: "xx"
'domain
 "1.2.3.4:" 1: "xx"
            ^
> "1.2.3.4:70000" 1: "xx"
'domain
 "1.2.3.4:70000" 1: "xx"
                 ^
> "127.0.0.1:1" 1: "xx"
'io
 "127.0.0.1:1" 1: "xx"
               ^
> 2:`a
'nyi
 2:`a
 ^
> `nosuch.so 2:(`f;1)
nosuch.so: cannot open shared object file: No such file or directory
'io
 `nosuch.so 2:(`f;1)
            ^
> `libc.so.6 2:(`abs;0)
'domain
 `libc.so.6 2:(`abs;0)
            ^
> `libc.so.6 2:(`abs;9)
'domain
 `libc.so.6 2:(`abs;9)
            ^
> `libc.so.6 2:`abs
'type
 `libc.so.6 2:`abs
            ^
> `libc.so.6 2:(`abs;1;2)
'length
 `libc.so.6 2:(`abs;1;2)
            ^
> `x ((,"/bin/cat");"piped\nthrough")
"piped\nthrough"
> `x (("/bin/echo";"ab";"b c");"")
"ab b c\n"
> `x ((,"/no/such/program");"")
'io
 `x ((,"/no/such/program");"")
    ^
> \echo from the shell
,"from the shell"
> (1) 1: "to descriptor 1\n"
to descriptor 1
> (1) 0: ("two";"lines")
two
lines
> ` 0: "to standard output"
to standard output

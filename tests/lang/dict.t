-- dict construction: keys and values of one count, an atom repeated, one symbol as every key
> `a`b`c!1 2 3
a| 1
b| 2
c| 3
> `a`b`c!1
a| 1
b| 1
c| 1
> `a!1 2 3
a| 1
a| 2
a| 3
> (!3)!`x`y`z
0| x
1| y
2| z
> `k (!5)!1 2 3 4 5
"0 1 2 3 4!1 2 3 4 5"
> `k ("ab";`c)!(1;2.5)
"(\"ab\";`c)!(1;2.5)"
> `k(`a`b!{x})
"`a`b!({x};{x})"
> (1;2;3)!(1;2;3;4)
'length
 (1;2;3)!(1;2;3;4)
        ^
> 1 2!`a`b!1 2
'length
 1 2!`a`b!1 2
    ^
> `a`b!()
'length
 `a`b!()
     ^
-- a table on the left keys by rows; other left atoms fail with 'type
> `k ([]a:1 2)!`x`y
"(+(,`a)!,1 2)!`x`y"
> 2000.01.01!1
'type
 2000.01.01!1
           ^
> (`a!1)!1
'type
 (`a!1)!1
       ^
> 1.5!1 2
'type
 1.5!1 2
    ^
> {x}!1 2
'type
 {x}!1 2
    ^
-- the system codes, floor modulo and division, and keying tables
> -3!10
"10"
> -3!`a`b
"`a`b"
> 3!10
1
> -3!-10 10
"-10 10"
> 0!10
10
> (-9!-8!1 2 3)~1 2 3
1
> (-9!-8!`a`b!(1;"x"))~`a`b!(1;"x")
1
> "2"!10
10
> t:([]a:1 2;b:3 4;c:5 6)
> `k 1!t
"(+(,`a)!,1 2)!+`b`c!(3 4;5 6)"
> `k 2!t
"(+`a`b!(1 2;3 4))!+(,`c)!,5 6"
> `k -1!t
"(+(,`c)!,5 6)!+`a`b!(1 2;3 4)"
> `k 0!1!t
"+`a`b`c!(1 2;3 4;5 6)"
> `k 1!1!t
"(+(,`a)!,1 2)!+`b`c!(3 4;5 6)"

-- the heap check finds no block left referenced
> \m

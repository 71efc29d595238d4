-- display text of values: each result prints as source text that reads back as the value
> 1 2 3
1 2 3
> ,5
,5
> !0
!0
> ""
""
> ,"a"
,"a"
> "a\"b\tc"
"a\"b\tc"
> `abc
`abc
> `
`
> ()
()
> ,1
,1
> ,1 2
,1 2
> ,,1
,,1
> (1;`a;2.5)
(1
 `a
 2.5)
> 1.0 2.5 0n 0w
1.0 2.5 0n 0w
> -0w
-0w
> 0N
0N
> ,2000.01m
,2000.01m
> 2000.01 2000.02m
2000.01 2000.02m
> 0N 0Nd
0N 0Nd
> (2000.01.01;2000.01.02)
2000.01.01 2000.01.02
> `k@`a`b!1 2
"`a`b!1 2"
> `k@(,`a)!,1
"(,`a)!,1"
> `k@+`a`b!(1 2;3 4)
"+`a`b!(1 2;3 4)"
> ::
> +/
+/
> -':
-':
> -[2;]
-[2;]
> 2+
2+
> +[;2]
+[;2]
> .[2;]
.[2;]
> {x+y}[1;]
{x+y}[1;]
> {x+y+z}[1;2;]
{x+y+z}[1;2;]
> (2+)'
(2+)'
> -:
-:
> $1 23
(,"1"
 "23")
> `k 1 2
"1 2"
-- reading the display text back gives the same value
> v:(1;`a;"bc";2.5;(`x`y!1 2);+`a!,1 2)
> v~. `k v
1

-- a dict nested deeper than any display can go fails with 'stack at once, in the tabular
-- display as in the text; a chain of one-item lists prints at any depth
> x:{(,`a)!,x}/[100000;1]
> x
'stack
> -3!x
'stack
 -3!x
   ^
> #-3!{,x}/[100000;1]
100001
> y:{(,`a)!,x}/[3;1]
> y
a| (,`a)!+(,`a)!,,1

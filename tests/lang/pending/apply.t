-- application cases waiting for other verbs: amend (dict alignment lambdas), take (0#, `s#),
-- distinct (each over dicts), type, and key lookup in keyed tables

-- dicts with different keys align by key
> (`a`b!1 2)+`b`c!10 20
`a`b`c!1 12 20
> (`a`b!1 2)-`b`c!10 20
`a`b`c!1 -8 -20
> (`a`b!1 2)+(,`a)!,5
`a`b!6 2
> {x+y}'[`a`b!1 2;`b`c!10 20]
`a`b`c!0N 12 0N

-- step dicts: the value of the last key not above the index
> s:`s#10 20 30!`a`b`c
> s 5
`
> s 25
`b
> s 99
`c
> s 10 25 31
`a`b`c

-- keyed tables give rows of the value table
> k:([k:`x`y]v:1 2)
> k`y
(,`v)!,2

-- empty inputs keep their result type
> @-'0#0
`I
> @{x}'0#0
`A
> -2 0#0

-2
> x:10 20 30
> x 0#0
!0

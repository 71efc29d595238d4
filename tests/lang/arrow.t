-- Arrow: `aex exports a column set (names; columns) as the addresses of two Arrow structs,
-- `aim imports them back; every exportable column type comes back equal (bools as bytes)
> c:(`a`b`c`d`e`f`g`h;(01b;1 2;1000 -2000;100000 200000;1 0N;1.5 0n;`x`yz;!2))
> r:`aim[`aex c]
> r~c
1
> `k r
"(`a`b`c`d`e`f`g`h;(0 1;1 2;1000 -2000;100000 200000;1 0N;1.5 0n;`x`yz;0 1))"
> `k[`aim[`aex(`a`b;(();()))]]
"(`a`b;(!0;!0))"
> `k[`aim[`aex(`$();())]]
"(0#`;())"
> `aim[`aex(`a`b;(10110B;!5))]~(`a`b;(1 0 1 1 0;!5))
1
> e:`aex[c]
> @e
`I
> c~`aim e
1
-- refusals: 'type for the shape, 'nyi for column types Arrow does not carry here
> `aex(`a`b;(1 2;1 2 3))
'type
 `aex(`a`b;(1 2;1 2 3))
     ^
> `aex(,`a;,"ab")
'nyi
 `aex(,`a;,"ab")
     ^
> `aex(,`a;,2024.01.01 2024.01.02)
'nyi
 `aex(,`a;,2024.01.01 2024.01.02)
     ^
> `aex(,`a;,(1;`b))
'nyi
 `aex(,`a;,(1;`b))
     ^
> `aex(`a;1 2)
'type
 `aex(`a;1 2)
     ^
> `aex 5
'type
 `aex 5
      ^
> `aim 1 2 3
'length
 `aim 1 2 3
      ^
> `aim 0 0
'domain
 `aim 0 0
      ^
-- addresses that cannot be a pair of live structs: refused before anything is read
> `aim 1 2
'domain
 `aim 1 2
      ^
> `aim 4096 4096
'domain
 `aim 4096 4096
      ^
> `aim 2#-8
'domain
 `aim 2#-8
      ^
> `aim 2#0N
'domain
 `aim 2#0N
      ^

-- one caret block per failing frame, innermost first; tail calls leave none of their own
> 1+`a
'type
 1+`a
  ^
> g:{x+`a}
> k:{1+g x}
> k 1
'type
 {x+`a}
   ^
 {1+g x}
      ^
 k 1
   ^
> t:{g x}
> t 1
'type
 {x+`a}
   ^
 t 1
   ^
> 1 2+3 4 5
'length
 1 2+3 4 5
    ^
> nosuch+1
'nosuch
 nosuch+1
 ^
> \x
'nyi
  \x is no command here; \? lists the system commands
> \trace (
\trace: parse error
> \d
`
> \d .ns
> \d
`ns
> \d .
> \d
`
-- with coded diagnostics on, one per failing frame, innermost first, and no plain text
> `diag 1
0
> k 1
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:3
  |
1 | {x+`a}
  |   ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:6
  |
1 | {1+g x}
  |      ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:3
  |
1 | k 1
  |   ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
> `diag 0
1

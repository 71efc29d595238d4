-- coded diagnostics show the error text they were raised with, name an unset variable as
-- undefined whatever its name, and place faults of a script in the script
> `diag 1
0
> `err"boom"
error[E0100]: Evaluation error
 --> <korvi>:1:5
  |
1 | `err"boom"
  |     ^^^^^^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'boom
> Q.sig:{`err x}
> '"boom"
error[E0100]: Evaluation error
 --> <korvi>:1:7
  |
1 | {`err x}
  |       ^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'boom
error[E0100]: Evaluation error
 --> <korvi>:1:1
  |
1 | '"boom"
  | ^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'boom
-- the signal words raise through a lookup by value: that is an error of the looked-up name,
-- not an undefined variable of the code
> .`Q`E`boom
error[E0100]: Evaluation error
 --> <korvi>:1:1
  |
1 | .`Q`E`boom
  | ^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'boom
-- an unset name that is also an error's name
> type
error[E0101]: Undefined variable `type`
 --> <korvi>:1:1
  |
1 | type
  | ^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: type is not a word here: write @x, a letter: lower case for an atom, upper case for a vector
> 1+length
error[E0101]: Undefined variable `length`
 --> <korvi>:1:3
  |
1 | 1+length
  |   ^^^^^^ not found in this scope
  |
  = help: Verify that the variable is defined in the current scope or check for typos.
  = note: 'length
> {a:1;a+type}[]
error[E0101]: Undefined variable `type`
 --> <korvi>:1:8
  |
1 | {a:1;a+type}
  |        ^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: type is not a word here: write @x, a letter: lower case for an atom, upper case for a vector
error[E0101]: Undefined variable `type`
 --> <korvi>:1:13
  |
1 | {a:1;a+type}[]
  |             ^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: type is not a word here: write @x, a letter: lower case for an atom, upper case for a vector
-- a failing script: its path, and the line and column in the script, for the lambda's frame
-- and the statement's; the statements before ran, the ones after did not
> \l data/lines.k
error[E0102]: Type mismatch or invalid operand type
 --> data/lines.k:7:4
  |
7 |   y+`a}
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
error[E0102]: Type mismatch or invalid operand type
 --> data/lines.k:9:4
  |
9 | lf 1
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
> lc
3
> \l data/unbalanced.k
error[E0105]: Syntax or parse error
 --> data/unbalanced.k:3:7
  |
3 | pb:1+2]
  |       ^ unexpected token here
  |
  = help: Check for unbalanced brackets (), [], {}, unterminated strings, or invalid syntax.
  = note: 'parse
-- after a "#!" line; an unset name in a script
> \l data/unset.k
error[E0101]: Undefined variable `nosuch`
 --> data/unset.k:3:4
  |
3 | ua+nosuch
  |    ^^^^^^ not found in this scope
  |
  = help: Verify that the variable is defined in the current scope or check for typos.
  = note: 'nosuch
-- once the load is over, a lambda of the script keeps its place in the script; on the lambda's
-- first line, blanks stand for the text before it
> lf 2
error[E0102]: Type mismatch or invalid operand type
 --> data/lines.k:7:4
  |
7 |   y+`a}
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:4
  |
1 | lf 2
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
> lg 1
error[E0102]: Type mismatch or invalid operand type
 --> data/lines.k:3:8
  |
3 |    {1+x+`b}
  |        ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:4
  |
1 | lg 1
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
> `diag 0
1
-- the statements before a failing one ran, the ones after it did not
> la,lc,pa,ua
1 3 1 1
> ld
'ld
 ld
 ^
> pc
'pc
 pc
 ^

-- a query timed by \t is diagnosed on the text as written, as without \t
> dq:([]a:1 2 3)
> `diag 1
0
> \t select from dq where zz>1
error[E0101]: `dq` has no column `zz`
 --> <korvi>:1:22
  |
1 | select from dq where zz>1
  |                      ^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: dq has no column zz; its columns, the closest first: a

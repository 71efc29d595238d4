-- diagnostics that say why: the join words' own needs, a name holding the drop verb, a
-- bracket a script leaves open, and no parsing advice for errors that are not about parsing
> `diag 1
0
> t:([]a:1 2;b:3 4);u:([]a:1 2;c:5 6)
> t lj u
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:3
  |
1 | t lj u
  |   ^^ wrong type for this operation
  |
  = help: The right table of lj must be keyed: key it by the join columns first (`k xkey u, or 1!u).
  = note: 'type
> t ij u
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:3
  |
1 | t ij u
  |   ^^ wrong type for this operation
  |
  = help: The right table of ij must be keyed: key it by the join columns first (`k xkey u, or 1!u).
  = note: 'type
> aj[`a`z;t;u]
error[E0100]: Evaluation error
 --> <korvi>:1:3
  |
1 | aj[`a`z;t;u]
  |   ^ here
  |
  = help: A table of the join has no column `z`: aj's first argument names columns both tables hold.
  = note: 'z
> my_var
error[E0101]: Undefined variable `my`
 --> <korvi>:1:1
  |
1 | my_var
  | ^^^^^^ not found in this scope
  |
  = help: `_` is the drop verb, not part of a name: my_var reads as my _ var. Names hold letters, digits and dots.
  = note: 'my
> \l data/open_brace.k
error[E0105]: Syntax or parse error
 --> data/open_brace.k:5:4
  |
5 | b:2
  |    ^ unexpected token here
  |
  = help: The `{` opened at line 2, column 3 is never closed.
  = note: 'parse
> (1;2
error[E0105]: Syntax or parse error
 --> <korvi>:1:5
  |
1 | (1;2
  |     ^ unexpected token here
  |
  = help: The `(` opened at line 1, column 1 is never closed.
  = note: 'parse
> `err"boom"
error[E0100]: Evaluation error
 --> <korvi>:1:5
  |
1 | `err"boom"
  |     ^^^^^^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'boom

-- env KORVI_DIAG=1
-- a script loaded with \l: queries over several lines run as one statement each, and an
-- error after them is reported on its own line of the file
> \l data/qsql_lines.k
"select from tr"
error[E0102]: Type mismatch or invalid operand type
  --> data/qsql_lines.k:13:2
   |
13 | 1+`a
   |  ^ wrong type for this operation
   |
   = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
   = note: 'type
> r
s| n t
-| ---
a| 1 3
b| 1 2
c| 1 4
> n
2
> q
`select
-- queries broken after a comma or a verb (select, exec, update, delete, in a lambda), and
-- after a comment, go on over the indented line after
> \l data/qsql_breaks.k
> (a;b;c;d;e;f;g 2;h)
((+(,`s)!,`a`b`c)!+`n`t!(2 1 1;4 2 4)
 (+(,`s)!,`a`b`c)!+(,`t)!,3 2 4
 (+`s`u!(`a`b;1 0))!+(,`t)!,3 2
 (+(,`s)!,`a`b`c)!+`t`m!(4 2 4;3 2 4)
 +`s`v`w!(`a`b`a`c;1 2 3 4;0N 0N 30 40)
 +`s`v!(`a`a`c;1 3 4)
 (+(,`s)!,`a`c)!+(,`n)!,1 1
 (+(,`s)!,`a`b`c)!+`n`t!(2 1 1;4 2 4))

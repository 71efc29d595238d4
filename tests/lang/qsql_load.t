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
   = help: Check operand types using `type or `@. Primitive operations require compatible types.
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

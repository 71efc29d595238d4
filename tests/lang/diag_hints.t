-- errors that say what to fix: a query's name that is neither a column of its table nor a
-- variable lists the table's columns, closest first; words of the family's other languages
-- say how they are spelled here; the `_` hint names what was assigned; an insert that does
-- not fit names the column and the types; 'type's help names @x. The first two, and the
-- insert's, are a reason line of the error text itself: the plain text and Python's KorviError say it too.
> `diag 1
0
> t:([]sym:`ibm`msft;px:101.5 250.25;sz:100 200)
> select prce from t
error[E0101]: `t` has no column `prce`
 --> <korvi>:1:8
  |
1 | select prce from t
  |        ^^^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: t has no column prce; its columns, the closest first: px, sym, sz
> select from t where sz>lim
error[E0101]: `t` has no column `lim`
 --> <korvi>:1:24
  |
1 | select from t where sz>lim
  |                        ^^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: t has no column lim; its columns, the closest first: sym, px, sz
> select sum px by sm from t
error[E0101]: `t` has no column `sm`
 --> <korvi>:1:18
  |
1 | select sum px by sm from t
  |                  ^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: t has no column sm; its columns, the closest first: sym, sz, px
> k:`sym xkey t
> update v:px*szz from k
error[E0101]: `k` has no column `szz`
 --> <korvi>:1:13
  |
1 | update v:px*szz from k
  |             ^^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: k has no column szz; its columns, the closest first: sz, sym, px
> til 5
error[E0101]: Undefined variable `til`
 --> <korvi>:1:1
  |
1 | til 5
  | ^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: til is not a word here: write !n (!5 is 0 1 2 3 4)
> x:3 1 2
> asc x
error[E0101]: Undefined variable `asc`
 --> <korvi>:1:1
  |
1 | asc x
  | ^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: asc is not a word here: write x@<x
> desc x
error[E0101]: Undefined variable `desc`
 --> <korvi>:1:1
  |
1 | desc x
  | ^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: desc is not a word here: write x@>x
> x mod 2
error[E0101]: Undefined variable `mod`
 --> <korvi>:1:3
  |
1 | x mod 2
  |   ^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: mod is not a word here: write x-y*_x%y for any y (y!x when y is positive)
> meta t
error[E0101]: Undefined variable `meta`
 --> <korvi>:1:1
  |
1 | meta t
  | ^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: meta is not a word here: write (!+t)!@'.+t, the columns' type letters
> upper "ab"
error[E0101]: Undefined variable `upper`
 --> <korvi>:1:1
  |
1 | upper "ab"
  | ^^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: upper is not a word here: write `c$s-32*(s>"`")&s<"{"
> 1 and 0
error[E0101]: Undefined variable `and`
 --> <korvi>:1:3
  |
1 | 1 and 0
  |   ^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: and is not a word here: write x&y
> {x*2} each x
error[E0101]: Undefined variable `each`
 --> <korvi>:1:7
  |
1 | {x*2} each x
  |       ^^^^ not found in this scope
  |
  = help: Most words of the family's other languages are glyphs or builtins here: see the README's table of them.
  = note: each is not a word here: write f'x
> mid_px:5
error[E0101]: Undefined variable `mid`
 --> <korvi>:1:1
  |
1 | mid_px:5
  | ^^^^^^ not found in this scope
  |
  = help: `_` is the drop verb, not part of a name: mid_px:... reads as mid _ px:..., which has just assigned px. Names hold letters, digits and dots.
  = note: 'mid
> px
5
> y:3
> y_z:2
error[E0107]: Function rank mismatch
 --> <korvi>:1:1
  |
1 | y_z:2
  | ^^^ wrong number of arguments
  |
  = help: `_` is the drop verb, not part of a name: y_z:... reads as y _ z:..., which has just assigned z. Names hold letters, digits and dots.
  = note: 'rank
> z
2
> trade_count
error[E0101]: Undefined variable `trade`
 --> <korvi>:1:1
  |
1 | trade_count
  | ^^^^^^^^^^^ not found in this scope
  |
  = help: `_` is the drop verb, not part of a name: trade_count reads as trade _ count. Names hold letters, digits and dots.
  = note: 'trade
> `t insert (`goog;2800;10)
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:4
  |
1 | `t insert (`goog;2800;10)
  |    ^^^^^^ wrong type for this operation
  |
  = help: Each value of the rows must have its column's type (the note names the column): write a float as 2800.0, or convert the values first (`float$x).
  = note: insert: column px holds floats (F), the rows give it integers (I)
> `t insert ([]sym:,`goog;px:,1.0;sz:,`a)
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:4
  |
1 | `t insert ([]sym:,`goog;px:,1.0;sz:,`a)
  |    ^^^^^^ wrong type for this operation
  |
  = help: Each value of the rows must have its column's type (the note names the column): write a float as 2800.0, or convert the values first (`float$x).
  = note: insert: column sz holds integers (I), the rows give it symbols (S)
> `t insert (`goog;2800.0;10)
,2
> "a"+`b
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:4
  |
1 | "a"+`b
  |    ^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type

-- without the diagnostics the error text itself says what to fix
> `diag 0
1
> select prce from t
'prce
  t has no column prce; its columns, the closest first: px, sym, sz
 select prce from t
        ^
> til 5
'til
  til is not a word here: write !n (!5 is 0 1 2 3 4)
 til 5
 ^
> @[{til x};5;{x}]
"til"

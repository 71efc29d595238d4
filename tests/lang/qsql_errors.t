-- env KORVI_DIAG=0
> t:([]s:`a`b`c`a;v:1 2 3 4)
> u:([]w:1 2)
-- an error in a query points at the clause that failed, in the text the user wrote: an
-- unknown column in a where, a select column or a by, a type error, an unknown function
> select from t where zz>1
'zz
  t has no column zz; its columns, the closest first: s, v
 select from t where zz>1
                     ^
> select from t where v>1, zz
'zz
  t has no column zz; its columns, the closest first: s, v
 select from t where v>1, zz
                          ^
> select sum zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 select sum zz from t
            ^
> select a:v, b:zz+1 from t
'zz
  t has no column zz; its columns, the closest first: s, v
 select a:v, b:zz+1 from t
               ^
> select sum v by zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 select sum v by zz from t
                 ^
> select sum v by s, zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 select sum v by s, zz from t
                    ^
> select from t where s>1
'type
 select from t where s>1
                     ^
> select sum v by s from t where s>1
'type
 select sum v by s from t where s>1
                                ^
> select nofn[v] from t
'nofn
  t has no column nofn; its columns, the closest first: s, v
 select nofn[v] from t
        ^
> select {x+`a} v from t
'type
 {x+`a}
   ^
 select {x+`a} v from t
        ^
> exec zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 exec zz from t
      ^
> update w:zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 update w:zz from t
          ^
> update w:1 2 from t
'length
 update w:1 2 from t
        ^
> delete from t where zz
'zz
  t has no column zz; its columns, the closest first: s, v
 delete from t where zz
                     ^
> select from tt where v>1
'tt
 select from tt where v>1
             ^
-- a query in a clause of another: the clause of the inner query
> select from t where v in exec w from u where zz>1
'zz
  u has no column zz; its columns, the closest first: w
 select from t where v in exec w from u where zz>1
                                              ^
> select from t where (v in exec w from u where w>1) & v in exec w from u where zz>1
'zz
  u has no column zz; its columns, the closest first: w
 ..ere (v in exec w from u where w>1) & v in exec w from u where zz>1
                                                                 ^
> select from (select from t where zz>1) where v>1
'zz
  t has no column zz; its columns, the closest first: s, v
 select from (select from t where zz>1) where v>1
                                  ^
-- a lambda holding a query shows the query as written, and its errors point into it
> f:{select from x where zz>1}
> f
{select from x where zz>1}
> f t
'zz
 {select from x where zz>1}
                      ^
 f t
   ^
> h:{[x;y] a:1; select sum v by s from x where v>y, zz}
> h
{[x;y] a:1; select sum v by s from x where v>y, zz}
> h[t;1]
'zz
 {[x;y] a:1; select sum v by s from x where v>y, zz}
                                                 ^
 h[t;1]
  ^
-- statements beside a query keep their own places
> 1+`a; select from t where zz
'type
 1+`a; select from t where zz
  ^
> a:select from t where v>2; b:select from t where zz
'zz
  t has no column zz; its columns, the closest first: s, v
 a:select from t where v>2; b:select from t where zz
                                                  ^
-- a script: a query over several lines in a lambda
> \l data/qsql_errs.k
'zz
   where zz>1}
         ^
 f tr
   ^
> g
{select from tr where v>1}
-- the coded diagnostic quotes the line and underlines the clause (or the name)
> `diag 1
0
> select from t where zz>1
error[E0101]: `t` has no column `zz`
 --> <korvi>:1:21
  |
1 | select from t where zz>1
  |                     ^^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: t has no column zz; its columns, the closest first: s, v
> select max v by s from t where v>`a
error[E0102]: Type mismatch or invalid operand type
 --> <korvi>:1:32
  |
1 | select max v by s from t where v>`a
  |                                ^^^^ wrong type for this operation
  |
  = help: Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types.
  = note: 'type
> \l data/qsql_errs.k
error[E0101]: Undefined variable `zz`
 --> data/qsql_errs.k:8:9
  |
8 |   where zz>1}
  |         ^^ not found in this scope
  |
  = help: Verify that the variable is defined in the current scope or check for typos.
  = note: 'zz
error[E0100]: Evaluation error
 --> data/qsql_errs.k:9:3
  |
9 | f tr
  |   ^^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'zz
> f:{select from x where zz>1}
> f t
error[E0101]: Undefined variable `zz`
 --> <korvi>:1:22
  |
1 | {select from x where zz>1}
  |                      ^^ not found in this scope
  |
  = help: Verify that the variable is defined in the current scope or check for typos.
  = note: 'zz
error[E0100]: Evaluation error
 --> <korvi>:1:3
  |
1 | f t
  |   ^ here
  |
  = help: The code marked here raised the error named in the note.
  = note: 'zz

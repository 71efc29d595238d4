-- . of text reads its queries as a line at the prompt and a peer's text are read: through the
-- library's rewriter, a malformed query failing with 'parse at its clause
> t:([]a:1 2 3;s:`x`y`z)
> . "select from t where a>1"
a s
---
2 y
3 z
> . "exec s from t where a<3"
`x`y
> . "update b:a*2 from t"
a s b
-----
1 x 2
2 y 4
3 z 6
> . "delete from t where a=2"
a s
---
1 x
3 z
> f:{. "select a from t where a>",$x}
> f 1
a
-
2
3
> . "r:select from t where a>2; r"
a s
---
3 z
> . "select from t where"
'parse
 select from t where
               ^
 . "select from t where"
 ^
> . "select from t where zz>1"
'zz
  t has no column zz; its columns, the closest first: a, s
 select from t where zz>1
                     ^
 . "select from t where zz>1"
 ^
> . "\"select\""
"select"
> . "1+2"
3
> @[{. x};"select from t where";{x}]
"parse"

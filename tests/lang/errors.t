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

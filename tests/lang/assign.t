-- assignment: globals at top level, locals in lambdas, :: for globals, modified and multiple
> a:1
> a
1
> {a:2;a}[]
2
> a
1
> {a::3}[]
> a
3
> {a:a+x;a}[10]
13
> a
3
> {x+:1;x}[4]
5
> b:10
> b+:5
> b
15
> {b-:1}[]
> b
14
> (c;d):1 2
> c+d
3
> {(p;q):x;p*q}[3 4]
12
> {(p;q):x;p+q}[5]
10
> (c;d):1 2 3
'length
 (c;d):1 2 3
      ^
-- a statement's do-loop counter does not make its assignments local
> a:0;do[3;a:a+1];a
3
> a
3
-- the last statement an assignment: the lambda returns ::
> {r:1}[]
> {r:1;r}[]
1
-- reading a local that was never set names it
> {$[x;u:1;0];u}[0]
'u
 {$[x;u:1;0];u}
             ^
 {$[x;u:1;0];u}[0]
               ^
> {$[x;u:1;0];u}[1]
1
-- constants are never changed in place
> f:{1 2,x}
> f 3
1 2 3
> f 4
1 2 4

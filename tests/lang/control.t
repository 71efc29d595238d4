-- conditionals, if, do, while and the truth rules of $[
> $[1;`t;`f]
`t
> $[0;`t;0;`u;`e]
`e
> $[0;`t;1;`u;`e]
`u
> {$[x;`t;`f]}'[(0;1;0.0;-0.0;0n;`;`a;"";"a";();::;{x})]
`f`t`f`t`t`f`t`f`t`f`f`t
> if[1;z:5]
5
> z
5
> if[0;z:6]
> z
5
> n:0;do[4;n+:2];n
8
> do[0;n:99];n
8
> i:0;while[i<5;i+:1];i
5
> {s:0;do[x;s+:x];s}[3]
9
> {while[x;x-:1];x}[7]
0

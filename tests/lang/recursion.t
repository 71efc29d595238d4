-- .z.s, tail calls, the frame limit of 2048
> fact:{$[x<2;1;x*.z.s x-1]}
> fact 10
3628800
> {$[x;.z.s x-1;`done]}[1000000]
`done
-- o is the running lambda too (.z.s reads as o)
> {$[x;o x-1;`o]}[5]
`o
> cnt:{[n;a]$[n;cnt[n-1;a+1];a]}
> cnt[1000000;0]
1000000
> h:{$[x;1+h x-1;0]}
> h 2046
2046
> h 2047
'stack
 {$[x;1+h x-1;0]}
          ^
 {$[x;1+h x-1;0]}
          ^
 {$[x;1+h x-1;0]}
          ^
 {$[x;1+h x-1;0]}
          ^
 ..
> h 10
10

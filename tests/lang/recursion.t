-- .z.s, tail calls, the frame limit of 2048
> fact:{$[x<2;1;x*.z.s x-1]}
> fact 10
3628800
> {$[x;.z.s x-1;`done]}[1000000]
`done
-- o is an ordinary name: only .z.s refers to the running lambda
> o:1 2 3
> o+:o
> o
2 4 6
> {o+x}[1]
3 5 7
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

-- env KORVI_THREADS=4
-- the VM's own answers for int atoms under + - * & | < > = agree with the verbs at the edges of 32 bits
> {x+y}[2147483647;1]
2147483648
> {x-y}[-2147483648;1]
-2147483649
> {x*y}[-2147483648;-2147483648]
4611686018427387904
> {x*y}[65536;65536]
4294967296
> {(x&y;x|y)}[3;-5]
-5 3
> {(x<y;x>y;x=y)}[-2147483648;2147483647]
1 0 0
> {x+y}[0N;1]
0N
> {x+y}[1;2.5]
3.5
> {x*y}[3000000000;3]
9000000000
-- a comparison read by $[...] goes to the branch: int atoms, boxed longs, floats, nonzero tests
> {$[x<y;`lt;`ge]}[1;2]
`lt
> {$[x<y;`lt;`ge]}[2;2]
`ge
> {$[x=y;`eq;`ne]}[3000000000;3000000000]
`eq
> {$[x>y;`gt;`le]}[1.5;1]
`gt
> {$[x;`t;`f]}0
`f
> {$[x;`t;`f]}3000000000
`t

-- compound assignment to a local: into a box when leaving 32 bits, in place only when unshared
> {s:0;i:0;while[i<x;s+:i;i+:1];s}100000
4999950000
> {s:x;t:s;s+:1;(s;t)}3000000000
3000000001 3000000000
> {s:x;s+:1;s}2147483647
2147483648
> {s:x;s-:1;s}[-2147483648]
-2147483649
> {s:x;s*:x;s}65536
4294967296

-- a global lambda applied at once: results, errors at the application, the global reassigned inside
> g:{x+1}
> {g[x]*2}5
12
> g2:{[a;b]a-b}
> {g2[x;1]}10
9
> ge:{x+`a}
> {1+ge[x]}[5]
'type
 {x+`a}
   ^
 {1+ge[x]}
      ^
 {1+ge[x]}[5]
          ^
> rd:{rd::{x*10};x+1}
> {2*rd x}1
4
> {2*rd x}1
20
> tl:{$[x;tl x-1;`done]}
> tl 100000
`done

-- frames beyond the small fixed size, and a tail call out of one
> {(x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x)}7
7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7
> {$[x;.z.s x-1;(x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x)]}3
0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
> {[a;b;c;d;e;f;g;h]a+b+c+d+e+f+g+h}[1;2;3;4;5;6;7;8]
36

-- the same paths on the worker threads (their reference counts are synchronised)
> fb:{$[x<2;x;fb[x-1]+fb[x-2]]}
> `pe (fb;10 15 20 21 22 23 24 25)
55 610 6765 10946 17711 28657 46368 75025
> `pe ({s:3000000000;i:0;while[i<x;s+:i;i+:1];s};1000 2000 3000 4000)
3000499500 3001999000 3004498500 3007998000

-- a do loop's counter: int atoms compared and stepped in place
> n:0;do[100000;n+:1];n
100000
> {r:0;do[x;r+:2];r}5
10
> {r:0;do[x;r+:2];r}0
0

-- tail calls into lambdas of other frame shapes: more locals than arguments, two lambdas in turn
> g3:{[n;a]b:n+a;c:b;$[n;g3[n-1;c];(b;c)]}
> g3[100000;0]
5000050000 5000050000
> t1:{[x;y;z]$[x;t2[x-1;y+z];y]}
> t2:{[p;q]r:p*2;s:q;t1[p;s;r]}
> t1[1000;1;1]
999002

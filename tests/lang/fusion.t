-- fused elementwise arithmetic gives the ordinary values; these forms are left to fusion
> a:0.5*!5000;b:1.0+!5000;c:2.0+!5000
> f:{x+y*z}
> f[a;b;c] ~ a+b*c
1
> f[a;b;c] 0 1 4999
2.0 6.5 25007499.5
> g:{(x+y)*2}
> g[a;b] ~ (a+b)*2
1
> {+/x-y}[a;b]
-6253750.0
> +/a-b
-6253750.0
> {x<y+1.0}[a;b] ~ a<b+1.0
1
> {+/(x*2)<y}[a;b]
5000
> i:!5000;j:3*!5000
> {x+y*2}[i;j] ~ i+j*2
1
> @{x+y*2}[i;j]
`I
> {(x*y)-x}[i;j] ~ (i*j)-i
1
> {x%y+1}[i;j] ~ i%j+1
1
-- 64-bit lanes keep the null: 0W+1 wraps to 0N, 0N stays 0N, a summed root skips it
> x:0W+0*!4096
> kk:{(x+1)-1}
> r:kk x
> (#r;&/r=0N;*r)
4096 1 0N
> y:0W+0*!4097
> {+/x+1} y
0
> +/y+1
0
-- comparisons with a constant outside the width of the data
> z:!3000
> +/{x<1000000000000}[z]
3000
> +/{x>-5000000000}[z]
3000
> +/{x=2147483648}[z]
0
-- declined programs run the ordinary code: short data, wrong types, unequal lengths
> {x+y*z}[1 2;3 4;5 6]
16 26
> {x+y*z}[a;b;`c]
'type
 {x+y*z}
     ^
 {x+y*z}[a;b;`c]
        ^
> {x+y*z}[a;b;!10]
'length
 {x+y*z}
     ^
 {x+y*z}[a;b;!10]
        ^
> {x*y+z}["ab";1;2]
291 294

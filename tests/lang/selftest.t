-- the self-test builtins answer 1 on a healthy build, whatever their argument (the lines
-- simd and para write on standard error carry timings, so standard error is left out here)
-- nostderr
> `arn 0
1
> `dgn ()
1
> `simd "x"
1
> `para 1 2 3
1
> `vmd 0
1
> `astt[`a]
1
> `csv0 0
1

-- the window join's words run in the builtin wj give the bytes of the same words applied to
-- each window (the general route): integer results at the narrowest width the windows' atoms
-- squeezed take, wide values and empty windows (0N, 0W, -0W) at 64 bits, no left rows the
-- vector of each word over no values; over short, int, long and narrow columns, booleans,
-- floats and symbols (count), windows of a few rows and of many (moved along), on the pool's
-- threads (from 131,072 left rows)
> F:(first;last;min;max;sum;avg;count)
> G:({first x};{last x};{min x};{max x};{sum x};{avg x};{count x})
> A:{[f;c]{(x;y)}[;c]'f}
> Q1:{[q;x]a:(,(::)),x;a[0]:q;a}
> mk:{[n;m;v]([]sym:(n?m)+`int$0;time:n?1000000;h:`short$v;i:`int$v;j:`long$v;x:`nrw v-v;w:v*100000000000;b:0=3!v;f:0.5*v;s:(n?`a`b`c))}
> eq:{[q;t;d]w:((t`time)-d;d+t`time);C:`h`i`j`x`w`b`f;r:{[q;t;w;f;c]wj[w;`sym`time;t;Q1[q;A[f;c]]]}[`sym`time xasc q;t;w];a:,/{[r;c]2_.+r[F;c]}[r]'C;e:,/{[r;c]2_.+r[G;c]}[r]'C;((`ser'a)~'`ser'e),(`ser 2_.+r[,count;`s])~`ser 2_.+r[,{count x};`s]}
-- few rows: windows of one or two rows, empty ones (the c trade, and windows ending before
-- they start), small and wide values
> q:([]sym:`a`a`b`b`a`c;time:1 2 3 4 5 4;h:`short$1 2 3 4 300 7;i:`int$1 2 3 4 5 6;j:1 2 3 4 5 6;x:`nrw 1 2 3 4 5 6;w:1 2 3 4 5000000000 6;b:101101b;f:1 2 3 4 5 6.0;s:`a`b`c`d`e`f)
> t:`sym`time xasc ([]sym:`a`b`a`c`d;time:2 3 10 4 4)
> &/eq[q;t;1]
1
> &/eq[q;t;-5]
1
> &/eq[q;0#t;1]
1
-- the storage of each word: counts and sums of small values narrow, 64 bits for the nulls and
-- bounds of empty windows
> {(`ser 0#x)4}'2_.+wj[((t`time)-1;1+t`time);`sym`time;t;Q1[`sym`time xasc q;A[F;`h]]]
0x07070707050804
> t0:0#t
> {(`ser 0#x)4}'2_.+wj[((t0`time)-1;1+t0`time);`sym`time;t0;Q1[`sym`time xasc q;A[F;`h]]]
0x07070707060806
-- many rows over the pool, windows of about 1 and 80 quotes (moved along), few quotes a symbol (many empty
-- windows)
> q:mk[20000;50;-50+20000?100]
> t:`sym`time xasc ([]sym:(140000?60)+`int$0;time:140000?1000000)
> &/eq[q;t;100]
1
> &/eq[q;t;100000]
1

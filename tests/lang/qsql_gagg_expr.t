-- select by through gagg: an expression of aggregates takes each aggregate's grouped path once
-- and is evaluated over the groups' results; the statistical words have their own; anything
-- else declines (()) to the general path. The several float sums and averages of one query go
-- through one call of gagg, whose form for them gives what the calls one by one give.
> t:([]k:1 2 1 3 2 1;v:1 5 2 0N 7 4;w:0.5 1.5 0n 2.0 4.0 1.0)
> P.p:{[t;s]QS.fby[+t;#t;(::);(,`k)!,,`k;(,`r)!,`p s;0]}
> {()~P.p[t;x]}'("(max v)-min w";"sum[v]%count i";"2*avg w";"-max v";"(sum v)+(avg w)*2.5";"svar w";"sdev w";"cov[v;w]";"scov[v;w]";"cor[v;w]")
0 0 0 0 0 0 0 0 0 0
-- a lambda of one argument applied to an expression of aggregates, applied to each group's value
> {()~P.p[t;x]}'("{x*x} cor[v;w]";"{x}[max v]";"2*{x*x}(max v)-min w";"{`a} sum v")
0 0 0 0
> (select r:{x*x} cor[v;w], s:{`a} sum v, u:{x,x} max v by k from t)~select r:{{x*x} cor[x;y]}[v;w], s:{{`a} sum x}v, u:{{x,x} max x}v by k from t
1
-- with no groups, typed as the general path types it
> (select r:{x*x} cor[v;w], s:{`a} sum v by k from t where v>100)~select r:{{x*x} cor[x;y]}[v;w], s:{{`a} sum x}v by k from t where v>100
1
-- a column outside an aggregate, a verb that is not atomic, a lambda of two arguments or of a
-- column, a vector constant
> {()~P.p[t;x]}'("v-max v";"(max v),min w";"{x+y}[max v]";"{x}[v]";"2 3*max v";"max[v]+w")
1 1 1 1 1 1
> P.p[t;"(max v)-min w"]
k| r
-| ---------------------
1| 3.5
2| 5.5
3| -9.223372036854776e18
> (select r:(max v)-min w, s:sum[v]%count i, c:cor[v;w] by k from t)~select r:{(max x)-min y}[v;w], s:{sum[x]%count x}v, c:{cor[x;y]}[v;w] by k from t
1
> select r:(max v)-min w, a:2*avg w, s:sdev w by k from t where v>1
k| r   a   s
-| --------------------------
1| 3.0 2.0 0n
2| 5.5 5.5 1.7677669529663689
-- several sums and averages in one call: the same as one by one (integer sums too; the float
-- sums within their rounding: relative 1e-12 of the sums of absolute values); declined
-- (()) below 65,536 rows and by columns of another length
> n:100000;k:n?50;v:n?100.0;w:n?1000;m:50<n?100
> r:`gagg(`sum`avg`avg;k;(v;w;v))
> s:`gagg(`sum;k;v)
> r~(s 0;(s 1;(`gagg(`avg;k;w))1;(`gagg(`avg;k;v))1);s 2)
1
> r:`gagg(`sum`avg;k;(v;w);m)
> s:`gagg(`sum;k;v;m)
> r~(s 0;(s 1;(`gagg(`avg;k;w;m))1);s 2)
1
> r:`gagg(`sum`sum`count`max;k;(v;w;w;w))
> s:`gagg(`sum;k;v)
> (r 0;r 2;1_r 1)~(s 0;s 2;((`gagg(`sum;k;w))1;(`gagg(`count;k;w))1;(`gagg(`max;k;w))1))
1
> &/({x|-x}(r[1;0])-s 1)<=1e-12*(`gagg(`sum;k;{x|-x}v))1
1
-- below the one pass's rows the call gives each aggregate as it gives it alone; columns of
-- another count decline
> r:`gagg(`sum`avg;100#k;(100#v;100#w));s:`gagg(`sum;100#k;100#v)
> (r 0;r 1;r 2)~(s 0;(s 1;(`gagg(`avg;100#k;100#w))1);s 2)
1
> `gagg(`sum`avg;k;(v;100#w))
()
-- symbol keys through their codes, the rows a where leaves; the float sums within their
-- rounding of the word's
> u:([]s:(`$"s",/:$!20)n?20;v:v;w:w)
> a:select sum v, avg w, avg v by s from u where w>500
> b:select {sum x} v, {avg x} w, {avg x} v by s from u where w>500
> ((!a)~!b;&/1e-9>{|/{x|-x}x}'(.+.a)-.+.b)
1 1
-- co-moments by key: as the co-moment builtin over each group's rows (nulls in both columns,
-- a group of no pair), within the sums' rounding; with a mask over the rows it keeps
> x2:@[v;!300;:;0n];w2:@[w;300+!300;:;0N];k2:@[k;!200;:;99]
> c:{[k;x;y;r;s]{[x;y;i]`cvm(x i;y i)}[x;y]'s@(=k s)r 0}
> P.cl:{[a;b]&/1e-9>{|/{x|-x}x}'(a-b)%1|{x|-x}b}
> r:`gagg(`comom;k2;(x2;w2))
> ((r 0)~?k2;(r 2)~k2?r 0;P.cl[r 1;+c[k2;x2;w2;r;!n]];r[1;3;(r 0)?99])
(1
 1
 1
 0.0)
> s:&m;r:`gagg(`comom;k2;(x2;w2);m)
> ((r 0)~?k2 s;(r 2)~s@(k2 s)?r 0;P.cl[r 1;+c[k2;x2;w2;r;s]])
1 1 1

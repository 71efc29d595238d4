/ gagg_product.k: the generators of the grouped-aggregate product transcripts (qsql_gagg_product*.t):
/ tables of every key and value type, the aggregates as trees and through lambdas, and the
/ comparison of a fast path with the general one
/ key columns of every type from group ids g (z: the rows of id 0 hold the type's null)
P.KT:`bool`short`int`long`real`float`char`sym`date`time`timestamp`minute`second`month`timespan
P.SY:`$'"s",/:$'!4096
P.KF:({x<2};{`short$x-3};{`int$7*x-2};{x*1000000007};{`real$0.25*x};{-1+0.5*x};{(`c$32+!95)x-95*`fdv(x;95)};{P.SY x};{`date$x};{`time$1000*x};{`timestamp$86400000000007*x};{`minute$x};{`second$x};{`month$x};{`timespan$1000000007*x})
P.NT:`long`real`float`char`sym`date`time`timestamp`minute`second`month`timespan
P.key:{[g;y;z]k:(P.KF P.KT?y)g;$[z&y in P.NT;@[k;&0=g;:;*0#k];k]}
/ values of every type: random, with nulls (long, real, float) in group 1 and at random rows
P.VT:`short`int`long`real`float
P.nul:{[v;g]@[v;&(g=1)|0=(#g)?8;:;*0#v]}
P.val:{[y;g]n:#g;$[y=`short;`short$(n?2000)-1000;y=`int;`int$(n?2000000)-1000000;y=`long;P.nul[(n?2000000000000000)-1000000000000000;g];y=`real;P.nul[`real$(n?100.0)-50;g];P.nul[(n?100.0)-50;g]]}
P.WT:`short`int`long`real`float!`float`long`float`int`float
/ a table of n rows over G0 groups (0: one per row): keys k and k2 of type kt, values v, weights w, u for where
P.tb:{[n;G0;kt;z;vt]g:$[G0;n?G0;!n];+`k`k2`v`w`u!(P.key[g;kt;z];P.key[n?3;kt;z];P.val[vt;g];P.val[P.WT vt;g];n?100)}
/ the aggregates (cnti: count i), as trees
P.AG:`sum`count`avg`min`max`first`last`med`dev`var`wavg`wsum`cnti`svar`sdev`cov`scov`cor`rng`spc`lin`cr2
P.GL:P.AG!({sum x};{count x};{avg x};{min x};{max x};{first x};{last x};{med x};{dev x};{var x};{x wavg y};{x wsum y};{count x};{svar x};{sdev x};{cov[x;y]};{scov[x;y]};{cor[x;y]};{(max x)-min y};{sum[x]%count y};{(2*avg x)+sdev y};{{x*x} cor[x;y]})
/ expressions of aggregates: (max w)-min v, sum[v]%count i, (2*avg w)+sdev v, {x*x} cor[w;v]
P.EX:`rng`spc`lin`cr2!((QS.V2 1;(,`max;,`w);(,`min;,`v));(QS.V2 3;(,`sum;,`v);(,`count;,`i));(QS.V2 0;(QS.V2 2;2;(,`avg;,`w));(,`sdev;,`v));({x*x};(,`cor;,`w;,`v)))
P.tr:{[f;gen]h:$[gen;P.GL f;f=`cnti;,`count;,f];$[(~gen)&f in!P.EX;P.EX f;f in`wavg`wsum`cov`scov`cor`rng`lin`cr2;(h;,`w;,`v);f in`cnti`spc;$[gen&f=`spc;(h;,`v;,`i);(h;,`i)];(h;,`v)]}
P.WH:(();,(>;,`u;50);((>;,`u;30);(<;,`u;80)))
/ one query: aggregate f by nk keys (3: an expression of k) in form fm under where wh (multi:
/ select f and med v together; many: f with sum v, avg v and count i); gen: through the lambda
P.B:((,`k)!,,`k;`k`k2!(,`k;,`k2);(,`k)!,({x};,`k))
P.q:{[t;f;nk;fm;wh;gen]b:P.B nk-1;a:P.tr[f;gen];c:P.WH wh;$[fm=`select;?[t;c;b;(,`r)!,a];fm=`multi;?[t;c;b;`r`r2!(a;P.tr[`med;gen])];fm=`many;?[t;c;b;`r`r2`r3`r4!(a;P.tr[`sum;gen];P.tr[`avg;gen];P.tr[`cnti;gen])];fm=`exec;?[t;c;b;a];![t;c;b;(,`r)!,a]]}
P.tq:{[t;f;nk;fm;wh]P.eq[.[P.q;(t;f;nk;fm;wh;0);{(`err;x)}];.[P.q;(t;f;nk;fm;wh;1);{(`err;x)}]]}
/ results that match, floats within P.TOL or (the co-moments, whose terms are products) 1e-12
/ of their size
P.eq:{$[x~y;1;~(@x)~@y;0;`F~@x;P.fe[x;y];(@x)in`m`M;$[P.eq[!x;!y];P.eq[.x;.y];0];(`A~@x)&(#x)=#y;&/P.eq'[x;y];0]}
P.fe:{$[(#x)=#y;&/(x=y)|((^x)&^y)|(P.TOL+1e-12*P.ab'[x]|P.ab'y)>{x|-x}x-y;0]}
P.ab:{sum {x|-x}0.0+x}
/ the labels of the cases C (f;nk;fm;wh) that differ over table t labelled l
P.t1:{[t;l;C].[`P.TOL;();:;1e-12*P.ab[t`v]+P.ab t`w];,/{[t;l;c]$[P.tq[t] . c;();," "/$l,c]}[t;l]'C}
P.run:{[n;T;C],/{[n;C;x]P.t1[P.tb[n] . x;n,x;C]}[n;C]'T}

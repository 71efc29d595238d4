/ qwords_random.k: random quotes and trades (halves as values, so every sum is exact): the
/ as-of and window joins against their other routes: quotes sorted first, float keys coded,
/ the aggregates of the builtin against the same functions applied window by window
rq:{[n]([]s:n?`a`b`c`d;e:n?3;tm:n?50;v:0.5*n?100;z:n?1000;y:@[n?9;(`fdv(n;3))?n;:;0N])}
rt:{[m]([]s:m?`a`b`c`e;e:m?3;tm:m?60;p:m?9)}
fk:{[d;t]@[t;`s;:;d t`s]}
chkaj:{[q;t]fq:fk[`a`b`c`d!1 2 3 4.0;q];ft:fk[`a`b`c`e!1 2 3 5.0;t]
 (aj[`s`e`tm;t;q]~aj[`s`e`tm;t;`s`e`tm xasc q];(aj0[`s`e`tm;ft;fq]`v`tm)~aj0[`s`e`tm;t;q]`v`tm)}
chkwj:{[q;t]fq:fk[`a`b`c`d!1 2 3 4.0;q];ft:fk[`a`b`c`e!1 2 3 5.0;t];w:(-5+t`tm;t`tm)
 a:wj[w;`s`e`tm;t;(q;(sum;`v);(max;`z);(avg;`z))];b:wj[w;`s`e`tm;t;(q;({sum x};`v);({max x};`z);({avg x};`z))]
 c:wj1[w;`s`e`tm;ft;(fq;(first;`v);(last;`z);(min;`y))];d:wj1[w;`s`e`tm;t;(q;({*x};`v);({*|x};`z);({min x};`y))]
 (a~b;(c`v`z`y)~d`v`z`y)}
chk:{[n;m]q:rq n;t:rt m;chkaj[q;t],chkwj[q;t]}

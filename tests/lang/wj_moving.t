-- window joins whose windows move forward along the quotes (the time-ordered trades of each
-- symbol) carry one state from window to window: the same bytes as each window aggregated
-- alone, for windows from a few quotes to many (past the lengths where a moved sum and the
-- queue of a minimum take over), wj and wj1, with NaN, infinities, -0.0, subnormals and nulls,
-- trades in time order and not, over the pool's threads (from 131,072 trades)
> nq:400000
> q:([]sym:(nq?40)+`int$0;time:nq?10000000;px:nq?100.0;sz:nq?1000)
> q:`sym`time xasc q
> q:update px:0n from q where 0=97!i
> q:update px:0w from q where 0=10007!i
> q:update px:-0w from q where 0=20011!i
> q:update px:-0.0 from q where 0=89!i
> q:update px:1e-310 from q where 0=83!i
> q:update sz:0N from q where 0=91!i
> nt:140000
> t:`sym`time xasc ([]sym:(nt?40)+`int$0;time:nt?10000000)
> F:(first;last;min;max;sum;avg;count)
> F4:(min;max;sum;avg)
> A:{[f;c]{(x;y)}[;c]'f}
> Q1:{a:(,(::)),x;a[0]:q;a}
-- each window alone: the trades in a random order, so that no window moves on from the one
-- before it, their rows put back in order
> eq:{[j;d;t]w:{[d;t]((t`time)-d;d+t`time)}[d];a:Q1 A[F4;`px],A[F4;`sz];r:j[w t;`sym`time;t;a];p:<(#t)?1.0;e:j[w t p;`sym`time;t p;a];(`ser 2_.+r)~`ser 2_.+e@<p}
-- windows of about 2, 60 and 400 quotes over the pool's threads; of 20, 600 and 2,000 for
-- fewer trades
> {eq[wj;x;t]}'1000 30000 200000
1 1 1
> {eq[wj1;x;t]}'1000 30000
1 1
> t2:t@{x@<x}10000?nt
> ,/{(eq[wj;x;t2];eq[wj1;x;t2])}'10000 300000 1000000
1 1 1 1 1 1
-- first, last and count come from the bounds alone
> (wj[((t`time)-100000;100000+t`time);`sym`time;t;Q1 A[F;`px]])~wj[((t`time)-100000;100000+t`time);`sym`time;t;Q1 A[({$[#x;*x;0n]};{$[#x;*|x;0n]};{0.0+min x};{0.0+max x};sum;avg;{count x});`px]]
1
-- one symbol's trades at a fixed step: the quote prevailing at each window's start moves too
> u:([]sym:(`int$0)+20000#0;time:`long$(!20000)*50)
> eq[wj;5000;u]
1

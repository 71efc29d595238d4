-- lj and ij on one integer or symbol key column (found by the equi-join positions) give the
-- answers of the row finder: the same rows, column order, types, nulls for unmatched rows in
-- lj, x's own values of shared columns where unmatched, keyed results; over key types (short,
-- int, long, symbol, with repeats and nulls in x), value types, all found / some / none
> lj0:{[x;y]k:!y;i:Q.jfind[k;x];Q.jmerge[x;(.y)i;&i<#k]}
> ij0:{[x;y]k:!y;i:Q.jfind[k;x];w:&i<#k;Q.jcat[x w;(.y)i w]}
> n:1300000;ks:(1+!20;`int$1+!20;1000000000000+!20;`$("k",)'$!20)
> mk:{[kc]v:(#kc)?1000;([k:kc]a:(#kc)?100.0;b:`$("s",)'$(#kc)?5;s:(#kc)#("ab";"c");id5:v)}
> xt:{[kc;n]([]k:n?kc;id5:n?100;c:n?10.0)}
> chk:{[kc;m;n]x:xt[$[m<0;10_kc;kc];n];y:mk[(m|-m)#kc];r:((x lj y)~lj0[x;y];(x ij y)~ij0[x;y]);$[&/r;1;r]}
> cases:,/{[kc]{[kc;m](kc;m)}[kc]'1 5 20 -5}'ks
> &/{chk[x 0;x 1;n]}'cases
1
> &/{chk[x 0;x 1;37]}'cases
1
-- nulls in the probe column stay unmatched (the keys hold none); shared column id5 merged
> x:([]k:1 0N 3 2;id5:10 20 30 40);y:([k:1 2 5]id5:7 8 9;z:`a`b`c)
> x lj y
k  id5 z
--------
1  7   a
0N 20  
3  30  
2  8   b
> x ij y
k id5 z
-------
1 7   a
2 8   b
> (x lj y)~lj0[x;y]
1
-- keyed x keeps its keys; a left table without the key column is 'k
> (`k xkey x) lj y
k | id5 z
--| -----
1 | 7   a
0N| 20  
3 | 30  
2 | 8   b
> ([]j:1 2) lj y
'k
 ([]j:1 2) lj y
           ^

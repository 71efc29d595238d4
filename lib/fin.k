/ fin.k: moving-window words over series (the weighted wsum and wavg live with the other
/ aggregates in korvi.k)

/ moving windows x items wide, the first x-1 of them partial: the builtin mw computes short,
/ int, long and float vectors in one pass; what it declines (other kinds, infinities in float
/ sums) is computed here window by window, nulls left out as mw leaves them out
Q.mwin:{[f;w;y]{[f;w;y;i]lo:0|1+i-w;f y@lo+!1+i-lo}[f;w;y]'!#y}
Q.mw:{[o;f;w;y]r:`mw(o;w;y);$[()~r;Q.mwin[f;w;y];r]}
Q.nn:{$[`A~@x;x;x@&~^x]}
Q.var:{v:Q.nn x;k:#v;m:(+/v)%k;r:((+/v*v)%k)-m*m;$[^r;r;r<0;0.0;r]}
msum:{Q.mw[0;{+/Q.nn x};x;y]}
mavg:{Q.mw[1;{(+/Q.nn x)%+/~^x};x;y]}
mvar:{Q.mw[2;Q.var;x;y]}
mdev:{Q.mw[3;{%Q.var x};x;y]}
mmin:{Q.mw[4;&/;x;y]}
mmax:{Q.mw[5;|/;x;y]}
mcount:{Q.mw[6;{+/~^x};x;y]}

/ the public words of this module
Q.words,:`mavg`mcount`mdev`mmax`mmin`msum`mvar

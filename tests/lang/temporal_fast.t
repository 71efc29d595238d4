-- casts of temporal vectors done on their items give the library's conversions (Q.tcv),
-- nulls and days before the epoch included, below and above the parallel split
> p:(0Np;1999.12.31D23:59:59.999999999;2000.01.01D00:00:00;1970.01.01D00:00:00.000000001),1200000#2024.03.05D10:11:12 1823.01.01D00:00:00.5
> ("d"$p)~Q.tcv["d";"p";p]
1
> (`date$p)~Q.tcv["d";"p";p]
1
> ("n"$p)~Q.tcv["n";"p";p]
1
> ("p"$"n"$p)~p
1
> 4#"d"$p
0N 1999.12.31 2000.01.01 1970.01.01
> d:"d"$p
> ("p"$d)~Q.tcv["p";"d";d]
1
-- `i$ of a 32-bit temporal vector: the items as ints when none is null, nulls as 0N
> @`i$1_d
`I
> (`i$d)~{$[x=0N;0N;x]}'[`i$'d]
1
> `i$2000.01.02 0N 2000.01.03
1 0N 2
-- minimum and maximum over all cores (min leaves the nulls out)
> (min p;max p;min d;max d)
(1823.01.01D00:00:00.500000000
 2024.03.05D10:11:12.000000000
 1823.01.01
 2024.03.05)
> &/d
0Nd
> |/-1_p
2024.03.05D10:11:12.000000000
-- within, xbar and arithmetic with spans keep their answers on the long vectors
> (p within (2000.01.01D00:00:00;2024.03.05D10:11:12))~(~p<2000.01.01D00:00:00)&~p>2024.03.05D10:11:12
1
> 5#0D01:00:00 xbar p
0N 1999.12.31D23:00:00.000000000 2000.01.01D00:00:00.000000000 1970.01.01D00:00:00.000000000 2024.03.05D10:00:00.000000000
> 3#(p+0D00:00:01)-p
0N 0D00:00:01.000000000 0D00:00:01.000000000
> d+2147483000
'limit
 d+2147483000
  ^
> (d-1)~d+-1
1
-- xbar of timestamps and timespans (u times the floored quotient) against y-(v-u*q), with
-- nulls, values at both ends of 64 bits, widths of other units, atoms
> xb0:{[x;y]v:`j$y;y-v-u*`fdv(v;u:`j$x)}
> ys:(p;`mkn@`j$p;`mkp 0N 9223372036854775806 -9223372036854775806 -1 1 7;`mkn 0N -5 5 9223372036854775000;2024.03.05D10:11:12;0D00:00:07)
> ws:(0D01:00:00;00:05;00:00:01;1;7;3600000000000;4611686018427387904;0D00:00:00.000000001)
> &/,/{[ys;w]{[w;y](w xbar y)~xb0[Q.xw[w;y];y]}[w]'ys}[ys]'ws
1
> 2#0D01:00:00 xbar 1_p
1999.12.31D23:00:00.000000000 2000.01.01D00:00:00.000000000
> 0 xbar p
'type
 0 xbar p
   ^
-- xbar of every temporal vector kind in one pass (tbar) against the library's formula on the
-- items, y-(v-u*q), for every width that is no float: nulls, both infinities, the ends of the storage, widths in other units;
-- an item falling to the 32-bit null pattern or below is 'limit in both, a width of no
-- meaning 'type in both
> xe:{[f;w;y].[f;(w;y);{x}]}
> x0:{[w;y]xb0[Q.xw[w;y];y]}
> v32:(0N 2147483647 -1 0 7 8766 86399999,1200000#8766 -5 123456;0N 5 -2147483646 -3;-2147483647 10 0N)
> ys32:,/{(`mkd x;`mkt x;`mku x;`mkv x;`mkm x)}'v32
> ws32:(1;2;7;1000i;2147483647;2147483648;00:05;00:00:01;0D00:00:00.001;0)
> &/,/{[ys;w]{[w;y](xe[xbar;w;y])~xe[x0;w;y]}[w]'ys}[ys32]'ws32
1
> &/,/{[ys;w]{[w;y](xe[xbar;w;y])~xe[x0;w;y]}[w]'ys}[ys]'ws
1
> 7 xbar `mkd -2147483646 -5 0N 9
-5877611.06.24 1999.12.25 0N 2000.01.08
> 2 xbar `mkd 5 -2147483647
'limit
 2 xbar `mkd 5 -2147483647
   ^
> `tbar(00:05;12:07 12:13)
'type
 `tbar(00:05;12:07 12:13)
      ^

-- weighted sums and averages, variances, deviations and medians by key through the grouped
-- kernels against the general path (QS.FP 0) on the same queries: float and integer weights,
-- nulls and NaN (a NaN product takes the general path), a where clause, two keys, groups left
-- without values, and a library word the user tries to redefine
> t:([]s:`b`a`b`c`a`b`d`b;j:3 1 3 2 1 3 4 3;n:2 1 2 4 1 2 3 5;v:1 0N 3 4 5 6 0N 8;w:1.0 2.0 0n 4.0 0n 6.0 0n 0.5;z:1.0 2.0 3.0 4.0 5.0 6.0 7.0 0.25)
> both:{[q]q:qrw q;QS.FP::1;r:. q;QS.FP::0;g:. q;QS.FP::1;$[r~g;r;`differ]}
> both "select a:n wavg z, b:n wsum z, c:z wavg z, e:med z, e2:med v, e3:med w by s from t"
s| a                  b     c                  e   e2  e3
-| -------------------------------------------------------
a| 3.5                7.0   4.142857142857143  3.5 5.0 2.0
b| 1.9318181818181819 21.25 4.4939024390243905 2.0 4.5 1.0
c| 4.0                16.0  4.0                4.0 4.0 4.0
d| 7.0                21.0  7.0                7.0 0n  0n
> both "select c:var z, d:dev z, v2:var v, v3:var w by s from t"
s| c          d                  v2   v3
-| ----------------------------------------------------
a| 2.25       1.5                0.0  0.0
b| 4.94921875 2.2246839663197107 7.25 6.166666666666667
c| 0.0        0.0                0.0  0.0
d| 0.0        0.0                0n   0n
> both "select a:w wavg z, b:z wsum w by s from t"
s| a    b
-| -----------
a| 2.0  4.0
b| 4.95 37.125
c| 4.0  16.0
d| 0n   0.0
> both "select e:med v, c:var z, a:n wavg v by s, j from t where z>1"
s j| e   c    a
---| ------------
a 1| 5.0 2.25 5.0
b 3| 4.5 2.25 4.5
c 2| 4.0 0.0  4.0
d 4| 0n  0.0  0n
> both "select e:med v by s from t where v>100"
s| e
-| -
-- a library word cannot be redefined at the root: the query keeps the library's median
> med:{42};both "select e:med z by s from t"
'assign: med
 med:{42};both "select e:med z by s from t"
 ^
> both "select e:med z by s from t"
s| e
-| ---
a| 3.5
b| 2.0
c| 4.0
d| 7.0
-- weighted averages of integers are floats: no product or sum of weights wraps (a VWAP of
-- integer sizes and prices), by key and on the whole table, on both paths
> q:([]s:`a`a`b`b`c;sz:4000000000 4000000000 3000000000 3000000000 5000000000000000000;px:4000000000 4000000000 3000000000 1000000000 7;pf:4000000000 4000000000 3000000000 1000000000 7.0;sf:4000000000 4000000000 3000000000 3000000000 5000000000000000000.0)
> both "select a:sz wavg px, b:sz wavg pf, c:sf wavg px, d:wavg[sz;px] by s from q"
s| a            b            c            d
-| ---------------------------------------------------
a| 4000000000.0 4000000000.0 4000000000.0 4000000000.0
b| 2000000000.0 2000000000.0 2000000000.0 2000000000.0
c| 7.0          7.0          7.0          7.0
> both "select a:sz wavg px, b:sz wavg pf by s from q where s<`c"
s| a            b
-| -------------------------
a| 4000000000.0 4000000000.0
b| 2000000000.0 2000000000.0
> both "select a:sz wavg px from q where s<`c"
a
-----------------
3142857142.857143
> r:([]s:`x`x`y;sz:5000000000000000000 5000000000000000000 1;px:1 2 3)
> both "select a:sz wavg px, b:sz wavg `float$px by s from r"
s| a   b
-| -------
x| 1.5 1.5
y| 3.0 3.0
-- the minimum and maximum of a group holding only nulls keep the column's temporal type
> tq:([]k:`a`a`b;d:2024.01.01 2024.01.02 0Nd;p:2024.01.01D00:00 0Np 0Np;tm:10:00:00.000 0Nt 0Nt)
> both "select max d, min p, max tm, mn:min d by k from tq"
k| d              p                             tm             mn
-| -------------------------------------------------------------------------
a| 2024.01.02     2024.01.01D00:00:00.000000000 10:00:00.000   2024.01.01
b| -5877611.06.23 2292.04.10D23:47:16.854775807 -596:31:23.647 5881610.07.11
> @'.+0!select max d, min p, max tm by k from tq
`S`D`N`T
-- the median by key as gagg gives it: first rows, NaN and 0N left out, a group without values
> `gagg(`med;1 2 1 1 3 2;1.5 0n 0.5 4.0 0n 2.0)
(1 2 3
 1.5 2.0 0n
 0 1 4)
> `gagg(`med;`x`y`x`x;4 0N 1 2;1010b)
(,`x
 ,2.5
 ,0)
> `gagg(`med;1 1;`a`b)
()

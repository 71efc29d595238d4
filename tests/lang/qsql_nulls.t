-- keys and values with nulls on the engines of many rows, against the general path (QS.FP 0):
-- null long, int and symbol keys (the null's group formed as the general path forms it, first
-- in the key order), null values skipped by sum, avg, min and max, counted by count
> n:100000;g:n?40;nl:{[v;p]@[v;&p;:;*0#v]}
> t:([]j:nl[g-20;0=7!g];i:`int$nl[g;0=5!g];s:nl[`$"s",/:$g;0=3!g];v:nl[n?100;0=11!!n];w:nl[n?100.0;0=13!!n];u:n?100)
> both:{[q]q:qrw q;QS.FP::1;r:. q;QS.FP::0;g:. q;QS.FP::1;$[r~g;1;0]}
> Q:("select s:sum v, a:avg w, c:count v by j from t";"select a:avg v, b:avg w, m:min w, x:max v by j from t";"select s:sum w, a:avg v by i from t";"select c:count i, m:min v, x:max w by s from t";"select s:sum v, a:avg w by j from t where u>50";"select a:avg v, s:sum w, n:min v by i from t where u<30";"select s:sum v by j from t";"select m:max v by i from t where u>20";"select c:count i by j from t")
> both'Q
1 1 1 1 1 1 1 1 1
-- the null key's group and its values, against the rows with the null key
> r:select s:sum v, a:avg w, c:count v by j from t
> *(!r)`j
0N
> (*. r)~`s`a`c!(sum t[`v]@&^t`j;avg t[`w]@&^t`j;+/^t`j)
1
-- every key null, and every value null: one group, its sum 0 and its average 0n
> z:([]k:n#0N;v:n#0N;w:n#0n)
> both'("select s:sum v, a:avg w, c:count v by k from z";"select s:sum w, m:min v by k from z")
1 1
> select s:sum v, a:avg w, c:count v by k from z
k | s a  c
--| -----------
0N| 0 0n 100000
-- the groups of some thousand keys, nulls among them
> h:([]k:nl[n?3000;0=9!!n];v:nl[n?10;0=4!!n];w:n?1.0)
> both'("select s:sum v, a:avg w, m:max v by k from h";"select c:count i, a:avg v by k from h where w>0.5")
1 1

-- ungroup select: the top n of each group flattened, in one pass of gtop; n sublist stops at
-- the group's length, the where leaves the nulls out (a group of nulls only has no row)
> p:([]k:1 1 1 2 3 3 0N 0N 4 5 5 5;v:1 5 3 7 0n 2 0n 0n 4.5 0n 8 0n)
> ungroup select v:2 sublist {x@>x}v by k from p where ~^v
k v
-----
1 5.0
1 3.0
2 7.0
3 2.0
4 4.5
5 8.0
> ungroup select v:2 sublist {x@<x}v by k from p where ~^v
k v
-----
1 1.0
1 3.0
2 7.0
3 2.0
4 4.5
5 8.0
-- without the where the nulls sort lowest: last of a descending group, first of an ascending one
> ungroup select v:2 sublist {x@>x}v by k from p
k  v
------
0N 0n
0N 0n
1  5.0
1  3.0
2  7.0
3  2.0
3  0n
4  4.5
5  8.0
5  0n
> ungroup select v:3 sublist {x@<x}v by k from p where k>1
k v
-----
2 7.0
3 0n
3 2.0
4 4.5
5 0n
5 0n
5 8.0
-- the same over many rows, groups shorter than n and all-null groups among them, by long,
-- symbol and int keys, against the general path
> m:100000;gk:m?20000;b:([]j:nl[gk;0=8!gk];s:`$"s",/:$m?10000;i:`int$m?25000;v:nl[m?1000.0;(0=5!gk)|0=7!!m];q:nl[m?1000;0=6!!m])
> both'("ungroup select v:2 sublist {x@>x}v by j from b where ~^v";"ungroup select v:3 sublist {x@<x}v by s from b where ~^v";"ungroup select q:2 sublist {x@>x}q by i from b where ~^q";"ungroup select v:2 sublist {x@>x}v by j from b")
1 1 1 1
-- the null key's group past 65,536 rows: its first 20 by the grade, beside the others
> b2:([]j:nl[m?30000;0<m?4];v:m?1000.0)
> both'("ungroup select v:20 sublist {x@>x}v by j from b2";"ungroup select v:30 sublist {x@<x}v by j from b2 where v>10")
1 1
> r:ungroup select v:2 sublist {x@>x}v by j from b where ~^v
> (cols r;&/~^r`v;(#r)=+/{2&#x}'=b[`j]@&~^b`v)
(`j`v
 1
 1)
-- n sublist and ungroup on their own
> (2 sublist 1 2 3;5 sublist 1 2 3;-2 sublist 1 2 3;0 sublist 1 2 3)
(1 2
 1 2 3
 2 3
 !0)
> ungroup ([k:1 2]v:(1 2;,3);w:`a`b)
k v w
-----
1 1 a
1 2 a
2 3 b
-- a select that is not the top n of one key is the select ungrouped
> ungroup select v:{x@>x}v by k from p where k within 1 2
k v
-----
1 5.0
1 3.0
1 1.0
2 7.0

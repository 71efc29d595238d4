-- the count of each group's distinct values, #?x by keys: the builtin gdc, (keys; values[;
-- mask]) to (keys; counts; first rows), groups in order of first selected row, values equal as
-- ? takes them (a null is one value among the others, every NaN one, -0.0 equal to 0.0)
> `gdc(1 2 1 3 2 1;10 20 10 30 30 0N)
(1 2 3
 2 2 1
 0 1 3)
> `gdc(`b`a`b`b`a;0n 1.0 -0.0 0.0 0n)
(`b`a
 2 2
 0 1)
> `gdc(1 2 1 3 2 1;10 20 10 30 30 0N;101011b)
(1 2
 2 1
 0 4)
> `gdc(1 2 1 3;`x``x`;0111b)
(2 1 3
 1 1 1
 1 2 3)
> `gdc(1 1 1 2;1011b)
(1 2
 2 1
 0 3)
> `gdc(`int$1 1 2;"aba")
(1 2
 2 1
 0 2)
> `gdc(0#0;0#0)
(!0
 !0
 !0)
> `gdc(1 2;1 2;00b)
(!0
 !0
 !0)
-- declined (()): key or value types it does not take, other counts, a mask of chars or of
-- another count; not a list of two or three: 'type
> {()~`gdc x}'((1.5 2;1 2);("ab";1 2);(1 2;(1;`a));(1 2;1 2 3);(1 2;1 2;"ab");(1 2;1 2;1b))
1 1 1 1 1 1
> `gdc 1 2
'type
 `gdc 1 2
      ^
-- the query layer takes #?x of a column, of a row-by-row expression of columns and a lambda of
-- one argument whose body is that, as plan shows, the same bytes as the general path (QS.FP 0)
> t:([]k:1 2 1 3 2 1 3 1;v:1 2 1 0N 2 0N 0N 5;f:0n 1 -0.0 0.0 2 0n 3 1;s:`a`b`a``b```c)
> plan "select a:#?v, b:{#?x} s, c:count[?v*2], d:#?f by k from t"
column word cols engine reason
------------------------------
a      "#?" ,`v  gdc    
b      "#?" ,`s  gdc    
c      "#?" ,`v  gdc    
d      "#?" ,`f  gdc    
> q:"select a:#?v, b:{#?x} s, c:count[?v*2], d:#?f by k from t"
> g:{[q].[`QS.FP;();:;0];r:. q;.[`QS.FP;();:;1];r}
> {[q](`ser@. q)~`ser g q}'(q;"select #?v by k from t where f>1";"select #?v by k from t where f>9";"exec #?s by k from t";"select #?k by s,v from t")
1 1 1 1 1
> . q
k| a b c d
-| -------
1| 3 3 3 3
2| 1 1 1 2
3| 1 1 1 2
-- a column no engine takes goes the general way, the reason shown
> t[`l]:(1 2;3;4;5;6;7;8;9)
> plan "select #?l by k from t"
column word cols engine  reason
--------------------------------------
l      "#?" ,`l  general gdc l: type A

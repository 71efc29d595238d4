-- faults found by the quality sweep, one case each
-- an atom index into a lazy range reads start+i without materialising billions of items
> r:!4000000000
> (r 3999999999;r 4000000000;r -1;r 0;r"a")
3999999999 0N 0N 0 97
-- the smallest and largest timestamps read back; one nanosecond beyond either is out of range
> 2000.01.01D00:00:00.000000000-9223372036854775807
1707.09.22D00:12:43.145224193
> 1707.09.22D00:12:43.145224193
1707.09.22D00:12:43.145224193
> 2292.04.10D23:47:16.854775807
2292.04.10D23:47:16.854775807
> 1707.09.22D00:12:43.145224192
'limit
 1707.09.22D00:12:43.145224192
 ^
-- a join that would hold 2^32 items or more fails before building either side
> (!3000000000),!3000000000
'limit
 (!3000000000),!3000000000
              ^
-- flipping an empty list whose prototype is a row gives that many empty rows
> ++(();`a)
(()
 ())

-- a lazy range indexed by a vector computes its items without materialising billions of them
> (!4000000000)[3999999999 4000000000 -1 0]
3999999999 0N 0N 0
> ((!5)[!6];(!5)[1 2];(-3+!5)[0 4];(!0)[0 1];(!5)["a"];(!5)[01b])
(0 1 2 3 4 0N
 1 2
 -3 1
 0N 0N
 0N
 0 1)
-- the value of a dotted symbol is the global of that dotted name
> .qa.v:5;
> (. `qa.v;. `.qa.v)
5 5
> . `qa.nosuch
'nosuch
 . `qa.nosuch
 ^
-- a projection whose fixed left argument is the empty symbol keeps the bracket form before 0:
> 0:[`;]
0:[`;]

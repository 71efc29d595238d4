-- Minimum and maximum of long vectors whose values need all 64 bits (over and pairwise)
-- against a sort and a select written without them, at lengths on both sides of the two-lane
-- loop and of the split over the pool; running sums of long and int vectors against the fold.
> e:-9223372036854775807 -4294967296 -4294967295 -2147483649 -2147483648 -1 0 1 2147483647 2147483648 4294967295 4294967296 9223372036854775806 9223372036854775807
> |/e
9223372036854775807
> &/e
-9223372036854775807
> &/e,0N
0N
> x:e,(2000003?0W)-2000003?0W
> y:(14_|x),e
> {(|/x;&/x)~(last x@<x;first x@<x)}'(x;17#x;9#y;y)
1 1 1 1
> b:x>y
> (x|y)~(x*b)+y*~b
1
> (x&y)~(y*b)+x*~b
1
> c:4294967295
> (x|c)~(x*x>c)+c*~x>c
1
> (c&x)~(c*x>c)+x*~x>c
1
> ((17#x)|17#y)~17#x|y
1
> 9223372036854775806 -4294967295 4294967296|9223372036854775807 -4294967296 4294967295
9223372036854775807 -4294967295 4294967296
> 9223372036854775806 -4294967295 4294967296&9223372036854775807 -4294967296 4294967295
9223372036854775806 -4294967296 4294967295
> (+\x)~{x+y}\x
1
> i:"i"$1500000?2000000000
> (+\i)~{x+y}\i
1
> (7+\i)~7{x+y}\i
1

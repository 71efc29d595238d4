-- faults found by the quality sweep, one case each
-- an atom index into a lazy range reads start+i without materialising billions of items
> r:!4000000000
> (r 3999999999;r 4000000000;r -1;r 0;r"a")
3999999999 0N 0N 0 97

-- the grouped engines' thresholds: `agth (::) shows them, `agth 1 lowers them all together (a
-- test setting: tables of a few rows take the engines of many rows and split across threads),
-- `agth 0 restores them; the engines' table shows gmany's fewest rows as they stand
> d:`agth (::)
> !d
`rows`span`hpart`block`split`cost`pblock`pgroup`pfour`wrows`wblock`wslide`wslidex`drows`dpart
> d`rows`span`block`split`wslide`wslidex
65536 262144 4096 32768 48 384
> l:`agth 1
> &/(.l)<=.d
1
> (`agl 1)[`least]@(`agl 1)[`name]?`gmany
8
-- the same values as the general path over rows that now take the engines of many rows
> t:([]k:40#3 1 4 1 5;v:!40;f:0.5*!40)
> r:select s:sum v, m:max f, a:avg f, c:count i by k from t
> QS.FP:0;g:select s:sum v, m:max f, a:avg f, c:count i by k from t;QS.FP:1
> (`ser r)~`ser g
1
> (`agth 0)~d
1
> (`agl 1)[`least]@(`agl 1)[`name]?`gmany
65536
-- any other argument is refused
> `agth 2
'type
 `agth 2
       ^

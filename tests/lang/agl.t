-- the table of aggregates as the library reads it: one row per aggregate, its code its row,
-- the engines that take it and the types each takes there, how partial states combine and
-- how a state finishes
> t:`agl 0
> !+t
`name`code`nargs`types`engines`etypes`comb`fin`res`nulls`negz`empty`ovf
> t[`code]~!#t
1
> t[`name]
`sum`count`min`max`avg`first`last`med`wsum`wavg`var`dev`svar`sdev`cov`scov`cor
> t[`comb]
`sum`sum`min`max`sum`first`last`values`sum`sum`moments`moments`moments`moments`moments`moments`moments
> t[`nargs]@t[`name]?`sum`count`med`wavg`cov
1 1 1 2 2
> t[`fin]
`self`self`self`self`ratio`row`row`med`self`ratio`var`dev`svar`sdev`cov`scov`cor
> (t`name)@&{`ppart in x}'t`engines
`sum`count`min`max`avg`first`last`wsum`wavg`var`dev`svar`sdev
> (t`name)@&{`gmany in x}'t`engines
`sum`count`min`max`avg`first`last`wsum`wavg
> &/(#:'t`engines)=#:'t`etypes
1
> (t`name)@&{`pagg in x}'t`engines
`sum`count`min`max`avg`first`last`wsum`wavg`var`dev`svar`sdev
-- any other argument is refused
> `agl 1
'type
 `agl 1
      ^

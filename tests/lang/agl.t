-- the table of aggregates as the library reads it: one row per aggregate, its code its row,
-- the engines that take it and the types each takes there, how partial states combine and
-- how a state finishes; checked by the properties the engines and the library rely on
> t:`agl 0
> !+t
`name`code`nargs`types`engines`etypes`comb`fin`res`nulls`negz`empty`ovf`e0`wjc
> t[`code]~!#t
1
-- every name a word of the library, once
> (&/{~(::)~QS.gv x}'t`name;(#t)=#?t`name)
1 1
> &/(t`nargs)in 1 2
1
-- each engine named once with its letters, every letter one the row's types hold, in the
-- order * x h i j f
> &/(#:'t`engines)=#:'t`etypes
1
> &/{(#x)=#?x}'t`engines
1
> &/,/{[T;E]{[T;l]&/l in T}[T]'E}'[t`types;t`etypes]
1
> &/{x~"*xhijf"@&"*xhijf"in x}'t`types
1
-- the engines are those of the engines' table, every one taking some aggregate but gtop (the
-- sorted groups) and gdc (the counts of distinct values)
> e:`agl 1
> e[`name]~?e[`name]
1
> &/(,/t`engines)in e`name
1
> (e`name)@&~(e`name)in,/t`engines
`gtop`gdc
-- the engines of one pass over rows take no aggregate that needs each group's values
> &/{[c;E]$[c~`values;~|/E in`gmany`gradix`pagg;1]}'[t`comb;t`engines]
1
-- the partials per partition combine: ppart takes only what the combine of its row names
> &/{[c;E]$[`ppart in E;~|/c=`values`none;1]}'[t`comb;t`engines]
1
-- a ratio finishes as a float, a kept row as the values' type
> &/{[f;r]$[f~`ratio;r="f";f~`row;r="=";1]}'[t`fin;t`res]
1
> &/(t`res)in"nfj="
1
-- the value over no values: each word's over an empty integer column (an int atom where it
-- fits), of one column; of two, the float the engines give an empty group
> one:t[`nargs]=1
> &/{[f;e](`ser e)~`ser f 0#0 1}'[QS.gv'(t`name)@&one;(t`e0)@&one]
1
> (t`e0)@&~one
0.0 0n 0n 0n 0n
> `F~@(t`e0)@&~one
1
-- the builtin wj's codes: 0 to 6, each once, for the words the wj engine takes
> c:t`wjc
> (c@<c)~(((#c)-7)#-1),!7
1
> (t`name)@&c>-1
`sum`count`min`max`avg`first`last
> &/((c>-1)=`wj in/:t`engines)
1
-- two value columns: the rules for a pair with a null
> &/{[n;r]$[n=2;r~"a pair with a null skipped";1]}'[t`nargs;t`nulls]
1
-- the engines' table: the key letters each groups by, the values gtop sorts and those whose
-- distinct values gdc counts, the most items of gtop's lists, the fewest rows of a call in one
-- pass
> !+e
`name`keys`vals`most`least
> &/,/{x in"xhijfbCSDTNHJYE"}'(e`keys),e`vals
1
> (e`name)@&0<#:'e`vals
`gtop`gdc
> &/(e`least)>-1
1
-- any other argument is refused
> `agl 2
'type
 `agl 2
      ^

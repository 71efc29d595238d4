-- like over a symbol vector matches each distinct name once (the rows take its answer through
-- its code), or every row when nearly all names are distinct: the same bytes as like over the
-- names' texts, for packed (short) and pooled names, the empty name, at each size the paths
-- change at (4,096 rows, the pool's 32,768, many distinct)
> N:`a`ab`abc`abcd`b`ba,`$("abcde";"apple";"apricot";"banana";"a[b]";"xyz0123456789abc")
> S:{[n;d;g](n?d),g}
> P:("a*";"?b*";"*a*";"[ab]?*";"[^a]*";"*[0-9]*c";"";"*";"a[[]b]";"??")
> eq:{[s]&/{[s;p](`ser s like p)~`ser ($s) like p}[s]'P}
> eq'(0#`;,`;N;S[3000;N;`];S[5000;N;`];S[100000;N;``a];S[50000;`$"n",/:$!40000;`])
1 1 1 1 1 1 1
> u:`$($!70000),\:"tail"
> eq u
1
> (+/u like "*9tail";+/u like "1*";+/(u,`) like "")
7000 11111 1
> `abc`b like "a*"
1 0
-- a pattern's bad set is a domain error on every path
> .[like;(N;"a[b");{x}]
"domain"
> .[like;(S[5000;N;`];"a[b");{x}]
"domain"

-- reserved names: at the root the builtin o and the library's words (Q.words) cannot be
-- assigned, by any form of assignment; they used to be ignored (o) or replaced (count)
> o:5
'assign: o
 o:5
 ^
> .z.s:5
'assign: o
 .z.s:5
 ^
> count:5
'assign: count
 count:5
 ^
> .count:5
'assign: count
 .count:5
  ^
> count+:1
'assign: count
 count+:1
 ^
> count[0]:1
'assign: count
 count[0]:1
 ^
> (a;sum):1 2
'assign: sum
 (a;sum):1 2
    ^
> f:{wavg::x}
'assign: wavg
 {wavg::x}
  ^
> @[`count;0;:;3]
'assign: count
 @[`count;0;:;3]
  ^
> .[`within;();:;3]
'assign: within
 .[`within;();:;3]
  ^
-- the words keep their meaning, and nothing of a failed statement ran
> (count 1 2 3;sum 1 2;within[2;1 3];a)
'a
 (count 1 2 3;sum 1 2;within[2;1 3];a)
                                    ^
> (count 1 2 3;sum 1 2;within[2;1 3])
3 3 1
-- locals, other namespaces, the .z callbacks and the library's hooks and helpers can be set
> {[y]count:y;count}5
5
> {o:2;o}[]
2
> \d .u
> count:7
> o:8
> \d .
> (.u.count;.u.o)
7 8
> .z.ts:{x}
> .z.pc:{x}
> qew:qew
> Q.pad:Q.pad
> x:4
> x
4

-- keying every column: a keyed table whose value table has no columns, its rows those of its keys
> t:([]s:`a`b`c;v:1 2 3)
> k:`s`v xkey t
> k
s v|
---|
a 1|
b 2|
c 3|
> 2!t
s v|
---|
a 1|
b 2|
c 3|
> ([s:`a`b`c;v:1 2 3])
s v|
---|
a 1|
b 2|
c 3|
> 1!([]s:`x`y)
s|
-|
x|
y|
> `k k
"(+`s`v!(`a`b`c;1 2 3))!+(0#`)!()"
> (2!t)~k
1
> k~([s:`a`b`c;v:1 2 3])
1
> k~(+`s`v!t`s`v)!+(0#`)!()
1
> #k
3
> `k@!k
"+`s`v!(`a`b`c;1 2 3)"
> `k@. k
"+(0#`)!()"
> cols k
`s`v
-- no value columns pair with any row count only under a key table
> `a`b`c!+(0#`)!()
'length
 `a`b`c!+(0#`)!()
       ^
> (+(,`s)!,`a`b)!+(,`v)!,1 2 3
'length
 (+(,`s)!,`a`b)!+(,`v)!,1 2 3
               ^
> ([s:`a`b] v:1 2 3)
'length
 ([s:`a`b] v:1 2 3)
 ^
-- unkeyed, and keyed again on other columns
> (0!k)~t
1
> `s xkey k
s| v
-| -
a| 1
b| 2
c| 3
> `v`s xkey k
v s|
---|
1 a|
2 b|
3 c|
> 1!k
s| v
-| -
a| 1
b| 2
c| 3
-- the tabular form: the keys and the separator, cut after Q.R rows
> Q.R:2
> k
s v|
---|
a 1|
b 2|
..|
> Q.R:100
-- a key's row holds no values; a missing key gives the same
> #k[(`a;1)]
0
> `k@!k[(`a;1)]
"0#`"
> #k[(`z;9)]
0
-- row operations keep every key
> 2#k
s v|
---|
a 1|
b 2|
> 1_k
s v|
---|
b 2|
c 3|
> |k
s v|
---|
c 3|
b 2|
a 1|
> `k@0#k
"(+`s`v!(0#`;!0))!+(0#`)!()"
> <k
s v
---
a 1
b 2
c 3
> >k
s v
---
a 1
b 2
c 3
> `srt k
s v|
---|
a 1|
b 2|
c 3|
> -3!#'k
"(+`s`v!(`a`b`c;1 2 3))!0 0 0"
-- join by key, insert of new keys, amend by key
> k,([s:`d`a;v:4 1])
s v|
---|
a 1|
b 2|
c 3|
d 4|
> k,1!t
'domain
 k,1!t
  ^
> `k insert (`d;4)
,3
> `k insert ([]s:`e`f;v:5 6)
4 5
> `k insert (`a;1)
'insert
 `k insert (`a;1)
    ^
> #k
6
> @[k;(`g;7);:;()]
s v|
---|
a 1|
b 2|
c 3|
d 4|
e 5|
f 6|
g 7|
> @[k;(`g;7);:;1]
'length
 @[k;(`g;7);:;1]
  ^
> k[([]s:`p`q;v:8 9)]:(();())
> -3!k
"(+`s`v!(`a`b`c`d`e`f`p`q;1 2 3 4 5 6 8 9))!+(0#`)!()"
-- queries
> k:2!t
> update w:v*2 from k where v>1
s v| w
---| --
a 1| 0N
b 2| 4
c 3| 6
> delete from k where v=2
s v|
---|
a 1|
c 3|
> 0!select from k where v>1
s v
---
b 2
c 3
> exec v from k
1 2 3
-- serialised and written as JSON
> (-9!-8!k)~k
1
> (`des@`ser k)~k
1
> (-9!-8!0#k)~0#k
1
> `j k
"[{\"s\":\"a\",\"v\":1},{\"s\":\"b\",\"v\":2},{\"s\":\"c\",\"v\":3}]"

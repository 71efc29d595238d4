-- tmpdir
-- qvalue: what peers, handle 0 and a replayed log evaluate. A list is a call: a symbol or
-- text first names the function, the global of that name (a dotted one in its namespace),
-- else the named builtin; text is source, rewritten as a console line is
> add:{x+y}
> twice:{2*x}
> ns.sub:{x-y}
> (qvalue (`add;1;2);qvalue ("add";1;2);qvalue (`twice;5);qvalue ("twice";5))
3 3 10 10
> (qvalue (`ns.sub;5;1);qvalue ("ns.sub";5;1);qvalue ({x*y};3;4);qvalue (+;1;2))
4 4 12 3
> qvalue `add`a
{x+y}[`a;]
> (qvalue (`lk;"abc";"a*");qvalue (`hex;"AB"))
(1
 "4142")
> k:7
> (qvalue `k;qvalue "k*2";qvalue "k")
7 14 7
> e:{.[qvalue;,x;{x}]}
> e "nosuch+1"
"nosuch"
-- a call of a name that is no global and no builtin fails with the name, whatever its
-- length; builtins keep their own errors, and the empty name has none to give
> (e (`zz;1);e ("zz";1);e (`abcd;1);e (`z;1 2);e (`zzzzz;1);e ("zzzzz";1))
("zz"
 "zz"
 "abcd"
 ,"z"
 "zzzzz"
 "zzzzz")
> (e (`rcol;"nosuch");e (`hex;`a);e (`;1))
("io: no such file or directory"
 "type"
 "domain")
> 0 (`upd;`t;1)
'upd
 0 (`upd;`t;1)
   ^
> .[0;,(`upd;`t;1);{x}]
"upd"
-- handle 0 takes the same calls
> (0 (`add;1;2);0 ("ns.sub";5;1))
3 4
-- a text holding a query is rewritten first
> t:([]s:`a`b`a;v:1 2 3)
> qvalue "select sum v by s from t"
s| v
-| -
a| 4
b| 2
> qvalue "r:exec v from t where s=`a;r*10"
10 30
> e "select from t where nosuchcol>1"
"nosuchcol"

-- a log of symbol-headed records replayed: each record calls the function it names
> upd:{[t;x]t insert x}
> `qlog@`:upd.log
> h:`qho@`:upd.log
> h ((`upd;`t;(`c;4));("upd";`t;(`d;5));(`ns.sub;9;1))
> `qhc@h
> -11!`:upd.log
3
> t
s v
---
a 1
b 2
a 3
c 4
d 5
> -11!(-2;`:upd.log)
3

-- \t and \ts compile the text after them as a console line is rewritten
> \t:0 select sum v by s from t
0
> \ts:0 exec v from t where s=`a
0
> 0<=. "\\t:2 select sum v by s from t"
1
> . "\\t t:update v:v*10 from t where s=`a";t
s v
----
a 10
b 2
a 30
c 4
d 5
-- a query of any length (one on one line is often 400-900 bytes), its errors at the text
> 0<=. "\\t:2 select n:count i,sv:sum v,av:avg v by s from t where v>0,v>-1,v>-2,v>-3,v>-4,v>-5,v>-6,v>-7,v>-8,v>-9,v>-10,v>-11,v>-12,v>-13,v>-14,v>-15,v>-16,v>-17,v>-18,v>-19,v>-20,v>-21,v>-22,v>-23,v>-24,v>-25,v>-26,v>-27,v>-28,v>-29,v>-30,v>-31,v>-32,v>-33,v>-34,v>-35,v>-36,v>-37,v>-38,v>-39,v>-40,v>-41,v>-42,v>-43,v>-44,v>-45,v>-46,v>-47,v>-48,v>-49"
1
> \ts select n:count i by s from t where v>0,v>-1,v>-2,v>-3,v>-4,v>-5,v>-6,v>-7,v>-8,v>-9,v>-10,v>-11,v>-12,v>-13,v>-14,v>-15,v>-16,v>-17,v>-18,v>-19,v>-20,v>-21,v>-22,v>-23,v>-24,v>-25,v>-26,v>-27,v>-28,v>-29,v>-30,v>-31,v>-32,v>-33,v>-34,v>-35,v>-36,v>-37,v>-38,v>-39,v>-40,v>-41,v>-42,v>-43,v>-44,v>-45,v>-46,v>-47,v>-48,v>-49,zz>1
'zz
  t has no column zz; its columns, the closest first: s, v
 ..9,v>-40,v>-41,v>-42,v>-43,v>-44,v>-45,v>-46,v>-47,v>-48,v>-49,zz>1
                                                                 ^
> \t:1 select from nosuch
'nosuch
 select from nosuch
             ^
> \t select from t where zz>1
'zz
  t has no column zz; its columns, the closest first: s, v
 select from t where zz>1
                     ^
> \t:2 update w:v+zz from t
'zz
  t has no column zz; its columns, the closest first: s, v
 update w:v+zz from t
            ^

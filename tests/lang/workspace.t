-- \v and \f list what the session defined: the globals and functions the standard library set
-- at start-up stay out of both until they are assigned again
> \v
(empty workspace)
> \f
> t:([]s:`a`b;v:1 2)
> f:{x+1}
> select sum v by s from t
s| v
-| -
a| 1
b| 2
> \v
+------+-------+----------------+--------+
| Name | Type  | Shape / Length | Memory |
+------+-------+----------------+--------+
| t    | Table | 2 x 2          | 640 B  |
+------+-------+----------------+--------+
> \f
f:{x+1}
-- a word of the library cannot be assigned at the root; a hook of its own can, and then shows
> count:{x}
'assign: count
 count:{x}
 ^
> qfupd:{x}
> \f
qfupd:{x}
f:{x+1}
> ns.a:1
> .z.pg:{x}
> \v
+------+----------+----------------+--------+
| Name | Type     | Shape / Length | Memory |
+------+----------+----------------+--------+
| t    | Table    | 2 x 2          | 640 B  |
| ns.a | Int Atom | atom           | 8 B    |
+------+----------+----------------+--------+
> \f
qfupd:{x}
z.pg:{x}
f:{x+1}

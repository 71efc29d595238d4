-- \ast: the parse tree of an expression drawn as a tree; its output to a pipe has no colour
-- env KORVI_HOME=

-- an integer sum is one Binary Op with its operands as children
> \ast 1+2
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1+2                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Binary Op : + (Add)
    ├── Scalar : 1 (Int64)
    └── Scalar : 2 (Int64)

-- a derived verb applied: the verb's glyph then the adverb's, both named
> \ast +/1 2 3
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: +/1 2 3                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : +/ (Add Over/Reduce)
    └── Vector : 1 2 3 (Byte Vector[3])
> \ast ,/:[x;y]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ,/:[x;y]                                                │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply
    ├── Apply : Apply
    │   ├── Adverb : /: (Each-Right)
    │   └── Verb : , (Concat)
    ├── Var : x (Variable)
    └── Var : y (Variable)
> \ast f'x
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: f'x                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : ?' (Verb Each)
    └── Var : x (Variable)

-- statements separated by ; are the children of Root
> \ast a:1;b:a*2
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: a:1;b:a*2                                               │
└───────────────────────────────────────────────────────────────┘
Root
├── Binary Op : : (Right)
│   ├── Var : a (Variable)
│   └── Scalar : 1 (Int64)
└── Binary Op : : (Right)
    ├── Var : b (Variable)
    └── Binary Op : * (Multiply)
        ├── Var : a (Variable)
        └── Scalar : 2 (Int64)

-- projections: a dyadic verb missing an argument, a call with an omitted argument (Blank)
> \ast 1+
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1+                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Projection : + (Add · curried projection)
    ├── Scalar : 1 (Int64)
    └── Blank : · (curried / omitted argument)
> \ast f[1;;3]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: f[1;;3]                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Projection : Projection (partial application — some arguments curried away)
    ├── Var : f (Variable)
    ├── Scalar : 1 (Int64)
    ├── Blank : · (curried / omitted argument)
    └── Scalar : 3 (Int64)

-- trains: two or three verbs in a list literal; other list literals
> \ast (+;-)
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: (+;-)                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Hook : Hook (f g) — tacit 2-train, unary
    ├── Verb : + (Add)
    └── Verb : - (Subtract)
> \ast (*;+;%)
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: (*;+;%)                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Fork : Fork (f g h) — tacit 3-train, binary
    ├── Verb : * (Multiply)
    ├── Verb : + (Add)
    └── Verb : % (Divide)
> \ast (1;`a;"b")
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: (1;`a;"b")                                              │
└───────────────────────────────────────────────────────────────┘
Root
└── List : (...) (List Literal)
    ├── Scalar : 1 (Int64)
    ├── Scalar : `a (Symbol)
    └── Scalar : "b" (Char)
> \ast ()
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ()                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : () (Empty List)

-- a lambda shows its source text; a long one is cut at 92 bytes
> \ast {x+y*2}
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: {x+y*2}                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Lambda : {x+y*2} (Lambda)
> \ast {[a;b]a+b+aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: {[a;b]a+b+aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…│
└───────────────────────────────────────────────────────────────┘
Root
└── Lambda : {[a;b]a+b+aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... (Lambda)

-- symbol vectors, names of several parts, monadic verbs
> \ast `a`b`c
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: `a`b`c                                                  │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : `a `b `c (Symbol Vector[3])
> \ast `a`b`c`d`e`f`g`h`i`j
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: `a`b`c`d`e`f`g`h`i`j                                    │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : `a `b `c `d `e `f `g `h ... (Symbol Vector[10])
> \ast .ns.sub
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: .ns.sub                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : . (Value/Eval)
    └── Var : ns.sub (Variable)
> \ast a.b.c
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: a.b.c                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Var : a.b.c (Variable)
> \ast -x
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: -x                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : - (Negate)
    └── Var : x (Variable)

-- as-of and window joins carry a badge
> \ast aj[`sym`time;t;q]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: aj[`sym`time;t;q]                                       │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply [ As-Of Time-Series Join ]
    ├── Var : aj (Variable)
    ├── Vector : `sym `time (Symbol Vector[2])
    ├── Var : t (Variable)
    └── Var : q (Variable)
> \ast aj0[`sym`time;t;q]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: aj0[`sym`time;t;q]                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply [ As-Of Time-Series Join ]
    ├── Var : aj0 (Variable)
    ├── Vector : `sym `time (Symbol Vector[2])
    ├── Var : t (Variable)
    └── Var : q (Variable)
> \ast wj[w;`sym`time;t;q;a]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: wj[w;`sym`time;t;q;a]                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply [ Window Join ]
    ├── Var : wj (Variable)
    ├── Var : w (Variable)
    ├── Vector : `sym `time (Symbol Vector[2])
    ├── Var : t (Variable)
    ├── Var : q (Variable)
    └── Var : a (Variable)
> \ast `aj[`sym`time;t;q]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: `aj[`sym`time;t;q]                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply [ As-Of Time-Series Join ]
    ├── Scalar : `aj (Symbol)
    ├── Vector : `sym `time (Symbol Vector[2])
    ├── Var : t (Variable)
    └── Var : q (Variable)

-- a text query is split into its Columns, By, From and Where clauses
> \ast sel"select px,qty by sym from t where px>1"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: sel"select px,qty by sym from t where px>1"             │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select query)
    ├── Vector : Columns: px,qty (projection list)
    ├── Clause : By: sym (group-by clause)
    ├── Var : From: t (source table)
    └── Clause : Where: px>1 (row filter predicate)
> \ast upd"update px:px*2 from t"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: upd"update px:px*2 from t"                              │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Update : update (qSQL update query)
    ├── Vector : Columns: px:px*2 (column assignments)
    └── Var : From: t (source table)
> \ast exq"exec px from t"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: exq"exec px from t"                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Exec : exec (qSQL exec query)
    ├── Vector : Columns: px (result expression)
    └── Var : From: t (source table)
> \ast del"delete px from t where qty<0"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: del"delete px from t where qty<0"                       │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Delete : delete (qSQL delete query)
    ├── Vector : Columns: px (columns to drop)
    ├── Var : From: t (source table)
    └── Clause : Where: qty<0 (row filter predicate)
> \ast sel"select by sym from t"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: sel"select by sym from t"                               │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select query)
    ├── Clause : By: sym (group-by clause)
    └── Var : From: t (source table)
> \ast sel"select from t"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: sel"select from t"                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select query)
    └── Var : From: t (source table)

-- the q-sql rewriter qrw, when defined, rewrites the text before it is parsed; the header shows
-- the text as typed (console lines pass through qrw too, so the stand-in keeps other text)
> qrw:{$["select"~6#x;"sel",`k x;x]}
> \ast select px by sym from t where px>1
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: select px by sym from t where px>1                      │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select query)
    ├── Vector : Columns: px (projection list)
    ├── Clause : By: sym (group-by clause)
    ├── Var : From: t (source table)
    └── Clause : Where: px>1 (row filter predicate)
> qrw:{x}
> \ast select px from t
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: select px from t                                        │
└───────────────────────────────────────────────────────────────┘
Root
└── Apply : Apply
    ├── Var : select (Variable)
    └── Apply : Apply
        ├── Var : px (Variable)
        └── Apply : Apply
            ├── Var : from (Variable)
            └── Var : t (Variable)

-- functional q-sql: the named forms, and the ?[t;c;b;a] and ![t;c;b;a] that the rewriter writes
-- (exec when b is the empty list, delete unless a is a dict)
> \ast ?[t;();0b;()]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ?[t;();0b;()]                                           │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select — functional form)
    ├── Var : t (Variable)
    ├── Vector : () (Empty List)
    ├── Scalar : 0 (Int64)
    └── Vector : () (Empty List)
> \ast ?[t;();();,`px]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ?[t;();();,`px]                                         │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Exec : exec (qSQL exec — functional form)
    ├── Var : t (Variable)
    ├── Vector : () (Empty List)
    ├── Vector : () (Empty List)
    └── Verb : , (Enlist)
        └── Scalar : `px (Symbol)
> \ast ![t;,(>;,`px;1);0b;(,`px)!,(*;2;,`px)]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ![t;,(>;,`px;1);0b;(,`px)!,(*;2;,`px)]                  │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Update : update (qSQL update — functional form)
    ├── Var : t (Variable)
    ├── Verb : , (Enlist)
    │   └── List : (...) (List Literal)
    │       ├── Verb : > (Greater Than)
    │       ├── Verb : , (Enlist)
    │       │   └── Scalar : `px (Symbol)
    │       └── Scalar : 1 (Int64)
    ├── Scalar : 0 (Int64)
    └── Binary Op : ! (Dict/Mod)
        ├── Verb : , (Enlist)
        │   └── Scalar : `px (Symbol)
        └── Verb : , (Enlist)
            └── List : (...) (List Literal)
                ├── Verb : * (Multiply)
                ├── Scalar : 2 (Int64)
                └── Verb : , (Enlist)
                    └── Scalar : `px (Symbol)
> \ast ![t;();0b;,`px]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: ![t;();0b;,`px]                                         │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Delete : delete (qSQL delete — functional form)
    ├── Var : t (Variable)
    ├── Vector : () (Empty List)
    ├── Scalar : 0 (Int64)
    └── Verb : , (Enlist)
        └── Scalar : `px (Symbol)
> \ast sel[t;();0b;()]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: sel[t;();0b;()]                                         │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Select : select (qSQL select — functional form)
    ├── Var : t (Variable)
    ├── Vector : () (Empty List)
    ├── Scalar : 0 (Int64)
    └── Vector : () (Empty List)
> \ast upd[t;enlist(>;`px;1);0b;`px!enlist(*;`px;2)]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: upd[t;enlist(>;`px;1);0b;`px!enlist(*;`px;2)]           │
└───────────────────────────────────────────────────────────────┘
Root
└── qSQL Update : update (qSQL update — functional form)
    ├── Var : t (Variable)
    ├── Apply : Apply
    │   ├── Var : enlist (Variable)
    │   └── List : (...) (List Literal)
    │       ├── Verb : > (Greater Than)
    │       ├── Scalar : `px (Symbol)
    │       └── Scalar : 1 (Int64)
    ├── Scalar : 0 (Int64)
    └── Binary Op : ! (Dict/Mod)
        ├── Scalar : `px (Symbol)
        └── Apply : Apply
            ├── Var : enlist (Variable)
            └── List : (...) (List Literal)
                ├── Verb : * (Multiply)
                ├── Scalar : `px (Symbol)
                └── Scalar : 2 (Int64)
> \ast qwhere[t;c]
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: qwhere[t;c]                                             │
└───────────────────────────────────────────────────────────────┘
Root
└── Clause : where (qSQL where — functional form)
    ├── Var : t (Variable)
    └── Var : c (Variable)

-- literals of every type
> \ast 42
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 42                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 42 (Int64)
> \ast 5000000000
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 5000000000                                              │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 5000000000 (Int64)
> \ast 2.0
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 2.0                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 2.0 (Float64)
> \ast 1.5
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1.5                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 1.5 (Float64)
> \ast 1e100
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1e100                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 1e+100 (Float64)
> \ast 0n
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 0n                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 0n (Float64)
> \ast 0w
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 0w                                                      │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 0w (Float64)
> \ast -0w
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: -0w                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : -0w (Float64)
> \ast 1 2.5 0n 0w -0w
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1 2.5 0n 0w -0w                                         │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1.0 2.5 0n 0w -0w (Float Vector[5])
> \ast 101B
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 101B                                                    │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1 0 1 (Boolean Vector[3])
> \ast 1 2 3
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1 2 3                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1 2 3 (Byte Vector[3])
> \ast 1 300
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1 300                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1 300 (Short Vector[2])
> \ast 1 70000
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1 70000                                                 │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1 70000 (Int Vector[2])
> \ast 1 5000000000
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1 5000000000                                            │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : 1 5000000000 (Long Vector[2])
> \ast "x"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "x"                                                     │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : "x" (Char)
> \ast "abc"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "abc"                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "abc" (String[3])
> \ast `sym
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: `sym                                                    │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : `sym (Symbol)
> \ast 2024.01.02
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 2024.01.02                                              │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 8767 (Date, raw days)
> \ast 12:30:00.000
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 12:30:00.000                                            │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 45000000 (Time, raw ms)
> \ast 2000.01.01D00:00:00.000000001
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 2000.01.01D00:00:00.000000001                           │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 1 (Timestamp, raw ns)
> \ast 12:30
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 12:30                                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 750 (Minute, raw minutes)
> \ast 12:30:15
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 12:30:15                                                │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 45015 (Second, raw seconds)
> \ast 2024.03m
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 2024.03m                                                │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 290 (Month, raw months)
> \ast 1D00:00:01
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 1D00:00:01                                              │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : 86401000000000 (Timespan, raw ns)
> \ast 2024.01.01 2024.01.02
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: 2024.01.01 2024.01.02                                   │
└───────────────────────────────────────────────────────────────┘
Root
└── Scalar : atom (tag=11)
> \ast +
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: +                                                       │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : + (Add)

-- control bytes in texts are shown as escapes
> \ast "a\tb\nc\0"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "a\tb\nc\0"                                             │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "a\tb\nc\0" (String[6])
> \ast "\033[2J"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "\033[2J"                                               │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "\033[2J" (String[6])
> \ast "say \"hi\""
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "say \"hi\""                                            │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "say \"hi\"" (String[8])

-- a header of more than 56 characters shows 55 and an ellipsis (characters, not bytes)
> \ast abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd│
└───────────────────────────────────────────────────────────────┘
Root
└── Var : abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd (Variable)
> \ast abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcde
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabc…│
└───────────────────────────────────────────────────────────────┘
Root
└── Var : abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcde (Variable)
> \ast "ééééééééééééééééééééééééééééééééééééééééééééééééééééé"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "ééééééééééééééééééééééééééééééééééééééééééééééééééééé" │
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "ééééééééééééééééééééééééééééééééééééééééééééé..." (String[106])
> \ast "ééééééééééééééééééééééééééééééééééééééééééééééééééééééé"
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: "éééééééééééééééééééééééééééééééééééééééééééééééééééééé…│
└───────────────────────────────────────────────────────────────┘
Root
└── Vector : "ééééééééééééééééééééééééééééééééééééééééééééé..." (String[110])

-- a tree deeper than 64 levels is cut
> \ast - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - x
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr: - - - - - - - - - - - - - - - - - - - - - - - - - - - -…│
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : - (Negate)
    └── Verb : - (Negate)
        └── Verb : - (Negate)
            └── Verb : - (Negate)
                └── Verb : - (Negate)
                    └── Verb : - (Negate)
                        └── Verb : - (Negate)
                            └── Verb : - (Negate)
                                └── Verb : - (Negate)
                                    └── Verb : - (Negate)
                                        └── Verb : - (Negate)
                                            └── Verb : - (Negate)
                                                └── Verb : - (Negate)
                                                    └── Verb : - (Negate)
                                                        └── Verb : - (Negate)
                                                            └── Verb : - (Negate)
                                                                └── Verb : - (Negate)
                                                                    └── Verb : - (Negate)
                                                                        └── Verb : - (Negate)
                                                                            └── Verb : - (Negate)
                                                                                └── Verb : - (Negate)
                                                                                    └── Verb : - (Negate)
                                                                                        └── Verb : - (Negate)
                                                                                            └── Verb : - (Negate)
                                                                                                └── Verb : - (Negate)
                                                                                                    └── Verb : - (Negate)
                                                                                                        └── Verb : - (Negate)
                                                                                                            └── Verb : - (Negate)
                                                                                                                └── Verb : - (Negate)
                                                                                                                    └── Verb : - (Negate)
                                                                                                                        └── Verb : - (Negate)
                                                                                                                            └── Verb : - (Negate)
                                                                                                                                └── Verb : - (Negate)
                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                                                                                └── Verb : - (Negate)
                                                                                                                                                                                                                                                    └── Verb : - (Negate)
                                                                                                                                                                                                                                                        └── Verb : - (Negate)
                                                                                                                                                                                                                                                            └── Verb : - (Negate)
                                                                                                                                                                                                                                                            ... (truncated: too deep)

-- a parse error prints one line
> \ast (1
\ast: parse error
> \ast f[
\ast: parse error
> \ast
┌── AST Visualization ──────────────────────────────────────────┐
│ Expr:                                                         │
└───────────────────────────────────────────────────────────────┘
Root
└── Verb : : (Identity)

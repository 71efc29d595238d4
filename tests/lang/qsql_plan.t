-- tmpdir
-- plan shows a query's route without running it: each aggregate's result column, word, the
-- columns it reads, the engine that takes it or general, and the reason it goes the general way
> t:([]k:1 2 1 3;j:`a`b`a`b;v:1 2 3 4;w:1.5 2 3 4.0;c:"abcd")
> plan "select s:sum v, a:avg w, c:count v, m:{x 1} w by k from t"
column word    cols engine  reason
------------------------------------
s      sum     ,`v  gmany   
a      avg     ,`w  gmany   
c      count   ,`v  gmany   
m      "{x 1}" ,`w  general a lambda
-- an expression of aggregates is a row per aggregate; first of chars and the sorted groups
-- take their engines, max of chars goes the general way alone
> plan "select r:sum[v]%count i, f:first c, n:max c, q:2#{x@>x} v by k from t where v>1"
column word       cols engine  reason
--------------------------------------------
r      sum        ,`v  gagg    
r      count      ,`i  gagg    
f      first      ,`c  gagg    
n      max        ,`c  general max c: type C
q      "2#{x@>x}" ,`v  gtop    
-- several keys: folded by gkag when it takes every aggregate, else one key's engines over
-- the tuples' codes
> plan "select s:sum v, n:min w by k,j from t"
column word cols engine reason
------------------------------
s      sum  ,`v  gkag   
n      min  ,`w  gkag   
> plan "select s:sum v, f:first c by k,j from t"
column word  cols engine reason
-------------------------------
s      sum   ,`v  gkag   
f      first ,`c  gkag   
-- a key no engine groups by, no by, a word defined again, the switch of the engines
> plan "select s:sum v by c from t"
column word cols engine  reason
--------------------------------------
s      sum  ,`v  general key c: type C
> plan "select s:sum v from t"
column word cols engine  reason
------------------------------------------------------
s      sum  ,`v  general no by: over the columns whole
> plan "exec sum v by k from t"
column word cols engine reason
------------------------------
x      sum  ,`v  gagg   
> (plan "select s:sum v by k from t")`engine
,`gagg
> QS.FP:0
> plan "select s:sum v by k from t"
column word cols engine  reason
--------------------------------
s      sum  ,`v  general QS.FP 0
> QS.FP:1
-- the route it shows is the one that runs: the select with the lambda gives the general path's
-- value
> (select s:sum v, m:{x 1} w by k from t)~{QS.FP::0;r:select s:sum v, m:{x 1} w by k from t;QS.FP::1;r}[]
1
-- a group's values sorted of a type gtop does not sort, or longer than its lists, are shown
-- the general way and run it; an exec's column keeps the query's name
> T.t:([]j:1 1 2 2;s:`a`b`c`d;c:"abcd";v:4 3 2 1)
> plan "select t0:2#{x@>x} s, t1:{x@<x} c, t2:100000#{x@>x} v, t3:2#{x@>x} v by j from T.t"
column word            cols engine  reason
---------------------------------------------------------------
t0     "2#{x@>x}"      ,`s  general gtop: type S
t1     "{x@<x}"        ,`c  general gtop: type C
t2     "100000#{x@>x}" ,`v  general gtop: more than 65536 items
t3     "2#{x@>x}"      ,`v  gtop    
> select t0:2#{x@>x} s, t1:{x@<x} c, t2:100000#{x@>x} v, t3:2#{x@>x} v by j from T.t;QS.TKN
`general`general`general`gtop
> (plan "exec m:sum v by j from T.t")`column
,`m
> (plan "exec sum v by j from T.t")`column
,`x
-- an update: by one key column the aggregates gagg spreads over their groups, the rest the
-- general way; without by over the columns whole
> plan "update v:1 from t"
column word cols engine  reason
------------------------------------------------------
v      "1"  0#`  general no by: over the columns whole
> (plan "update s:sum v, m:{x 1} w by k from t")`engine
`gagg`general
> update s:sum v, m:{x 1} w by k from t;QS.TKN
`gagg`general
-- not a query
> plan 1
'type
 plan 1
      ^
-- a partitioned table: the dense way, per partition and joined, and the partitions read
> SY:`a`b`c
> wt:{[d;p]f:d,"/",p,"/t/";`wcq ((f,".d";`s`v`w;-1;0);(f,"s";0 1 2 0;#SY;0);(f,"v";1 2 3 4;-1;0);(f,"w";1.5 2 3 4.0;-1;0))}
> wt["db"]'("2021.01.01";"2021.01.02";"2021.01.03");`wcq (,("db/sym";SY;-1;0));
> \l db
> plan "select n:sum v, x:max w by s from t where date>2021.01.01"
column word cols engine reason parts
----------------------------------------------------
n      sum  ,`v  pagg          2021.01.02 2021.01.03
x      max  ,`w  pagg          2021.01.02 2021.01.03
> plan "select n:sum v, m:{x 1} w by v from t"
column word    cols engine  reason                                                                                                             parts
-------------------------------------------------------------------------------------------------------------------------------------------------------------------------------
n      sum     ,`v  general by neither an enumerated column nor the partition column; by other columns over few rows (Q.PGN): joined is faster 2021.01.01 2021.01.02 2021.01.03
m      "{x 1}" ,`w  general by neither an enumerated column nor the partition column; by other columns over few rows (Q.PGN): joined is faster 2021.01.01 2021.01.02 2021.01.03
> plan "select n:sum v, m:{x 1} w by date from t where v>1"
column word    cols engine  reason                                                                parts
----------------------------------------------------------------------------------------------------------------------------------
n      sum     ,`v  ppart   a condition not on the partition column                               2021.01.01 2021.01.02 2021.01.03
m      "{x 1}" ,`w  general a condition not on the partition column; not an aggregate of a column 2021.01.01 2021.01.02 2021.01.03
> (select n:sum v, m:{x 1} w by date from t where v>1)~select n:sum v, m:{x 1} w by date from 0!t where v>1
1
-- float sums over few rows join the partitions (combining their exact sums costs more); past
-- Q.PGN rows they run per partition
> (plan "select n:sum v, a:avg w by date from t where v>1")`reason
("a condition not on the partition column; float sums over few rows (Q.PGN): joined is faster than combining the partitions' exact sums"
 "a condition not on the partition column; float sums over few rows (Q.PGN): joined is faster than combining the partitions' exact sums")
> Q.PGN:-1;plan "select n:sum v, a:avg w by date from t where v>1"
column word cols engine reason                                  parts
------------------------------------------------------------------------------------------------
n      sum  ,`v  ppart  a condition not on the partition column 2021.01.01 2021.01.02 2021.01.03
a      avg  ,`w  ppart  a condition not on the partition column 2021.01.01 2021.01.02 2021.01.03
> Q.PGN:33554432;
> plan "select n:sum v, a:avg w by s from t where date=2021.01.02, v>1"
column word cols engine  reason                                                                            parts
----------------------------------------------------------------------------------------------------------------------
n      sum  ,`v  general a condition not on the partition column; one partition: its columns are the table ,2021.01.02
a      avg  ,`w  general a condition not on the partition column; one partition: its columns are the table ,2021.01.02
> plan "select from t where date=2021.01.02"
column word cols engine reason parts
------------------------------------

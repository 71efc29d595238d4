-- dotted temporal fields in queries: c.f reads field f of column c (the cast `f$c), and a
-- column named after c alone is named f
> trade:([]sym:`a`b`a`b;time:09:30:01.000 09:31:00.000 09:36:59.999 09:40:00.000;px:1 2 3 4.0)
> select avg px by sym, 5 xbar time.minute from trade
sym minute| px
----------| ---
a   09:30 | 1.0
a   09:35 | 3.0
b   09:30 | 2.0
b   09:40 | 4.0
> select n:count i by time.hh from trade
hh| n
--| -
9 | 4
> exec time.minute from trade
09:30 09:31 09:36 09:40
> exec time.second by sym from trade
a| 09:30:01 09:36:59
b| 09:31:00 09:40:00
> select from trade where time.minute within 09:31 09:37
sym time         px
--------------------
b   09:31:00.000 2.0
a   09:36:59.999 3.0
> select m:time.minute, time.uu, s:time.ss from trade where sym=`a
m     uu s
-----------
09:30 30 1
09:36 36 59
> update mn:time.minute from trade where px>2
sym time         px  mn
--------------------------
a   09:30:01.000 1.0 0Nu
b   09:31:00.000 2.0 0Nu
a   09:36:59.999 3.0 09:36
b   09:40:00.000 4.0 09:40

-- every field, nulls kept: date, time, minute, second, hh, uu, ss of a timestamp; month,
-- year, mm, dd of a date
> t:([]ts:2024.01.02D09:30:05 2024.01.02D23:59:59 1999.12.31D23:00 0Np;d:2024.01.31 2024.02.29 1999.12.31 0Nd)
> select ts.date, ts.time, ts.minute, ts.second, ts.hh, ts.uu, ts.ss from t
date       time         minute second   hh uu ss
------------------------------------------------
2024.01.02 09:30:05.000 09:30  09:30:05 9  30 5
2024.01.02 23:59:59.000 23:59  23:59:59 23 59 59
1999.12.31 23:00:00.000 23:00  23:00:00 23 0  0
0Nd        0Nt          0Nu    0Nv      0N 0N 0N
> select d.month, d.year, d.mm, d.dd from t
month    year mm dd
-------------------
2024.01m 2024 1  31
2024.02m 2024 2  29
1999.12m 1999 12 31
0Nm      0N   0N 0N
> select count i by ts.date from t
date      | x
----------| -
0Nd       | 1
1999.12.31| 1
2024.01.02| 2
> select max ts by d.month from t where ~^d
month   | ts
--------| -----------------------------
1999.12m| 1999.12.31D23:00:00.000000000
2024.01m| 2024.01.02D09:30:05.000000000
2024.02m| 2024.01.02D23:59:59.000000000
-- a dotted name that is no field stays a global of its namespace
> ns.k:10
> select v:px*ns.k from trade where sym=`b
v
----
20.0
40.0
-- the fast paths agree with the general ones
> r:(select avg px by sym, 5 xbar time.minute from trade;select ts.hh, d.year from t)
> QS.FP:0
> r~(select avg px by sym, 5 xbar time.minute from trade;select ts.hh, d.year from t)
1
> QS.FP:1

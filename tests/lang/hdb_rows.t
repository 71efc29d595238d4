-- tmpdir
-- Selects of rows over a partitioned table filter partition by partition and join only the
-- rows kept: the same answers as over the table read whole, and no partition's columns are
-- joined with another's; other queries still join them

> SY:`a`b`c`d
> wt:{[p;v]f:"db/",p,"/t/";`wcq ((f,".d";`s`sz`px;-1;0);(f,"s";SY?v 0;#SY;0);(f,"sz";v 1;-1;0);(f,"px";v 2;-1;0))};
> `wcq ("db/sym";SY;-1;0);
> wt["2021.01.01";(`a`b`a`c`a;1 5 0N 2 7;1.5 0n 2.25 0.5 4.0)];
> wt["2021.01.02";(`b`b`d`a;4 0N 3 3;0.25 1.75 0n 3.5)];
> wt["2021.01.03";(0#`;0#0;0#0.0)];
> wt["2021.01.05";(`c`a`d`b`a`c;2 2 8 1 0N 6;2.5 1.0 0.75 0n 3.0 1.25)];
> \l db
> Q.pa0:Q.pall;NJ:0;Q.pall:{[p;J;cs]$[1<#J;NJ::NJ+1;];Q.pa0[p;J;cs]};
> rn:{. qrw x}
> select from t where s=`b
date       s sz px
--------------------
2021.01.01 b 5  0n
2021.01.02 b 4  0.25
2021.01.02 b 0N 1.75
2021.01.05 b 1  0n
> NJ
0
> Q:("select from t where sz>2";"select s,px from t where px>1";"select v:sz*px,s from t where sz<7")
> Q,:("select from t where s in `a`c,px>1";"select from t where s=`zz";"select from t where date>2021.01.01,sz>0")
> Q,:("select sz from t where ~^px";"select from t where (sz>1)|px<1";"select d:date,px from t where px within 1 3")
> a:rn'Q;NJ
0
> Q.PRS:0;b:rn'Q;Q.PRS:1;NJ
9
> t0:t;t:0!t;c:rn'Q;t:t0;
> (a~'c;b~'c)
(1 1 1 1 1 1 1 1 1
 1 1 1 1 1 1 1 1 1)
> #'a
7 8 13 7 0 8 12 11 7
-- conditions that need the whole table, exec and distinct still join the columns (the
-- aggregate goes partition by partition its own way)
> NJ:0;R:("select from t where sz>avg sz";"select sum sz from t where px>1";"exec px from t where sz>1";"select distinct s from t where sz>1");a:rn'R;NJ
3
> t:0!t;c:rn'R;t:t0;a~'c
1 1 1 1

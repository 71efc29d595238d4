-- The chart builtin plt. Output goes to a pipe here, so the quick form takes its default sizes
-- and colour 2 means no colour. Shapes are axis-aligned (flat lines, steps, stems, points), so
-- the dots do not depend on how a slanted line is stepped.

-- quick form: empty, one item (a dot in the middle column), constant (a flat line), sizes
> 1 `plt 0#0.0;
(empty)
> 1 `plt (();10;3);
(empty)
> 1 `plt (,5.0;10;3);
     5.0 │          
     4.5 │          
     5.0 │     ⡀    
> 1 `plt (3 3 3 3.0;12;4);
     3.0 │            
2.666667 │            
2.333333 │            
     3.0 │⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
> 1 `plt (2 2;3;1);
     2.0 │          
     1.5 │          
     2.0 │⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
> +/"\n"=`plt 1 1 1
15
-- beyond the largest size (not a terminal: 120 x 32) a request is cut down; the first line
-- is the label, " │" and 120 blank cells
> qc:`plt (1 1 1;500;500)
> (+/"\n"=qc),qc?"\n"
32 132
-- not finite points are skipped and break the line; the bounds come from the finite ones
> 1 `plt (1 0n 0w 2.0;10;3);
     2.0 │         ⠈
     1.5 │          
     1.0 │⡀         
> 1 `plt (0n 0w -0w;10;3);
(empty)
-- a label that does not fit 8 columns loses digits, never its magnitude
> 1 `plt (123456789 123456789.0;10;3);
1.2346e8 │          
1.2346e8 │          
1.2346e8 │⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
> 1 `plt (-0.000123456 -0.000123456;10;3);
-1.23e-4 │          
-0.50012 │          
-1.23e-4 │⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
> `plt (1 2;`a;3)
'type
 `plt (1 2;`a;3)
      ^
> `plt[`a`b]
'type
 `plt[`a`b]
     ^

-- the full form: a spec of 10 items whose first is the list of series
> bs:(,0 7 7.0;();20 6 0 1 0 0;4#0n;"";"";"";();();,2)
> 1 `plt bs;
  ┌────────────────────┐
  │          ⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀│
  │          ⡇         │
5 ┤          ⡇         │
  │          ⡇         │
  │          ⡇         │
0 ┤⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡇         │
  └┬─────────┬────────┬┘
   0         1        2
> `plt @[bs;0;:;()]
'type
 `plt @[bs;0;:;()]
      ^
> `plt @[bs;2;:;20 6 0 1 0]
'type
 `plt @[bs;2;:;20 6 0 1 0]
      ^
> `plt @[bs;3;:;3#0n]
'type
 `plt @[bs;3;:;3#0n]
      ^
> `plt @[bs;2;:;`a`b]
'type
 `plt @[bs;2;:;`a`b]
      ^
> `plt @[bs;0;:;(1 2;`a)]
'type
 `plt @[bs;0;:;(1 2;`a)]
      ^
> 1 `plt @[bs;0;:;(0#0.0;0#0.0)];
(empty)
> 1 `plt @[bs;(0;1);:;(,1 2 3.0;,0#0.0)];
(empty)
-- width 3 gives 8 columns, height 500 gives 120 rows
> 1 `plt @[bs;2;:;3 2 0 1 0 0];
  ┌────────┐
5 ┤    ⡖⠒⠒⠒│
0 ┤⣀⣀⣀⣀⡇   │
  └┬───┬──┬┘
   0   1  2
> +/"\n"=`plt @[bs;2;:;3 500 0 0 0 0]
120
-- a style of 7 reads as plain numbers
> (`plt @[bs;2;:;20 6 0 1 0 0 7 7])~`plt bs
1
-- y option (5; NaN) over data from 0 to 3: the axis runs from 5 to 6
> 1 `plt @[bs;(0;3);:;(,0 3 3.0;5 0n 0n 0n)];
    ┌────────────────────┐
6.0 ┤                    │
    │                    │
    │                    │
5.5 ┤                    │
    │                    │
5.0 ┤                    │
    └┬─────────┬────────┬┘
     0         1        2
-- data from 0 to 7 over 5 intervals: step 1
> 1 `plt @[bs;2;:;30 15 0 1 0 0];
  ┌──────────────────────────────┐
7 ┤               ⡏⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉│
  │               ⡇              │
6 ┤               ⡇              │
  │               ⡇              │
5 ┤               ⡇              │
  │               ⡇              │
4 ┤               ⡇              │
  │               ⡇              │
3 ┤               ⡇              │
  │               ⡇              │
2 ┤               ⡇              │
  │               ⡇              │
1 ┤               ⡇              │
  │               ⡇              │
0 ┤⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡇              │
  └┬──────┬───────┬──────┬──────┬┘
   0.0   0.5     1.0    1.5    2.0
-- stems rise from 0, points are 2 x 2 dots, lines go flat
> 1 `plt @[bs;(0;9);:;(,0 4 -4 4.0;,3)];
   ┌────────────────────┐
 5 ┤     ⡄        ⢠     │
   │     ⡇        ⢸     │
   │     ⡇        ⢸     │
 0 ┤⠁    ⠁    ⡇   ⠈     │
   │          ⡇         │
-5 ┤          ⠃         │
   └┬─────────┬────────┬┘
    0         2        4
> 1 `plt @[bs;(0;9);:;(,1 1 3 3.0;,1)];
  ┌────────────────────┐
3 ┤          ⠛   ⠘⠃    │
  │                    │
  │                    │
2 ┤                    │
  │                    │
1 ┤⣀    ⣀              │
  └┬─────────┬────────┬┘
   0         2        4
> 1 `plt @[bs;(0;2;9);:;(,2 2 2.0;20 3 0 1 0 0;,0)];
  ┌────────────────────┐
3 ┤                    │
2 ┤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤│
1 ┤                    │
  └┬─────────┬────────┬┘
   0         1        2
-- grid lines every four cells at the y ticks
> 1 `plt @[bs;2;:;20 6 1 1 0 0];
  ┌────────────────────┐
  │          ⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀│
  │          ⡇         │
5 ┤⠂   ⠂   ⠂ ⡇ ⠂   ⠂   │
  │          ⡇         │
  │          ⡇         │
0 ┤⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡇ ⡀   ⡀   │
  └┬─────────┬────────┬┘
   0         1        2
-- x values per series; an x axis of 60 days in 4 intervals steps by 28 days
> 1 `plt @[bs;(0;1;2);:;(,60#1.0;,2020.01.01+!60;50 3 0 1 0 0 2)];
    ┌──────────────────────────────────────────────────┐
1.5 ┤                                                  │
1.0 ┤   ⠠⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤    │
0.5 ┤                                                  │
    └─────┬───────────────────┬───────────────────┬────┘
     2020.01.04          2020.02.01          2020.02.29
> 1 `plt @[bs;(0;1;2);:;(,1 1.0;,0 3600000.0;40 3 0 1 0 0 1)];
    ┌────────────────────────────────────────┐
1.5 ┤                                        │
1.0 ┤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤    │
0.5 ┤                                        │
    └┬─────────────────┬────────────────┬────┘
     00:00:00      00:30:00         01:00:00
> 1 `plt @[bs;(0;1;2);:;(,1 1.0;,0 86400000000000.0;40 3 0 1 0 0 3)];
    ┌────────────────────────────────────────┐
1.5 ┤                                        │
1.0 ┤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠄     │
0.5 ┤                                        │
    └┬─────────────────────────────────┬─────┘
     01.01D00:00                  01.02D00:00
-- a series of more than 4W points with x never decreasing is drawn by columns (its envelope),
-- whatever the mode; one decreasing x value brings back point by point
-- (with y bounds 0 and 7 the step from 3 to 4 is one dot row high)
> ev:@[bs;(0;1;2;3;9);:;(,(100#3.0),100#4.0;,!200;25 2 0 0 0 0;0 7 0n 0n;,1)]
> 1 `plt ev;
            ⢀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠁            
> 1 `plt @[ev;1;:;,@[!200;150;:;0]];
⣀           ⢀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
⠛⠛⠛⠛⠛⠛⠛⠛⠛⠛⠛⠛⠛⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉
-- a NaN point cancels the joining line of the column it falls in
> 1 `plt @[ev;(0;3);:;(,@[(100#0.0),100#1.0;101;:;0n];0 1 0n 0n)];
            ⠈⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉
⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡀            
-- a long series with NaN points (single ones and a run across whole columns) draws the same
-- with x values or without, and with NaN in x where y is NaN
> n:3000
> yy:@[+\-0.5+n?1.0;(&0=13!!n),300+!150;:;0n]
> ea:@[bs;(0;1;2;9);:;(,yy;,!n;40 6 0 1 0 0;,0)]
> (`plt ea)~`plt @[ea;1;:;,@[!n;&^yy;:;0n]]
1
> (`plt ea)~`plt @[ea;1;:;,()]
1
> (`plt ea)~`plt @[ea;1;:;,@[1.0*!n;&^yy;:;0n]]
1
-- title, captions and legend; the second name is no text, so it has no entry
> lg:@[bs;(0;4;5;6;7;4);:;((0 0 0.0;1 1 1.0);"Two";"days";"price";("up";`dn);"Two")]
> 1 `plt @[lg;2;:;20 4 0 1 1 0];
           Two
price
    ┌────────────────────┐
1.0 ┤⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉│
    │                    │
0.5 ┤                    │
0.0 ┤⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀│
    └┬─────────┬────────┬┘
     0         1        2
           days
     ── up
> 1 `plt @[lg;2;:;20 2 0 0 1 0];
        Two
price
⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉
⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
        days
  ── up
-- colour 1: 256-colour sequences; 2: only on a terminal; 0: none
> 1 `plt @[lg;(2;8);:;(20 2 0 1 1 1;9 10)];
           [1mTwo[0m
[38;5;245mprice[0m
[38;5;240m    ┌────────────────────┐[0m
[38;5;245m1.0[0m [38;5;240m┤[0m[38;5;10m⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉[0m[38;5;240m│[0m
[38;5;245m0.0[0m [38;5;240m┤[0m[38;5;9m⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀[0m[38;5;240m│[0m
[38;5;240m    └┬─────────┬────────┬┘[0m
[38;5;245m     0         1        2[0m
           [38;5;245mdays[0m
     [38;5;9m──[0m up
> (`plt @[lg;2;:;20 2 0 1 1 2])~`plt @[lg;2;:;20 2 0 1 1 0]
1

-- no chart loop runs away: y data 1e17 and 1e17+16 with grid lines, or -0w as a bound
> +/"\n"=`plt @[bs;(0;2);:;(,1e17 100000000000000016.0;20 4 1 1 0 0)]
7
> 1 `plt @[bs;(0;3);:;(,0 4 4.0;-0w 0w 0n 0n)];
  ┌────────────────────┐
4 ┤          ⡏⠉⠉⠉⠉⠉⠉⠉⠉⠉│
  │          ⡇         │
  │          ⡇         │
2 ┤          ⡇         │
  │          ⡇         │
0 ┤⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡇         │
  └┬─────────┬────────┬┘
   0         1        2
-- points far off the chart cost no long lines
> 1 `plt @[bs;(0;2;3);:;(,0 1e300 -1e300 0 0;20 3 0 1 0 0;-1 1 0n 0n)];
   ┌────────────────────┐
 1 ┤     ⡇    ⡇         │
 0 ┤⠤⠤⠤⠤⠤⠇    ⡇   ⢠⠤⠤⠤⠤⠤│
-1 ┤          ⡇   ⢸     │
   └┬─────────┬────────┬┘
    0         2        4
-- control bytes of titles, captions and names are shown as escapes
> 1 `plt @[lg;(2;4;5;7);:;(20 2 0 0 1 0;"a",(`c$27),"[2Jb";"c\td",`c$27;(`c$7 8;"n\rm"))];
     a\x1b[2Jb
price
⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉
⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
      c\td\x1b
  ── \x07\x08  ── n\rm
-- a name is cut to 24 bytes, on a character boundary
> 1 `plt @[lg;(2;7);:;(20 2 0 0 1 0;(("abcdefghijklmnopqrstuvw","é!");"x"))];
        Two
price
⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉
⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀
        days
  ── abcdefghijklmnopqrstuvw  ── x

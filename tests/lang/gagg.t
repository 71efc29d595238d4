-- grouped aggregation: keys 1 1 2 1, the NaN skipped, groups in first-occurrence order
> `gagg(`sum;1 1 2 1;1.5 0n 2.0 3.0)
(1 2
 4.5 2.0
 0 2)
-- every aggregate by name over long values with 0N, and by code
> v:10 0N 30 40 50
> k:3 1 3 1 2
> `gagg(`sum;k;v)
(3 1 2
 40 40 50
 0 1 4)
> `gagg(`count;k;v)
(3 1 2
 2 2 1
 0 1 4)
> `gagg(`min;k;v)
(3 1 2
 10 40 50
 0 1 4)
> `gagg(`max;k;v)
(3 1 2
 30 40 50
 0 1 4)
> `gagg(`avg;k;v)
(3 1 2
 20.0 40.0 50.0
 0 1 4)
> `gagg(`first;k;v)
(3 1 2
 10 0N 50
 0 1 4)
> `gagg(`last;k;v)
(3 1 2
 30 40 50
 2 3 4)
> (`gagg(0;k;v))~`gagg(`sum;k;v)
1
> (`gagg(1;k;v))~`gagg(`count;k;v)
1
> (`gagg(2;k;v))~`gagg(`min;k;v)
1
> (`gagg(3;k;v))~`gagg(`max;k;v)
1
> (`gagg(4;k;v))~`gagg(`avg;k;v)
1
> (`gagg(5;k;v))~`gagg(`first;k;v)
1
> (`gagg(6;k;v))~`gagg(`last;k;v)
1
> `gagg(4000000000-4000000000;k;v)
(3 1 2
 40 40 50
 0 1 4)
-- the long atom 4 is "avg"; 7, -1 and other names decline
> `gagg(7;k;v)
()
> `gagg(-1;k;v)
()
> `gagg(`median;k;v)
()
> `gagg("s";k;v)
()
-- key types: byte 127 and -128, short, int, long, symbol; 0N and 0W keys
> `gagg(`count;127 -128 127 -128 0;0)
(127 -128 0
 2 2 1
 0 1 4)
> `gagg(`sum;300 -300 300;1 2 3)
(300 -300
 4 2
 0 1)
> `gagg(`sum;70000 -70000 70000;1 2 3)
(70000 -70000
 4 2
 0 1)
> `gagg(`sum;3000000000 1 3000000000;1 2 3)
(3000000000 1
 4 2
 0 1)
> `gagg(`sum;`b`a`b;1 2 3)
(`b`a
 4 2
 0 1)
> `gagg(`sum;0N 0W 0N;1 2 3)
(0N 9223372036854775807
 4 2
 0 1)
> `gagg(`min;0W 0N 0W 0N;4 3 2 1)
(9223372036854775807 0N
 2 1
 0 1)
-- value types: byte, short, int, long, float, each aggregate's result type
> `gagg(`sum;1 1 2;1 2 3)
(1 2
 3 3
 0 2)
> `gagg(`sum;1 1 2;300 300 -300)
(1 2
 600 -300
 0 2)
> `gagg(`sum;1 1 2;70000 70000 1)
(1 2
 140000 1
 0 2)
> `gagg(`max;1 1 2;3000000000 1 2)
(1 2
 3000000000 2
 0 2)
> `gagg(`avg;1 1 2;1 2 4)
(1 2
 1.5 4.0
 0 2)
> `gagg(`min;1 1 2;1.5 -2.5 0n)
(1 2
 -2.5 0w
 0 2)
> `gagg(`max;1 1 2;1.5 -2.5 0n)
(1 2
 1.5 -0w
 0 2)
> `gagg(`sum;1 1;9223372036854775807 2)
(,1
 ,-9223372036854775807
 ,0)
-- null rules: a group of only NaN, of only 0N; -0.0 with 0.0
> `gagg(`sum;1 1;0n 0n)
(,1
 ,0.0
 ,0)
> `gagg(`min;1 1;0n 0n)
(,1
 ,0w
 ,0)
> `gagg(`max;1 1;0n 0n)
(,1
 ,-0w
 ,0)
> `gagg(`avg;1 1;0n 0n)
(,1
 ,0n
 ,0)
> `gagg(`sum;1 1;0N 0N)
(,1
 ,0
 ,0)
> `gagg(`min;1 1;0N 0N)
(,1
 ,9223372036854775807
 ,0)
> `gagg(`max;1 1;0N 0N)
(,1
 ,-9223372036854775807
 ,0)
> `gagg(`avg;1 1;0N 0N)
(,1
 ,0n
 ,0)
> `gagg(`min;1 1;-0.0 0.0)
(,1
 ,0.0
 ,0)
> `gagg(`max;1 1;-0.0 0.0)
(,1
 ,0.0
 ,0)
> `gagg(`min;1 1;0.0 -0.0)
(,1
 ,0.0
 ,0)
-- byte and bool masks: unselected keys absent, "last" with a mask, nothing selected
> `gagg(`sum;1 2 1 3;10 20 30 40;1101b)
(1 2 3
 10 20 40
 0 1 3)
> `gagg(`sum;1 2 1 3;10 20 30 40;`i$1 1 0 1)
(1 2 3
 10 20 40
 0 1 3)
> `gagg(`last;1 2 1 3 1;10 20 30 40 50;10101b)
(,1
 ,50
 ,4)
> `gagg(`last;5 1 5 1;`a`b`c`d;0111b)
(1 5
 `d`c
 3 2)
> `gagg(`sum;1 2;10 20;00b)
(!0
 !0
 !0)
> `gagg(`first;1 2;`a`b;00b)
(!0
 0#`
 !0)
> `gagg(`avg;1 2;10 20;00b)
(!0
 0#0n
 !0)
-- "count" with values of any shape
> `gagg(`count;1 2 1;`a)
(1 2
 2 1
 0 1)
> `gagg(`count;1 2 1;1 2)
(1 2
 2 1
 0 1)
> `gagg(`count;1 2 1;())
(1 2
 2 1
 0 1)
> `gagg(`first;1 2 1;(`a;1 2;"c"))
(1 2
 (`a;1 2)
 0 1)
-- the empty shapes
> `gagg(`sum;0#0;0#0.0)
(!0
 0#0n
 !0)
> `gagg(`count;0#0;0#0.0)
(!0
 !0
 !0)
> `gagg(`avg;0#0;0#0)
(!0
 0#0n
 !0)
> `gagg(`sum;0#`;0#0)
(0#`
 !0
 !0)
-- declines: keys that are an atom, chars, dates, floats; values of another type or length;
-- a mask of another type or length
> `gagg(`sum;1;1)
()
> `gagg(`sum;"ab";1 2)
()
> `gagg(`sum;2000.01.01 2000.01.02;1 2)
()
> `gagg(`sum;1.0 2.0;1 2)
()
> `gagg(`sum;1 2;`a`b)
()
> `gagg(`sum;1 2;1 2 3)
()
> `gagg(`sum;1 2;5)
()
> `gagg(`first;1 2;1 2 3)
()
> `gagg(`sum;1 2;1 2;1)
()
> `gagg(`sum;1 2;1 2;1.0 2.0)
()
> `gagg(`sum;1 2;1 2;101b)
()
-- not a list of 3 or 4 items
> `gagg(`sum;1 2)
'type
 `gagg(`sum;1 2)
      ^
> `gagg(`sum;1 2;3;4;5)
'type
 `gagg(`sum;1 2;3;4;5)
      ^
> `gagg 5
'type
 `gagg 5
       ^
-- weighted products: float by float or integer, either order, the NaN flag
> `wmul(1 2 3.0;1 0N 3)
(1.0 0n 9.0
 1)
> `wmul(1 2 3i;1 2 3.0)
(1.0 4.0 9.0
 0)
> `wmul(1 2 3.0;0.5 0.5 2.0)
(0.5 1.0 6.0
 0)
> `wmul(0n 1.0;1 2)
(0n 2.0
 1)
> `wmul(0w 1.0;0 2)
(0n 2.0
 1)
> `wmul(1 2 3.0;300 -300 70000)
(300.0 -600.0 210000.0
 0)
> `wmul(0#0.0;0#0i)
(0#0n
 0)
> `wmul(1 2.0;`a`b)
()
> `wmul(1 2.0;1 2 3)
()
> `wmul(1 2;3 4)
()
> `wmul(1 2.0;3 4.0;5)
'type
 `wmul(1 2.0;3 4.0;5)
      ^
> `wmul(1 2.0)
'type
 `wmul(1 2.0)
      ^
> `wmul 5
'type
 `wmul 5
       ^
-- long inputs take the parallel paths: symbol keys, a float sum over 300,000 rows, a dense count
> ks:70000#`b`a`c
> `gagg(`count;ks;0)
(`b`a`c
 23334 23333 23333
 0 1 2)
> `gagg(`sum;300000#1 0 2;300000#1.5)
(1 0 2
 150000.0 150000.0 150000.0
 0 1 2)
> `gagg(`avg;300000#1 0 2;300000#1.5 0n)
(1 0 2
 1.5 1.5 1.5
 0 1 2)
> `gagg(`max;100000#5 -3;100000#7 8 9)
(5 -3
 9 9
 0 1)
-- a lazy range is the vector it stands for, as keys and as values
> `gagg(`max;100000#5 -3;!100000)
(5 -3
 99998 99999
 0 1)
> `gagg(`sum;`int$!5;1 2 3 4 5)
(0 1 2 3 4
 1 2 3 4 5
 0 1 2 3 4)
> `gagg(`last;100000#5 -3;!100000;100000#1 1 0 0)
(5 -3
 99996 99997
 99996 99997)
-- the heap check finds no block left referenced
> \m

-- idiom calls give the values of the written expressions
> {+/x*y}[1 2 3;4 5 6]
32
> {+/x<y}[1 5 3;4 4 4]
2
> {+/x=y}[1 2 3;1 0 3]
2
> {+/x<y}[1 2 3;1.5 2.5 0.5]
2
> {+/x*y}[1 2;1 2 3]
'length
 {+/x*y}
  ^
 {+/x*y}[1 2;1 2 3]
        ^
> {+/x@&y}[10 20 30;1 0 1]
40
> {[v;x;m]+/(v+2*x)@&m}[1 2 3.0;10 20 30.0;0 1 1]
105.0
> {[v;x;m]+/(v-x*0.5)@&m}[1 2 3.0;10 20 30.0;1 1 0]
-12.0
> {_x%y}[7 8 -9;2]
3 4 -5
> {&x>y}[1 5 2 7;3]
1 3
> {x@&y>1}[10 20 30;0 2 3]
20 30
> {x+2*y}[1 2;3 4]
7 10
> {x-y*3}[10 20;1 2]
7 14
> {x+2.5*y}[1 2;3 4]
8.5 12.0
> {x+y*z}[1 2;3 4;5 6]
16 26
-- idioms leave non-matching forms alone
> {0+/x*y}[1 2 3;4 5 6]
32
-- operations on adjacent items
> {(1_x)-(-1_x)} 1 2 4 7
1 2 3
> {(-1_x)-(1_x)} 1 2 4 7
-1 -2 -3
> {(1_x)-(-1_x)} 1 0N 3
0N 0N
> {(1_x)*(-1_x)} 0W 0W
,1
> {(-1_x)%(1_x)} 1 2 4
0.5 0.5
> {(1_x)&(-1_x)} 1.5 0n 2
0n 0n
> {(1_x)|(-1_x)} 3 1 2
3 2
> {(1_x)<(-1_x)} 3 1 2
1 0
> {+/(1_x)<(-1_x)} 3 1 2
1
> {+/(1_x)<(-1_x)} 1 2 2 3
0
> {+/(1_x)=(-1_x)} 1 2 2 3
1
> {+/(1_x)<(-1_x)} `b`a`ab
1
> {+/(1_x)=(-1_x)} `b`a`ab
0
> {+/(1_x)>(-1_x)} "a",`c$233
1
> {+/(1_x)<(-1_x)} 1 0n 0.5
1
> {+/(1_x)=(-1_x)} 0.0 -0.0
1
> {(1_x)-(-1_x)} 2000.01.01 2000.01.05
,4
> {(1_x)<(-1_x)} 2000.01.05 2000.01.01
,1
> {+/(1_x)<(-1_x)}[,1]
0
> {(1_x)-(-1_x)}[,1]
!0
-- idiom constants never push a valid lambda over the constant limit
> f:{[x;y] a:1000;a:1001;a:1002;a:1003;a:1004;a:1005;a:1006;a:1007;a:1008;a:1009;a:1010;a:1011;a:1012;a:1013;a:1014;a:1015;a:1016;a:1017;a:1018;a:1019;a:1020;a:1021;a:1022;a:1023;a:1024;a:1025;a:1026;a:1027;a:1028;a:1029;a:1030;a:1031;a:1032;a:1033;a:1034;a:1035;a:1036;a:1037;a:1038;a:1039;a:1040;a:1041;a:1042;a:1043;a:1044;a:1045;a:1046;a:1047;a:1048;a:1049;a:1050;a:1051;a:1052;a:1053;a:1054;a:1055;a:1056;a:1057;a:1058;a:1059;a:1060;a:1061;a:1062;a:1063;a:1064;a:1065;a:1066;a:1067;a:1068;a:1069;a:1070;a:1071;a:1072;a:1073;a:1074;a:1075;a:1076;a:1077;a:1078;a:1079;a:1080;a:1081;a:1082;a:1083;a:1084;a:1085;a:1086;a:1087;a:1088;a:1089;a:1090;a:1091;a:1092;a:1093;a:1094;a:1095;a:1096;a:1097;a:1098;a:1099;a:1100;a:1101;a:1102;a:1103;a:1104;a:1105;a:1106;a:1107;a:1108;a:1109;a:1110;a:1111;a:1112;a:1113;a:1114;a:1115;a:1116;a:1117;a:1118;a:1119;a:1120;a:1121;a:1122;a:1123;+/x*y}
> f[1 2 3;4 5 6]
32
-- an idiom whose value is not kept leaves nothing on the stack
> {+/x*y;x+2*y;(1_x)-(-1_x);7}[1 2 3;4 5 6]
7
> {a:+/x*y;a+1}[1 2 3;4 5 6]
33
-- idioms over dicts and general lists keep the verbs' meaning
> {+/x*y}[`a`b!1 2;10]
30
> {(1_x)-(-1_x)}(1;2.5;4)
1.5 1.5
-- an atom has no adjacent items: 'rank from drop
> {(1_x)-(-1_x)} 1
'rank
 {(1_x)-(-1_x)}
       ^
 {(1_x)-(-1_x)} 1
                ^
> {+/(1_x)<(-1_x)}`a
'rank
 {+/(1_x)<(-1_x)}
  ^
 {+/(1_x)<(-1_x)}`a
                 ^

-- floor division by an integer atom: shift and division paths, and the ordinary route where
-- the items or the divisor are at an edge (the long null over -1 raises no signal)
> f:{_x%y}
> f[-7 7 9;2]
-4 3 4
> f[-7 7 -9;-2]
3 -4 4
> f[-7 7;3]
-3 2
> f[-7 7 0N;-1]
7 -7 0N
> f[-7 0W;4]
-2 2305843009213693952
> f[-9 9;2.0]
-5 4
> f[0#0;5]
!0

-- sums of products and comparison counts on integer vectors: a pair with a null, or a product
-- that wraps to the null, adds nothing; atoms that do not fit the storage width count as usual
> g:{+/x*y}
> g[2 2 0N;3 3 5000000001]
12
> g[9223372036854775807 2;2 3]
4
> c:{+/x<y}
> c[1 2 3 4 5;3]
2
> c[1 2 3;300]
3
> c[-1 0N 5;0]
2
> e:{+/x=y}
> e[1 2 1;1 0 1]
2
> gt:{+/x>y}
> gt[5;1 2 3 9]
3

-- masked sums: a selected null adds nothing; a mask item 2 repeats its position; a mask
-- longer than x raises as x@&m does
> ms:{+/x@&y}
> ms[5 5 0N;1 1 1]
10
> ms[1 2 3 0N;1 2 0]
5
> ms[1 2 3 0N;1 0]
1
> ms[1 2 3 0N;0#0]
0

-- multiply-add: both operand orders, subtraction, an integer x (ordinary route), a k of 0N
> fa:{[v;x] v+2*x}
> fa[1.0 2.0;0.5 0.25]
2.0 2.5
> {[v;x] v+x*2}[1.0 2.0;0.5 0.25]
2.0 2.5
> {[v;x] v-0.5*x}[1.0 2.0;2.0 2.0]
0.0 1.0
> fa[1.0 2.0;1 2]
3.0 6.0
> {[v;x] v+0N*x}[1.0 2.0;3.0 4.0]
0n 0n
> gv:1.0 2.0;gx:3.0 4.0;fa[gv;gx];(gv;gx)
(1.0 2.0
 3.0 4.0)

-- float counts: a NaN leaves the count to the ordinary comparison; a negative zero counts as 0.0
> c[0.1 0.7 0.2;0.5]
2
> c[0.1 0n 0.2;0.5]
3
> e[-0.0 0.0 1.0;0.0]
2
> gt[0.5;0.1 0.7 0.2]
2

-- float sums of products and masked float sums; a NaN product leaves the sum to the ordinary *
> {+/x*y}[1.5 2.5;2 4.0]
13.0
> {+/x*y}[1.5 0n;2 4.0]
0n
> {+/x@&y}[1.5 2.5 3.5;1 0 1]
5.0
> {+/x@&y}[1.5 2.5 3.5;1 2]
6.5

-- counts on narrow vectors: an atom that does not fit the width counts through the ordinary
-- comparison; chars against chars compare unsigned, chars against numbers as signed bytes
> {+/x<5}[-5 3 7 9]
2
> {+/x<300}[-5 3 7 9]
4
> {+/5>x}[-5 3 7 300]
2
> {+/x="a"}["banana"]
3
> {+/x=97}["banana"]
3
> {+/x<0}["a",`c$233]
1

-- where and compress by a comparison with a signed-byte constant
> {&x<0}[-5 3 -1 7]
0 2
> {&x>200}[-5 3 -1 7]
!0
> {&5>x}[-5 3 -1 7]
0 1 2
> {&x="a"}["banana"]
1 3 5
> {&x=97}["banana"]
1 3 5
> {&x<0}["a",`c$233]
,1
> {&x<5}[0#-5 3]
!0
> {[v;x] v@&x=1}[`a`b`c;1 0 1]
`a`c
> {[v;x] v@&x=1}[`a`b;1 0 1]
`a`
> {[v;x] v@&x<2}[2000.01.01 2000.01.02;1 5]
,2000.01.01
> {[v;x] v@&x>"a"}["xyz";"abc"]
"yz"
> {[v;x] v@&x>97}[1.5 2.5 3.5;"abc"]
2.5 3.5

-- multiply-add: an integer k is converted to the nearest double first; the masked sum repeats
-- a position under a mask item 2, reads only the first count-of-m items, and a mask longer
-- than v selects a null as x@&m does
> {[v;x] v+9007199254740993*x}[0.0 1.0;1.0 1.0]
9007199254740992.0 9007199254740992.0
> {[v;x;m]+/(v+2*x)@&m}[1 2 3.0;10 20 30.0;0 2 1]
147.0
> {[v;x;m]+/(v+2*x)@&m}[1 2 3.0;1 1 1.0;1 1]
7.0
> {[v;x;m]+/(v+2*x)@&m}[1 2.0;1 1.0;1 1 1]
0n
> {[v;x;m]+/(v+2*x)@&m}[1 2.0;1 1.0;0#0]
0.0
> {[v;x;m]+/(v+0N*x)@&m}[1 2.0;1 1.0;1 1]
0n

-- counts per group: keys in order of first occurrence; shorts bucket by their bits
> #'="mississippi"
m| 1
i| 4
s| 4
p| 2
> #'=3#-1 1 -1 300
-1| 2
1 | 1
> #'=`a`b`a
a| 2
b| 1

-- floor division: the smallest byte, a divisor of 1 and a negative divisor
> f[-128 5;2]
-64 2
> f[-7 7 9;1]
-7 7 9
> f[-9 9;-4]
2 -3
> f[-7 7;9007199254740992]
-1 0

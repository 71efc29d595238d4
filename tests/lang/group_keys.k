/ group_keys.k: the generators of the grouping transcripts (qsql_group_keys*.t): key columns of
/ every type, tables of up to six key columns, and group by sorting and cutting rows
/ key columns of every type from group ids g; z: the rows of id 0 hold the type's null, and
/ half the rows of float key 0 hold -0.0
K.T:`bool`byte`short`int`long`float`char`sym`date`time`timestamp`minute`second`month`timespan`str
K.SY:`$'"s",/:$'!4096
K.F:({x<2};{0x00017f80fe0203ff0405060708090a0b x-16*`fdv(x;16)};{`short$(x-30000*`fdv(x;30000))-3};{`int$7*x-2};{x*1000000007};{-1+0.5*x};{(`c$32+!95)x-95*`fdv(x;95)};{K.SY x-4096*`fdv(x;4096)};{`date$x};{`time$1000*x};{`timestamp$86400000000007*x};{`minute$x};{`second$x};{`month$x};{`timespan$1000000007*x};{$x})
K.N:`short`int`long`float`sym`date`time`timestamp`minute`second`month`timespan`str
K.neg:{[k;g]$[`F~@k;@[k;&(g=2)&(!#g)=2*`fdv(!#g;2);:;-0.0];k]}
K.key:{[g;y;z]k:K.neg[(K.F K.T?y)g;g];$[z&y in K.N;[w:&0=g;@[k;w;:;(#w)#,*0#k]];k]}
/ a table of n rows: key columns k1..k6 of the types from y on (in turn), each from its own
/ ids of G groups (G=0: one group per row; G<0: every column from the same ids of -G groups);
/ values v (long with nulls) and f (float with nulls)
K.ids:{[n;G]$[G;n?G;n?n]}
K.tb:{[n;G;y;z]i:(K.T?y)+!6;t:K.T@i-16*`fdv(i;16);g:$[G<0;K.ids[n;-G];()];ks:{[n;G;g;z;t]K.key[$[G<0;g;K.ids[n;G]];t;z]}[n;G;g;z]'t;v:@[(n?1000)-500;&0=n?5;:;0N];f:@[(n?100.0)-50;&0=n?5;:;0n];+(`k1`k2`k3`k4`k5`k6,`v`f)!ks,(v;f)}
/ group by sorting and cutting rows as general values
K.G0:{$[#x;x[*'g]!g@:<g:(&~x~':x i)_i:<x;x!0#,!0]}
K.ks:{`k1`k2`k3`k4`k5`k6@!x}

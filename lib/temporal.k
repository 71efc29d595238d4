/ temporal.k: temporal helpers of the library and qcst, the casts by letter or type name that
/ dyadic $ does not read itself and hands over.

/ type names and one-letter symbols to their letters (" " for none)
Q.csn:`long`int`short`float`real`char`symbol`date`time`timestamp`minute`second`month`timespan!"jihfecsdtpuvmn"
Q.csl:{$[`c~@x;x;`s~@x;$[1=#s:$x;*s;Q.csn x];" "]}

/ the cast letter of a temporal value's type (" " for any other value), and the nanoseconds
/ of one unit of each cast letter but the month's
Q.tcl:`d`t`n`h`j`y`e`D`T`N`H`J`Y`E!"dtpuvmndtpuvmn"
Q.tlt:{Q.tcl@@x}
Q.tun:"dtpuvn"!86400000000000 1000000 1 60000000000 1000000000 1
/ counts k of unit a (nanoseconds) in units of b: scaled up, or floor-divided down; a count
/ scaled beyond 64 bits (minutes as a timespan) is 'limit, never wrapped
Q.tsc:{[k;a;b]$[a<b;`fdv(k;`fdv(b;a));[m:`fdv(a;b);w:`fdv(0W;m);$[|/(~^k)&(k>w)|k<-w;'`limit;k*m]]]}

/ a temporal letter builds values from integers as the constructors do, converts the other
/ temporal types (Q.tcv), and gives 'type for anything else; a general list item by item
Q.mk:{$[x="d";`mkd y;x="t";`mkt y;x="p";`mkp y;x="u";`mku y;x="v";`mkv y;x="m";`mkm y;`mkn y]}
Q.cst:{$[`A~@y;x$'y;" "=s:Q.tlt y;Q.mk[x;y];x=s;y;Q.tcv[x;s;y]]}
/ the conversions: the day of a timestamp, the first day of a month, the month of a date or
/ timestamp, the midnight of a date or month; between time, minute, second and timespan by
/ their units; the time of day of a timestamp (as time, minute, second) and a timestamp and
/ a timespan by their nanoseconds. The nulls stay null (fdv, the modulo and the arithmetic
/ keep 0N); a value out of the target's range gives 'limit.
Q.tcv:{[c;s;y]
 $[c="d";$[s="p";`mkd@`fdv(`i$y;Q.tun"d");s="m";`mod y;'`type]
  c="m";$[s in"dp";`dmo y;'`type]
  c="p";$[s="d";y+0D00:00:00.000000000;s="m";(`mod y)+0D00:00:00.000000000;s="n";`mkp@`i$y;'`type]
  (s in"dm")|~c in"tuvn";'`type
  s="p";$[c="n";`mkn@`i$y;Q.mk[c;`fdv((Q.tun"d")!`i$y;Q.tun c)]]
  Q.mk[c;Q.tsc[`i$y;Q.tun s;Q.tun c]]]}

/ fields of a temporal value by name: year, month of the year (mm) and day of the month (dd)
/ of a date, timestamp or month; hour (hh), minute (uu) and second (ss) of a time of day;
/ int values, nulls kept. The calendar repeats every 400 years (146097 days): a date before
/ 2000 takes its day of the month 400 years on, so the lowest month's first day never falls
/ below the range of dates
Q.tfd:`year`mm`dd`hh`uu`ss!(
 {2000+`fdv(`i$`month$x;12)};
 {1+12!`i$`month$x};
 {d:`date$x;d:d+146097*0>`i$d;1+d-`mod@`dmo@d};
 {`hh@`i$`time$x};
 {`mm@`i$`time$x};
 {`sec@`i$`time$x})

/ J I H parse integers, F E floats, S symbols; j i h cast to integers (temporal values to
/ their counts of units), f e to floats, then c chars and s symbols; the temporal letters
/ construct and convert; the field names extract; anything else is 'type
qcst:{[x;y]
 c:Q.csl x;
 $[|/c="JIH";`I$y;
  |/c="FE";`F$y;
  c="S";`$y;
  |/c="jih";`i$y;
  |/c="fe";`f$$[" "=Q.tlt y;y;`i$y];
  c="c";`c$y;
  c="s";`s$y;
  |/c="dtpuvmn";Q.cst[c;y];
  $[`s~@x;x in!Q.tfd;0];(Q.tfd x)y;
  `err "type"]}

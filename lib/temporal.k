/ temporal.k: temporal helpers of the library and qcst, the casts by letter or type name that
/ dyadic $ does not read itself and hands over.

/ type names and one-letter symbols to their letters (" " for none)
Q.csn:`long`int`short`float`real`char`symbol`date`time`timestamp`minute`second`month`timespan!"jihfecsdtpuvmn"
Q.csl:{$[`c~@x;x;`s~@x;$[1=#s:$x;*s;Q.csn x];" "]}

/ a temporal letter builds values from integers as the constructors do; a general list item
/ by item
Q.cst:{$[`A~@y;x$'y;x="d";`mkd y;x="t";`mkt y;x="p";`mkp y;x="u";`mku y;x="v";`mkv y;x="m";`mkm y;`mkn y]}

/ J I H parse integers, F E floats, S symbols; j i h cast to integers, f e to floats, then
/ c chars and s symbols; the temporal letters construct; anything else is 'type
qcst:{[x;y]
 c:Q.csl x;
 $[|/c="JIH";`I$y;
  |/c="FE";`F$y;
  c="S";`$y;
  |/c="jih";`i$y;
  |/c="fe";`f$y;
  c="c";`c$y;
  c="s";`s$y;
  |/c="dtpuvmn";Q.cst[c;y];
  `err "type"]}

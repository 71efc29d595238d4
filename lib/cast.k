/ cast.k: qcst, the casts of dyadic $ that the engine leaves to the library: the letters and
/ type names other than those $ reads itself.

/ type names and one-letter symbols to their letters
Q.csn:`long`int`short`float`real`char`symbol`date`time`timestamp`minute`second`month`timespan!"jihfecsdtpuvmn"
Q.csl:{$[`c~@x;x;`s~@x;$[1=#s:$x;*s;Q.csn x];" "]}

/ temporal letters build values from integers as the constructors do; a general list item by item
Q.cst:{$[`A~@y;x$'y;x="d";`mkd y;x="t";`mkt y;x="p";`mkp y;x="u";`mku y;x="v";`mkv y;x="m";`mkm y;`mkn y]}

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

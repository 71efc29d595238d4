/ cast.k: qcst, the casts of dyadic $ that the engine leaves to the library: the letters and
/ type names other than those $ reads itself.

/ type names and one-letter symbols to their letters
qcstn:`long`int`short`float`real`char`symbol`date`time`timestamp`minute`second`month`timespan!"jihfecsdtpuvmn"
qcstl:{$[`c~@x;x;`s~@x;$[1=#s:$x;*s;qcstn x];" "]}

/ temporal letters build values from integers as the constructors do; a general list item by item
qcstt:{$[`A~@y;x$'y;x="d";`mkd y;x="t";`mkt y;x="p";`mkp y;x="u";`mku y;x="v";`mkv y;x="m";`mkm y;`mkn y]}

qcst:{[x;y]
 c:qcstl x;
 $[|/c="JIH";`I$y;
  |/c="FE";`F$y;
  c="S";`$y;
  |/c="jih";`i$y;
  |/c="fe";`f$y;
  c="c";`c$y;
  c="s";`s$y;
  |/c="dtpuvmn";qcstt[c;y];
  `err "type"]}

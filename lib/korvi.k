/ korvi.k: the core of the standard library, loaded first: the comparison, composition and
/ signal words that the parser's rewrites name, the table helpers the engine calls (cols,
/ unkey, xkey), the each registry and kofmt, the tabular display of tables and dicts.

/ x>=y, x<=y and x<>y
Q.ge:{~x<y}
Q.le:{~x>y}
Q.ne:{~x=y}
/ '[f;g]: f after g
Q.cmp:{{x y z}[x;y]}
/ 'x: raise the error named by x (a symbol or text): looking up a name that the empty
/ namespace Q.E never holds fails with an error named by that name
Q.sn:{$[`s~@x;x;|/(@x)=`c`C;. "`",`k$[1=#x;*x;x];`type]}
Q.sig:{. `Q`E,Q.sn x}

/ drop the first x items of y (x at least 0)
Q.dr:{y@x+!0|(#y)-x}
/ text x padded with blanks to width y
Q.pad:{x,(," ")@&0|y-#x}

/ column names of a table or keyed table
cols:{$[`M~@x;!x;`m~@x;$[`M~@!x;(!!x),!.x;'`type];'`type]}
/ the plain table of a keyed table; a plain table as it is
unkey:{$[`m~@x;$[`M~@!x;+((!!x),!.x)!(.!x),..x;x];x]}
/ y keyed on the columns x (a name or a list of names)
/ table x with the rows y appended (a name updates the global and gives the new row indices)
insert:{[t;r](`ins[::])[t;r]}
xkey:{kc:$[`s~@x;,x;x];t:unkey y;c:!t;vc:c@&~{|/x=y}[kc]'c;(+kc!t kc)!+vc!t vc}

/ the each registry: lambdas that ' applies through qewf instead
qew:()
qewf:{[i;y](qew i)'y}

/ kofmt: the display lines of a table, keyed table or dict
Q.R:100
/ text of one cell: a symbol by its name, text as it stands, anything else its display text
Q.ct:{$[`s~@x;Q.dr[1;`k x];`C~@x;x;`c~@x;,x;`k x]}
/ lines of a table: header, dashes, one line per row (at most Q.R, then ".."); the last
/ column is padded too when p is set
Q.tb:{[t;p]n:#t;m:$[n>Q.R;Q.R;n];c:!t
 cs:$[m;{Q.ct'x}'{x@!y}[;m]'.t;{()}'c]
 h:Q.ct'c
 w:{|/#:'x}'(,:'h),'cs
 pw:$[p;w;w*~(!#w)=(#w)-1]
 r:$[m;{" "/x}'+{Q.pad[;y]'x}'[cs;pw];()]
 l:(" "/Q.pad'[h;pw];(,"-")@&(+/w)+(#w)-1),r
 $[n>m;l,,"..";l]}
/ lines of a keyed table: key columns, "| ", value columns
Q.kt:{(Q.tb[!x;1]),'"| ",/:Q.tb[.x;0]}
/ lines of a dict: "key| value", keys padded to the widest (at most Q.R, then "..")
Q.dl:{n:#x;m:$[n>Q.R;Q.R;n];i:!m
 kt:Q.ct'(!x)@i;w:|/#:'kt
 l:Q.pad'[kt;w],'"| ",/:{$[`s~@x;Q.dr[1;`k x];`k x]}'(.x)@i
 $[n>m;l,,"..";l]}
kofmt:{$[`M~@x;Q.tb[x;0];`m~@x;$[`M~@!x;Q.kt x;#x;Q.dl x;,`k x];,`k x]}

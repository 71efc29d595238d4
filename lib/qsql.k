/ qsql.k: q-sql. qrw rewrites the select, exec, update and delete of a statement's text, and
/ qrwf those of a script's whole text, into the functional forms ?[t;c;b;a] and ![t;c;b;a];
/ qfsel and qfupd, behind four-argument ? and !, evaluate those forms over tables.

/ ---- parse trees ------------------------------------------------------------------------
/ tree atoms that source cannot spell: the elided argument, the head of a conditional, the
/ each adverb (head of a train)
QS.G:(`p "f[;1]") 1
QS.CD:*`p "$[a;b;c]"
QS.EA:*`p "f'"
/ a value as a tree constant: general lists and symbol vectors would read as expressions
QS.k:{$[|/`A`S=@x;,x;x]}
/ a list that must stay general (its items are like atoms)
QS.gl:{r:(#x)#(::;::);i:0;do[#x;r[i]:x i;i+:1];r}
/ names a tree refers to, in order of first use (a quoted constant names nothing)
QS.nms:{$[`S~@x;$[1=#x;x;0#`];`A~@x;$[1<#x;?,/QS.nms'x;0#`];0#`]}

/ value of tree t with the names of dict e (columns and i) seen before globals
QS.ev:{[e;t]$[`A~@t;$[2>#t;$[#t;*t;t];QS.ap[e;t]];`S~@t;QS.nm[e;t];t]}
QS.nm:{[e;t]$[1<#t;. t;(#!e)>(!e)?*t;e@*t;. *t]}
QS.ap:{[e;t]h:*t;n:#t
 $[(h~QS.CD)&n>3;QS.cd[e;1_t]
  h~QS.G;*|QS.ev[e]'1_t
  (h~QS.EA)&n=3;Q.cmp . QS.ev[e]'1_t
  [f:QS.ev[e;h];a:QS.ev[e]'1_t;w:&{x~QS.G}'a;$[#w;QS.pj[f;a;w];f . a]]]}
/ conditional: only the branch taken is evaluated
QS.cd:{[e;a]$[1=#a;QS.ev[e;*a];QS.ev[e;*a];QS.ev[e;a 1];QS.cd[e;2_a]]}
/ f with its elided arguments w left open
QS.pj:{[f;a;w]$[1=#w;{[f;a;w;y]f . @[a;w;:;,y]}[f;a;w];{[f;a;w;y;z]f . @[a;w;:;(y;z)]}[f;a;w]]}

/ ---- functional select and update -------------------------------------------------------
/ the table a query reads: a global by name, a keyed table by its rows
QS.tb:{$[`s~@x;QS.tb@. x;`M~@x;x;`m~@x;$[`M~@!x;unkey x;'`type];'`type]}
/ the columns of dict d that tree t names, at rows ix (:: all n rows), with i the row numbers
QS.en:{[d;n;ix;t]u:QS.nms t;c:(!d)@&(!d)in u;e:c!$[ix~(::);d c;(d c)@\:ix]
 $[(`i in c)|~`i in u;e;e,(,`i)!,$[ix~(::);!n;ix]]}
/ tree t over rows ix
QS.at:{[d;n;ix;t]QS.ev[QS.en[d;n;ix;t];t]}
/ rows that the conditions c keep, each applied to the rows the ones before it left
QS.w1:{[d;n;ix;w]r:QS.at[d;n;ix;w];k:$[ix~(::);!n;ix];k@$[r~*r;$[r;!#k;!0];&r]}
QS.wh:{[d;n;c]$[#c;QS.w1[d;n]/[(::);c];(::)]}
/ results of trees v at rows ix as columns: atoms spread over the rows of the others
QS.cl:{[d;n;ix;a]v:QS.at[d;n;ix]'.a;at:{x~*x}'v;m:$[&/at;1;|/(#:'v)@&~at]
 +(!a)!{[m;x;y]$[y;m#x;x]}[m]'[v;at]}
/ exec: one tree gives its value, a dict a dict of values, () every column
QS.ex:{[d;n;ix;a]$[()~a;{[ix;x]$[ix~(::);x;x ix]}[ix]'d;`m~@a;(!a)!QS.at[d;n;ix]'.a;QS.at[d;n;ix;a]]}
/ the groups of the by trees b over rows ix, sorted by key: (key table; row numbers per group)
QS.gp:{[d;n;ix;b]r:$[ix~(::);!n;ix];k:QS.at[d;n;ix]'.b;k:{[m;x]$[x~*x;m#x;x]}[#r]'k
 g:$[1=#k;=*k;=+(!b)!k];u:!g;u:$[1=#k;+(!b)!,u;u];p:QS.srt u
 (u p;r@(.g)p)}
/ sort permutation of the rows of table u: xs, or the grade when it declines
QS.srt:{p:`xs(.+x;0);$[()~p;<x;p]}
/ select and exec by: per group values (exec: a dict; select: a table keyed by the by columns)
QS.by:{[d;n;ix;b;a]f:$[`m~@a;QS.fby[d;n;ix;b;a];()];$[()~f;QS.bg[d;n;ix;b;a];f]}
QS.bg:{[d;n;ix;b;a]g:QS.gp[d;n;ix;b];u:*g;gi:g 1
 $[()~a;u!+c!{[d;gi;c]{x@*|y}[d c]'gi}[d;gi]'c:(!d)@&~(!d)in!b
  `m~@a;u!+(!a)!{[d;n;gi;w]QS.at[d;n;;w]'gi}[d;n;gi]'.a
  $[1=#b;*.+u;u]!QS.at[d;n;;a]'gi]}
/ a by given as names: a dict of the names to themselves
QS.bn:{$[|/`s`S=@x;x!x:(),x;x]}
qfsel:{[t;c;b;a]t:QS.tb t;d:+t;n:#t;ix:QS.wh[d;n;c];b:QS.bn b
 $[()~b;QS.ex[d;n;ix;a]
  `m~@b;QS.by[d;n;ix;b;a]
  [r:$[()~a;$[ix~(::);t;t ix];QS.cl[d;n;ix;a]];$[b~1;?r;r]]]}

/ update: column k of dict d set to v at rows ix (a new column holds typed nulls elsewhere)
QS.nl:{$[x~*x;*0#,x;`A~@x;0#*x;*0#x]}
QS.put:{[d;n;ix;k;v]m:$[ix~(::);n;#ix];v:$[v~*v;m#v;v];$[m=#v;;'`length]
 d[k]:$[ix~(::);v;@[$[k in !d;d k;n#,QS.nl v];ix;:;v]];d}
/ one column of an update: without by over the rows left, with by group by group
QS.u1:{[n;ix;a;d;k]QS.put[d;n;ix;k;QS.at[d;n;ix;a k]]}
QS.ub:{[n;ix;b;a;d;k]gi:(QS.gp[d;n;ix;b])1;v:QS.at[d;n;;a k]'gi;v:{$[x~*x;(#y)#x;x]}'[v;gi]
 QS.put[d;n;,/gi;k;,/v]}
/ delete: columns a, or the rows ix
QS.dl:{[t;ix;a]$[#a;+(c@&~(c:!t)in a)#+t;ix~(::);0#t;t@&@[(#t)#1;ix;:;0]]}
qfupd:{[t;c;b;a]g:`s~@t;nm:t;t:$[g;. t;t];kc:$[`m~@t;$[`M~@!t;!!t;0#`];0#`];t:QS.tb t
 d:+t;n:#t;ix:QS.wh[d;n;c];b:QS.bn b
 f:$[`m~@b;QS.ub[n;ix;b;a];QS.u1[n;ix;a]]
 r:$[`S~@a;QS.dl[t;ix;a];`m~@a;+f/[d;!a];'`type]
 r:$[#kc;xkey[kc;r];r];$[g;[.[nm;();:;r];nm];r]}

/ ---- fast paths --------------------------------------------------------------------------
/ aggregates gagg computes, and the words they stand for as loaded (:: when not defined yet)
QS.AG:`sum`count`avg`min`max`first`last
QS.gv:{.[{. x};,x;{(::)}]}
QS.AF:QS.gv'QS.AG
/ the aggregate and column of tree w when gagg can take it, else ()
QS.fa:{[d;w]$[~(`A~@w)&2=#w;();~(`S~@*w)&`S~@w 1;();~(1=#*w)&1=#w 1;();QS.fa1[d;**w;*w 1]]}
QS.fa1:{[d;f;c]$[~f in QS.AG;();f in !d;();~QS.std f;();c in !d;(f;c);(c~`i)&f~`count;(f;`i);()]}
QS.std:{a:QS.AF QS.AG?x;(a~(::))|a~QS.gv x}
/ select aggregates by keys through gagg: one key column, or codes of several columns' tuples;
/ () when gagg or the codes decline
QS.fby:{[d;n;ix;b;a]fs:QS.fa[d]'.a;$[|/()~/:fs;();QS.fb1[d;n;ix;b;a;fs]]}
QS.fb1:{[d;n;ix;b;a;fs]nm:&/{`S~@x}'.b;nm:$[nm;&/(*:'.b)in !d;0]
 ks:$[nm;d@*:'.b;QS.at[d;n;ix]'.b];kc:$[1=#ks;(*ks;();());QS.code ks]
 $[()~kc;();QS.fb2[d;n;ix;b;a;fs;(ks;kc;nm)]]}
QS.fb2:{[d;n;ix;b;a;fs;K]ks:K 0;kc:K 1;nm:K 2;m:$[nm&~ix~(::);@[n#0;ix;:;1];(::)]
 vs:{[d;n;ix;nm;f]c:f 1;v:$[c in !d;d c;!n];$[nm|ix~(::);v;v ix]}[d;n;ix;nm]'fs
 r:{[k;m;f;v]`gagg $[m~(::);(f 0;k;v);(f 0;k;v;m)]}[*kc;m]'[fs;vs]
 $[|/()~/:r;();QS.fb3[b;a;ks;kc;r]]}
QS.fb3:{[b;a;ks;kc;r]k:(*r)0;kv:$[1=#ks;,k;QS.dec[k;kc 1;kc 2]];p:QS.srt u:+(!b)!kv
 (u p)!+(!a)!{x[1]y}[;p]'r}
/ codes of the tuples of integer or symbol key columns x: (codes; distinct of each; sizes)
QS.code:{$[&/(@:'x)in`I`S;QS.cd1 x;()]}
QS.cd1:{u:?:'x;z:#:'u;$[(*/z)<2147483647;[c:u?'x;k:0;j:0;do[#z;k:(k*z j)+c j;j+:1];(k;u;z)];()]}
/ key columns of codes k: digits in sizes z, the first column most significant
QS.dec:{[k;u;z]c:(#z)#,!0;j:(#z)-1;while[j>0;q:_k%z j;c[j]:k-q*z j;k:q;j-:1];c[0]:k;u@'c}

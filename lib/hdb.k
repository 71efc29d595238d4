/ hdb.k: databases on disk. \l of a directory changes into it and calls loaddb with ".".
/ At the top of the directory: symbol lists (`sym`, the domain of the enumerated columns, and
/ any other domain an enumeration file names), splayed tables (subdirectories holding a .d
/ file, the symbol list of the column names in order, and one column file per name), and
/ partitions (subdirectories named as dates, else months, else integers, each holding
/ splayed tables) or, when a file par.txt lists directories one per line (segments), the
/ partitions of all of them. A splayed table becomes the global named after its directory, its
/ columns mapped from their files. A table found in the partitions becomes one partitioned
/ table: a dict noting, per partition, its value, row count and column files, with the
/ partition column (date, month or int) first; no column is read at load. Queries choose the
/ partitions their first conditions on the partition column allow and read only the columns
/ they name (Q.psel). Other files and directories are left alone.
/ Every file's header is checked before any global is set: a file that fails fails the load
/ with its error and its path ("format: t/px"), the reason on the line after, and no global
/ changes. So do a table directory of a partition without its .d, a partition holding no
/ table, partitions whose columns read as different types, and a segment par.txt lists twice.

/ path y under directory x
Q.dj:{$[x~,".";y;x,"/",y]}
/ raise the error e with the path p, within the 32 bytes of an error name (a long path keeps
/ its end)
Q.dfail:{[p;e]Q.dfw[p;e;""]}
/ (with the reason w, when not empty, on the line after); a whole path under the working
/ directory is named from there
Q.dfw:{[p;e;w]p:Q.drel p;m:e,": ";k:32-#m;m:m,$[k<#p;"..",(2-k)#p;p];$[#w;`err (m;w);`err m]}
Q.drel:{w:Q.dcwd[];d:w,"/";$[(#w)&(d~(#d)#x)&(#d)<#x;(#d)_x;x]}
/ the working directory ("" when it cannot be read, as when it was removed)
Q.dcwd:{@[{."\\cd"};0;""]}
/ the reason of the error being trapped: the line after its name, when it is indented by two
/ (a caret block's source line is indented by one)
Q.dwhy:{t:`err[::];t:(1+t?"\n")_t;l:(t?"\n")#t;$["  "~2#l;2_l;""]}
/ the name of a trapped error m whose reason is w (a trap hands an 'io error its reason after
/ the name: the name alone goes before a path)
Q.dnm:{[m;w]$[(#w)&m~"io: ",w;"io";m]}
/ f of x, a failure raised again with the path p and its reason
Q.dtry:{[f;x;p].[f;,x;{[p;m]w:Q.dwhy[];Q.dfw[p;Q.dnm[m;w];w]}[p]]}
/ the value of the column file x (a path, or (path; symbol list)), a failure naming the path
Q.drd:{Q.dtry[{`rcol x};x;$[`C~@x;x;*x]]}
/ a name a table can have as a global: letters, then letters and digits
Q.dal:"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
Q.did:{$[#x;(x[0] in Q.dal)&&/x in Q.dal,"0123456789";0]}
/ whether the directory n under d is a splayed table
Q.dtab:{[d;n]$[Q.did n;-1<`fsz Q.dj[Q.dj[d;n];".d"];0]}
/ the directories under d that can be tables, whether each is one, and the other names that
/ could be
Q.dsubs:{l:Q.dtry[{`ldir x};x;x];n:*l;n:n@&Q.did'n;o:l 1;(n;Q.dtab[x]'n;o@&Q.did'o)}
/ whether directory d holds a column file (a file whose header reads as one)
Q.dhc:{f:Q.dj[x]'.[{`ldir x};,x;{(();())}]1;i:0;while[$[i<#f;~.[{`rch x;1};,f i;{0}];0];i+:1];i<#f}
/ whether the name x reads as a value of the partition letter c ("D" date, "M" month, "J" int)
Q.dpt:{[c;x]v:c$x;$[^v;0;x~$v]}
/ what the header of column file x tells (the file itself must be a regular file): (count; the
/ type its column reads as, ` when only reading it tells; the domain it enumerates through:
/ the name an enumeration file records, `sym for the own format's symbol indexes, else `; the
/ size of that domain the file records, -1 for none)
Q.dhd:{Q.dtry[{`rch x};x;x]}
/ the plan of the table in directory s: (name; partition or ::; s; columns; paths; domains;
/ counts; types; domain sizes)
Q.dplan:{[n;p;s]f:Q.dj[s;".d"];c:Q.drd f;$[`S~@c;::;Q.dfail[f;"type"]]
 f:Q.dj[s]'$c;h:Q.dhd'f;(n;p;s;c;f;`$(),{x 2}'h;(0#0),{x 0}'h;`$(),{x 1}'h;(0#0),{x 3}'h)}
/ the columns of plan e whose files record a domain larger than the domain dm holds (its
/ symbol list cut short) fail: their indexes past its end name no symbol
Q.dsz:{[dm;e]{[dm;f;n;z]$[^n;::;z>#dm n;Q.dfw[f;"sym";"it indexes ",($z)," symbols, ",($n)," holds ",$#dm n];::]}[dm]'[e 4;e 5;e 8];}
/ a domain file at the top: a symbol list
Q.ddomf:{[d;n]f:Q.dj[d;$n];v:Q.drd f;$[`S~@v;v;Q.dfail[f;"type"]]}
/ the columns of a plan, read through the domains dm; columns of unequal counts fail
Q.dcols:{[dm;e]v:{[dm;f;n]Q.drd $[^n;f;(f;dm n)]}[dm]'[e 4;e 5]
 $[1<#?#:'v;Q.dfail[e 2;"length"];v]}
/ the table of the columns c with the values v, or the failure named by the path p
Q.dmk:{[c;v;p]Q.dtry[{+x[0]!x 1};(c;v);p]}
/ the row count of the plan e: its column files' counts (headers only), which must agree
Q.dcnt:{[e]r:e 6;$[1<#?r;Q.dfail[e 2;"length"];#r;*r;0]}
/ the plans e of one table's partitions must read each column as one type (an empty general
/ column of an empty partition goes with any): the type most partitions read it as (of equal
/ numbers, the first met); the first partition that differs fails, naming its file
Q.dtyp:{[e]c:(*e)3;$[#c;[t:+{x 7}'e;z:+{(x[6]=0)&x[7]=`A}'e;r:{[t;z]u:t@&~z;$[#u;[g:=u;(!g)@*>#:'.g];*t]}'[t;z]
 i:{[t;z;r]*(&(t=r)&~z),0}'[t;z;r]
 b:{[r;z;t]&~(t=r)|z}[r]'[+z;+t];j:*(&0<#:'b),#e;$[j<#e;[k:*b j;Q.dfw[e[j;4]k;"type";($c k)," reads as ",($t[k]j)," here and as ",($r k)," in ",e[i k;2]]];::]];::]}
/ the partitioned table n of the plans e of the partitions holding it, in partition order (all
/ partitions must list the columns of the first); dm the domains by name. Its column files
/ are read by queries long after the load, so their paths are kept whole (the working
/ directory may change in between).
Q.dpart:{[dm;k;e;n]c:(*e)3;{[c;e]$[c~e 3;::;Q.dfail[Q.dj[e 2;".d"];"mismatch"]]}[c]'e
 Q.dtyp e;r:Q.dcnt'e;f:{[w;f]{[w;p]$[("/"~*p)|~#w;p;w,"/",p]}[w]'f}[Q.dcwd[]]'{x 4}'e
 `.Q.pt`n`k`c`v`r`f`d`m!(n;+/r;k;c;{x 1}'e;r;f;{x 5}'e;dm)}
/ the partitions among the directory names ds under the directories ps (one each): (letter
/ index, 3 for none; paths; values), in the order of the values
Q.dparts:{[ps;ds]m:{[ds;c]Q.dpt[c]'ds}[ds]'"DMJ";k:$[#ds;(|/'m)?1;3]
 w:$[k<3;&m k;!0];n:Q.dj'[ps w;ds w];v:$[k<3;"DMJ"[k]$ds w;()];(k;n@<v;v@<v)}
/ the segments par.txt under d lists (its non-blank lines, relative to d unless absolute) and
/ their directory names: (directory of each name; names); a segment listed twice (its path
/ without empty and "." steps) would count its rows twice, and fails
Q.dsegs:{[d]f:Q.dj[d;"par.txt"];l:Q.dtry[{0:x};f;f];l:l@&0<#:'l:{x@&~x in" \r\t"}'l
 l:{[d;x]$["/"~*x;x;Q.dj[d;x]]}[d]'l;n:Q.dnorm'l;u:&~(!#n)=n?n
 $[#u;Q.dfw[f;"domain";"it lists the segment ",(l u 0)," twice"];::]
 ds:{.[{*`ldir x};,x;{[p;m]w:Q.dwhy[];Q.dfw[p;Q.dnm[m;w];"listed in par.txt: ",w]}[x]]}'l
 (,/(#:'ds)#',:'l;,/ds)}
Q.dnorm:{p:"/"\x;p:p@&~(p~\:"")|p~\:,".";$["/"~*x;"/";""],"/"/p}
/ the plans of the splayed tables and of the partitions' tables under d; (letter index;
/ plans of the splayed tables; plans of the partitions' tables; top-level file names). The
/ partitions' tables are the directories with a .d in any partition, and those every one of
/ several partitions holds (of one partition, those holding a column file); a partition may
/ lack a table but must hold one, and what it holds under a table's name must be a directory.
/ A directory of a partition named as a table of another partition is planned as that table:
/ one without its .d, a partition without tables (naming the first table it lacks, else a name
/ that could be one on no directory, else the partition) or a table's name on no directory
/ fails the load instead of leaving the partition's rows, or the table, out. Other
/ directories (no .d, no column file, in one partition of several or in the only one) are
/ left alone.
Q.dplans:{[d]l:Q.dtry[{`ldir x};d;d];ds:l 0;sg:(#l 1)>(l 1)?"par.txt"
 g:$[sg;Q.dsegs d;((#ds)#,d;ds)];p:Q.dparts[g 0;g 1]
 sn:$[sg;ds;ds@&~(Q.dj[d]'ds)in p 1];sn:sn@&Q.dtab[d]'sn
 se:{[d;n]Q.dplan[`$n;::;Q.dj[d;n]]}[d]'sn
 sb:Q.dsubs'p 1;tn:?,/{x[0]@&x 1}'sb;an:?,/{x 0}'sb
 tn:?tn,$[1<#sb;an@&{[sb;n]&/{[n;b](#b 0)>(b 0)?n}[n]'sb}[sb]'an;1=#sb;[an:an@&~an in tn;an@&{[s;n]Q.dhc Q.dj[s;n]}[*p 1]'an];()]
 pe:,/{[tn;s;v;b]{[s;v;n]Q.dplan[`$n;v;Q.dj[s;n]]}[s;v]'Q.dpin[tn;s;b]}[tn]'[p 1;p 2;sb]
 (*p;se;pe;l 1)}
/ the directories of partition s (b from Q.dsubs) to plan as its tables, of the tables tn
Q.dpin:{[tn;s;b]m:b[0]@&b[0]in tn;x:tn@&~tn in b 0;{[s;n]f:Q.dj[s;n];$[-1=`fsz f;::;Q.dpd f]}[s]'x
 $[#m;m;#tn;Q.dpd Q.dj[s;*tn];#b 2;Q.dpd Q.dj[s;*b 2];Q.dfw[s;"io";"it holds no table"]]}
/ a partition's table directory f that is missing or no directory fails
Q.dpd:{s:`fsz x;$[-2=s;::;Q.dfw[x;"io";$[-1=s;"no such file or directory";"not a directory"]]]}
/ the globals the database under d defines: (names; values), everything read
Q.dload:{[d]r:Q.dplans d;se:r 1;pe:r 2
 dn:?(,/{x 5}'se,pe),$[(#r 3)>(r 3)?"sym";`sym;()];dn:dn@&~^dn
 dm:dn!Q.ddomf[d]'dn;Q.dsz[dm]'se,pe;st:{[dm;e]Q.dmk[e 3;Q.dcols[dm;e];e 2]}[dm]'se
 k:$[3>*r;`date`month`int@*r;`];tn:?{x 0}'pe
 pt:{[dm;k;pe;n]Q.dpart[dm;k;pe@&n={x 0}'pe;n]}[dm;k;pe]'tn
 (dn,({x 0}'se),tn;(dm dn),st,pt)}
loaddb:{r:Q.dload x;{.[x;();:;y]}'[r 0;r 1];}

/ ---- partitioned tables ----------------------------------------------------------------
/ a partitioned table is the dict Q.dpart makes: `.Q.pt the name, n the row count, k the
/ partition column, c the other columns, then per partition v its value, r its row count, f
/ the paths of its column files (in the order of c) and d their domain names; m the domains
Q.ispt:{$[`m~@x;$[`S~@!x;$[1<#!x;`.Q.pt~*!x;0];0];0]}
/ update, delete and insert would rewrite the files: the error names the table
Q.pro:{n:$x`.Q.pt;`err $[12<#n;(10#n),"..";n],": select into memory"}
Q.pnw:{$[`s~@x;$[Q.ispt .[{. x};,x;{[e]0}];Q.pro[. x];::];::]}
Q.pcols:{(x`k),x`c}
/ column c of partition j: the partition's value repeated, or the column file read (mapped)
Q.pcol:{[p;j;c]$[c~p`k;(p[`r]j)#p[`v]j;[i:p[`c]?c;n:p[`d][j]i;f:p[`f][j]i;Q.drd $[^n;f;(f;p[`m]n)]]]}
/ the table of the columns cs of partition j; of partitions J joined in their order (no
/ partition: the columns' empty values)
Q.ptab:{[p;j;cs]+cs!Q.pcol[p;j]'cs}
Q.pall:{[p;J;cs]$[#J;$[(2>#J)|Q.pws[p;J;cs;1];+cs!{[p;J;c],/Q.pcol[p;;c]'J}[p;J]'cs;Q.pwf[p;J;cs]];0#Q.ptab[p;0;cs]]}
/ Joining partitions fails with 'wsfull before it reads a column (one partition's columns are
/ mapped, not copied) when the joined columns would need more
/ memory than the machine has available, or more address space than the process has left
/ (the columns joined so far and one column's files mapped beside its copy): their bytes are
/ those of their files (8 a row for the partition column). Q.PWS, when not null, is the bytes
/ available instead of what `mav tells (memory; address space left, 0W for no limit).
Q.PWS:0N
Q.pjb:{[p;J;c]$[c~p`k;8*+/p[`r]J;[i:p[`c]?c;+/{[p;i;j]0|`fsz p[`f][j]i}[p;i]'J]]}
Q.pav:{$[^Q.PWS;`mav 0;2#Q.PWS]}
/ whether the columns cs of the partitions J joined fit in 1/k of what is available
Q.pws:{[p;J;cs;k]b:Q.pjb[p;J]'cs;n:+/b;a:Q.pav[]%k;~(n>a 0)|(n+|/0,b)>a 1}
/ the 'wsfull of joining them
Q.pwf:{[p;J;cs]n:+/Q.pjb[p;J]'cs;a:Q.pav[];m:{$[x=0W;"no limit";x<1048576;($x)," bytes";($_x%1048576)," MB"]}
 `err ("wsfull";($p`.Q.pt),": its columns joined need ",(m n),"; ",(m a 0)," available, address space ",m a 1)}
/ the whole table (0!, unkey) and its first rows (display)
Q.pread:{Q.pall[x;!#x`v;Q.pcols x]}
Q.phead:{m:Q.R+1;J:&m>0,-1_+\x`r;t:Q.pall[x;J;Q.pcols x];(m&#t)#t}

/ select and exec over partitioned table p, where c, by b, aggregates a (as qfsel takes them):
/ the leading conditions on the partition column choose the partitions; the route (Q.prt)
/ gives each column its way: the dense one over all the partitions chosen at once (Q.pd1), per
/ partition with the results combined (Q.pf1), or over the selected partitions' named
/ columns joined (Q.pgen); the columns of each way run together and are joined in the query's
/ order. A query naming i reads every partition the general way (i counts the rows of the
/ whole table)
Q.psel:{[p;c;b;a]P:Q.prt[p;c;b;a];$[~`m~@a;Q.pgt[p;P;c;b;a;1];&/`general=P`w;Q.pgt[p;P;c;b;a;#P`a];Q.pr1[p;P;c;b]]}
/ the general way for every column (m of them), as the route taken (QS.TKN)
Q.pgt:{[p;P;c;b;a;m]r:Q.pg1[p;P;c;b;a];.[`QS.TKN;();:;m#`general];r}
Q.pr1:{[p;P;c;b]a:P`a;w:P`w;o:!a;k:{[a;o;w;x]o@&w=x}[a;o;w]'`pagg`ppart`general
 r:$[#k 0;Q.pd1[p;P`J;b;(k 0)#a];()];r:$[Q.PD~r;();r];g:(k 2),$[()~r;k 0;0#`]
 q:$[#k 1;Q.pfn[p;P`J;P`c;b;(k 1)#a;Q.pcs[p;Q.pqn[P`c;b;(k 1)#a]]];()];q:$[Q.PD~q;();q];g:g,$[()~q;k 1;0#`]
 h:$[#g;Q.pg1[p;P;c;b;(o@&o in g)#a];()];R:(r;q;h)@&~()~/:(r;q;h);R:$[1=#R;*R;QS.mj[o;R]]
 .[`QS.TKN;();:;@[w;&(o in g)|()~R;:;`general]];$[()~R;Q.pg1[p;P;c;b;a];0b~b;Q.p1r[a;R];R]}
/ a select by nothing of one row R as the general path assembles its atoms: the integer ones
/ of the table's words at the narrowest width but those that keep a row's item (first and
/ last: as their columns hold them, of a 64-bit column boxed), all of them squeezed together,
/ each taken once
Q.p1r:{[a;R]$[1=#R;[w:{$[(`A~@x)&2=#x;$[(`S~@*x)&1=#*x;**x;`];`]}'.a;C:{[f;c]$[(`I~@c)&(f in QS.AN)&~QS.kw f;`nrw c;c]}'[w;.+R]
 +(!+R)!{1#x}'{*x}'C];R]}
/ the general way for columns a: the partitions chosen and the conditions left, every partition
/ and every condition when the query names i
Q.pg1:{[p;P;c;b;a]u:Q.pqn[c;b;a];$[`i in P`u;Q.pgen[p;!#p`v;c;b;a;u];Q.pgen[p;P`J;P`c;b;a;u]]}
/ the columns a query of names u reads, the partition column with them
Q.pcs:{[p;u]cs:Q.pcols p;cs@&(cs in u)|cs=p`k}
/ the route of a select over partitioned table p as plan shows it, with the partitions each
/ aggregate reads (parts)
Q.pplan:{[p;c;b;a]P:Q.prt[p;c;b;a];A:$[`m~@a;a;()~a;(0#`)!();(,`x)!,a];d:{x!x}Q.pcols p
 w:$[`m~@a;P`w;(#A)#`general];y:$[`m~@a;P`y;(#A)#,"not a select of columns"]
 J:{[p;P;w]p[`v]$[(`general~w)&`i in P`u;!#p`v;P`J]}[p;P]'w
 r:QS.ptb{[d;n;t;w;y](n;QS.pw t;QS.pcl[d;t];w;y)}[d]'[!A;.A;w;y];r[`parts]:$[#J;J;()];r}
/ The route of a select over partitioned table p: P holds J the partitions its leading
/ conditions choose, c the conditions left, u the names the query reads, a the columns (a dict,
/ none for an exec of one tree), w per column its way (`pagg, `ppart or `general) and y per
/ column the reason it does not take the dense way, then the one per partition ("" none)
Q.prt:{[p;c;b;a]u:Q.pqn[c;b;a];L:Q.plead[p;c];J:Q.pwh[p;L 0];A:$[`m~@a;a;(0#`)!()]
 dq:Q.pdq[p;J;L 1;b;A];pq:Q.ppq[p;J;L 1;b;A;u]
 dy:$[#dq;(#A)#,dq;Q.pdy[p;J]'.A];py:$[#pq;(#A)#,pq;Q.ppy[p;J]'.A]
 w:{[x;y]$[0=#x;`pagg;0=#y;`ppart;`general]}'[dy;py];y:{[x;y;w]$[`pagg~w;"";`ppart~w;x;x,"; ",y]}'[dy;py;w]
 `J`c`u`a`w`y!(J;L 1;u;A;w;y)}
/ why the query's shape keeps it from the dense way ("" none)
Q.pdq:{[p;J;c;b;a]$[~Q.PDN;"Q.PDN 0";0=#J;"no partition chosen";#c;"a condition not on the partition column";0=#a;"no columns"
 ~(b~0b)|`m~@b;"not a select";b~0b;Q.pdr[p;J;b;a];~1=#b;"by several keys";Q.pdk[p;J;*.b];Q.pdr[p;J;b;a];"by neither an enumerated column nor the partition column"]}
/ why the address space left keeps it from the dense way, which maps the columns of every
/ partition at once ("" none: no limit, or room for twice them, the work beside them included);
/ the partitions then go one by one
Q.pdr:{[p;J;b;a]r:(Q.pav[])1;$[r=0W;"";r<2*+/Q.pjb[p;J]'Q.pcs[p;Q.pqn[();b;a]];"the columns of all the partitions need more address space than is left";""]}
/ why aggregate w does not take the dense way ("" none): pagg takes the aggregates of Q.PDO of
/ a column (of two for a weighted one), first and last only of an enumerated one
Q.pdy:{[p;J;w]$[~Q.pda[p`c;w];"not an aggregate pagg takes";`count~**w;"";~&/^Q.pdd[p;J]'{*x}'1_w;$[(**w)in`first`last;"";"pagg reads an enumerated column as its indexes"];Q.pty[p;J;w;`pagg]]}
/ why engine e does not take the types of aggregate w's columns (seen in the first partition)
Q.pty:{[p;J;w;e]c:{*x}'1_w;l:{[p;J;x]QS.tl Q.pcol[p;*J;x]}[p;J]'c;$[QS.ek[**w;e;l];"";($**w)," ",(" "/$c),": type ",l]}
/ why the query's shape keeps it from the per-partition way ("" none)
Q.ppq:{[p;J;c;b;a;u]cs:Q.pcols p;$[~Q.PFP;"Q.PFP 0";`i in Q.pqn[c;b;((!a)@&~Q.pci'.a)#a];"names i";2>#J;"one partition: its columns are the table";0=#a;"no columns"
 ~(b~0b)|`m~@b;"not a select";~$[`m~@b;&/Q.prc[cs]'.b;1];"by not columns or row-by-row functions of them"
 ~$[#c;&/Q.prow[cs]'c;1];"a condition not row by row";Q.pgw[p;J;b;u];"by other columns over few rows (Q.PGN): joined is faster"
 Q.pgx[p;J;a;u];"float sums over few rows (Q.PGN): joined is faster than combining the partitions' exact sums";""]}
/ why aggregate w does not take the per-partition way: its word combines across partitions
/ (Q.PAG), of a column or a row-by-row function of columns (of two, a word of two columns:
/ of the types the table gives the way); avg of int or float values
Q.ppy:{[p;J;w]cs:Q.pcols p;$[Q.pci w;"";~(`A~@w)&(#w)in 2 3;"not an aggregate";~(`S~@*w)&1=#*w;"not an aggregate of a column"
 ~&/Q.prc[cs]'1_w;"not an aggregate of a column or a row-by-row function of columns"
 ~(**w)in !Q.PAG;($**w)," does not combine across partitions";~QS.std[**w];($**w)," is defined again"
 ~(#w)=1+QS.ar[**w;`nargs];"not an aggregate of a column";3=#w;Q.pwy[p;J;w]
 ~(**w)in`avg,Q.PMO;"";Q.pet[p;*J;w 1]in`I`F;"";($**w)," of values neither int nor float"]}
Q.pwy:{[p;J;w]l:Q.pel[p;*J]'1_w;$[~QS.ek[**w;`ppart;l];($**w)," of ",(" and "/Q.ptn'l)," is not taken per partition"
 (`self~QS.ar[**w;`fin])&&/l in"xhij";($**w)," of two integer columns is a long, not a sum of float products";""]}
/ the storage letter of the values of tree w over partition j (x h i j f b, else the type's)
Q.pel:{[p;j;w]cs:Q.pcs[p;QS.nms w];QS.tl@*.+QS.sel[0#Q.ptab[p;j;cs];();0b;(,`x)!,w]}
/ the name of storage letter l
Q.ptn:{$[(x:*x)in"xhijfbSC";("byte";"short";"int";"long";"float";"bool";"symbol";"char")"xhijfbSC"?x;"type ",,x]}
/ whether tree w is count i (the rows, as in each partition)
Q.pci:{x~(,`count;,`i)}
/ whether tree w is a column of cs or a row-by-row function of them
Q.prc:{[cs;w]$[Q.prow[cs;w];Q.pnc[cs;w];0]}
/ the type of the values of tree w over partition j (evaluated over none of its rows)
Q.pet:{[p;j;w]cs:Q.pcs[p;QS.nms w];@*.+QS.sel[0#Q.ptab[p;j;cs];();0b;(,`x)!,w]}
/ A by of other columns than the partition column, over partitions of at most Q.PGN rows in
/ all, goes the general way: joining the mapped columns is a copy at memory speed, and one
/ grouped aggregate over them costs less than one per partition (each paying its own set-up
/ and symbol encoding) and the select combining them. A by of the partition column, and no
/ by, stay per partition; past Q.PGN rows, or when the columns joined would take more than a
/ quarter of the memory available (Q.pws), the partitions are taken one at a time (memory).
Q.PGN:33554432
Q.pgw:{[p;J;b;u]$[`m~@b;$[#*Q.pby[p;b];0;Q.PGN<+/p[`r]J;0;Q.pws[p;J;Q.pcs[p;u];4]];0]}
/ So do float sums (sum or wsum of a float, avg, wavg and the moments) by any keys or none over
/ those rows: combining the partitions' exact sums costs more than the copy
Q.pgx:{[p;J;a;u]$[Q.PGN<+/p[`r]J;0;~|/Q.pxf[p;*J]'.a;0;Q.pws[p;J;Q.pcs[p;u];4]]}
Q.pxf:{[p;j;w]$[~(`A~@w)&(#w)in 2 3;0;~(`S~@*w)&1=#*w;0;(**w)in`avg`wavg,Q.PMO;1;(**w)in`sum`wsum;|/`F=Q.pet[p;j]'1_w;0]}
/ the names a query's trees refer to
Q.pqn:{[c;b;a]?,/QS.nms'c,$[`m~@b;.b;()],$[`m~@a;.a;()~a;();,a]}
/ the indexes of the partitions the conditions c on the partition column keep
Q.pwh:{[p;c]n:#p`v;J:QS.wh[(,p`k)!,p`v;n;c];$[J~(::);!n;J]}
/ (leading conditions on the partition column, with their constants evaluated; the rest)
Q.plead:{[p;c]$[#c;[e:Q.ppc[p]'c;m:+/&\{~()~x}'e;(m#e;Q.dr[m;c])];(();c)]}
/ condition w on the partition column alone: =, <, >, <=, >= of an atom, in a list, within a
/ range, or a conjunction of them; the condition with its constant evaluated, else ()
Q.PC:(*`p "a=b";*`p "a<b";*`p "a>b";`Q`le;`Q`ge)
Q.PA:*`p "a&b"
/ whether tree t names a column of cs or i
Q.pnc:{[cs;t]0<+/(QS.nms t)in cs,`i}
Q.ppc:{[p;w]k:,p`k;cs:Q.pcols p;$[~(`A~@w)&3=#w;();[h:*w;x:w 1;y:w 2
 $[h~Q.PA;[l:Q.ppc[p;x];r:Q.ppc[p;y];$[(()~l)|()~r;();(h;l;r)]]
  ~|/h~/:Q.PC,(,`in;,`within);()
  Q.pnc[cs;$[x~k;y;x]];()
  (x~k)&|/h~/:(,`in;,`within);(h;k;QS.k QS.ev[QS.E0;y])
  (|/h~/:Q.PC)&(x~k)|y~k;[e:QS.ev[QS.E0;$[x~k;y;x]];$[e~*e;$[x~k;(h;k;QS.k e);(h;QS.k e;k)];()]]
  ()]]]}

/ The dense way, for a select whose only conditions choose partitions, by nothing, by one
/ enumerated column or by the partition column, of aggregates pagg takes (the table of
/ aggregates' rows naming it) of columns (count of i too): the builtin pagg over the mapped
/ columns of all the partitions chosen at once, one pass per aggregate into dense accumulators,
/ the group keys the enumeration's indexes (into one domain: dense, bounded by its size); the
/ groups met, in the order of their keys, are the result. Enumerated columns are read as their
/ indexes (first and last of them only). Q.PDN 0 turns it off; a decline is Q.PD.
/ Q.PDO: each aggregate pagg takes with its code in the table (count is the rows of the group)
Q.PDN:1
Q.PDO:{w:QS.AN@&{`pagg in x}'QS.AGL`engines;w!{$[`count~x;!0;,QS.ar[x;`code]]}'w}0
/ whether w is an aggregate of Q.PDO of a column of cs (or count of i), of two for a word of two
Q.pda:{[cs;w]$[(`A~@w)&(#w)in 2 3;$[(`S~@*w)&&/{`S~@x}'1_w;$[(1=#*w)&&/{1=#x}'1_w;[f:**w;x:{*x}'1_w
 $[(f in !Q.PDO)&QS.std[f];$[(#x)=QS.ar[f;`nargs];(&/x in cs)|(f=`count)&x~,`i;0];0]];0];0];0]}
/ the domain of column x over the partitions J: its one name, else `
Q.pdd:{[p;J;x]i:p[`c]?x;n:?{[p;i;j]p[`d][j]i}[p;i]'J;$[1=#n;*n;`]}
/ whether by tree k names an enumerated column or the partition column
Q.pdk:{[p;J;k]$[`S~@k;$[1=#k;$[(*k)in p`c;~^Q.pdd[p;J;*k];(*k)~p`k];0];0]}
/ column x of the partitions J, an enumerated one (e) as its indexes
Q.pdc:{[p;J;x;e]i:p[`c]?x;$[e;{[p;i;j]Q.drd p[`f][j]i}[p;i]'J;Q.pcol[p;;x]'J]}
/ (S: f the aggregates' words, x their columns, v the columns read, dv their domains, y the
/ values of the weighted ones (` for the others))
Q.pd1:{[p;J;b;a]f:{**x}'.a;x:{*x 1}'.a;y:{$[3=#x;*x 2;`]}'.a;v:?(x@&~f=`count),y@&~^y;dv:Q.pdd[p;J]'v
 $[&/(f@&(x in v@&~^dv)&~f=`count)in`first`last;Q.pd2[p;J;b;a;(f;x;v;dv;y)];Q.PD]}
/ (by the partition column: a group per partition, the partitions' values its keys)
Q.pd2:{[p;J;b;a;S]v:S 2;k:$[`m~@b;*(.b)0;`];q:Q.PDO S 0;n:#:'q;kp:k~p`k
 dm:$[^k;0#`;kp;p[`v]J;p[`m]Q.pdd[p;J;k]];y:{[v;y]$[^y;-1;v?y]}[v]'S 4
 r:`pagg ($[^k;1;#dm];p[`r]J;$[^k;();kp;(0#0),!#J;Q.pdc[p;J;k;1]];Q.pdc[p;J]'[v;~^S 3];(0#0),,/n#'v?S 1;(0#0),,/q;(0#0),,/n#'y)
 $[()~r;Q.PD;Q.pd3[b;!a;(4#S),(p`m;dm;+\0,-1_n);r]]}
/ the aggregates from the kernel's results r (s: where each one's start), the groups met
/ (rows counted) in the order of their symbols dm
Q.pd3:{[b;o;S;r]f:S 0;x:S 1;v:S 2;dv:S 3;m:S 4;dm:S 5;c:*r;r:1_r
 y:{[c;r;f;s]$[f~`count;c;r s]}[c;r]'[f;S 6]
 y:{[v;dv;m;f;x;y]d:dv v?x;$[(f in`first`last)&~^d;(m d)y;y]}[v;dv;m]'[f;x;y]
 $[0b~b;+o!y;[g:&0<c;g:g@<dm g;(+(,*!b)!QS.nk@,dm g)!+o!QS.nw'[f;y@\:g]]]}

/ the general way: the named columns (every column for a query naming none) of the partitions
/ J joined, and the query over them; a select of rows (Q.prok) filters partition by partition
Q.pgen:{[p;J;c;b;a;u]cs:Q.pcols p;cs:$[()~a;cs;cs@&(cs in u)|cs=p`k]
 $[Q.prok[p;J;c;b;a];Q.prsel[p;J;c;a;cs];QS.sel[Q.pall[p;J;cs];c;b;a]]}
/ A select without by or aggregates, of columns and row-by-row functions of them, whose
/ conditions all act row by row, over more than one partition: each partition's named columns
/ are filtered there and the rows kept are joined at the end, so memory holds one partition's
/ columns and the answer, not every partition's columns joined. Q.PRS 0 turns it off.
Q.PRS:1
Q.prok:{[p;J;c;b;a]cs:Q.pcols p;ok:Q.PRS&(1<#J)&(0b~b)&0<#c;ok:$[ok;&/Q.prow[cs]'c;0]
 $[ok;$[()~a;1;`m~@a;&/{[cs;w]Q.prow[cs;w]&Q.pnc[cs;w]}[cs]'.a;0];0]}
/ (joined one by one: a raze of tables that kept no rows would lose their columns)
Q.prsel:{[p;J;c;a;cs]r:{[p;c;a;cs;j]`mfl 0;QS.sel[Q.ptab[p;j;cs];c;0b;a]}[p;c;a;cs]'J;(*r){x,y}/1_r}
/ the decline of the per-partition way
Q.PD:(`hdb;`decline)
/ the per-partition way, for a select whose conditions act row by row, whose by names columns
/ or row-by-row functions of them and whose aggregates combine across partitions (the table of
/ aggregates' rows naming ppart) of a column or a row-by-row function of columns: each
/ partition's partial results (avg of int or float values as a sum and a count of the values
/ that are not null, and the count of rows kept), then the same select by the keys over them,
/ each partial combined by its word in Q.PAG (avg: the sum of the sums over the sum of the
/ counts; the moments' words in two rounds, Q.pm1); else Q.PD
Q.PAG:{w:QS.AN@&{`ppart in x}'QS.AGL`engines;w!QS.ar[;`comb]'w}0
/ Q.PFP 0 turns the per-partition way off (the general way gives the same value)
Q.PFP:1
/ whether condition w acts row by row: columns and atoms under comparisons, arithmetic and
/ the logical verbs, in and within of constants
Q.PR:({*`p x}'("a=b";"a<b";"a>b";"a+b";"a-b";"a*b";"a%b";"a&b";"a|b";"a^b";"~a";"^a";"-a")),(`Q`le;`Q`ge;`Q`ne)
Q.prow:{[cs;w]$[`S~@w;$[1=#w;(*w)in cs;0];~`A~@w;w~*w;1=#w;0
 |/(*w)~/:(,`in;,`within);$[3=#w;Q.prow[cs;w 1]&~Q.pnc[cs;w 2];0]
 |/(*w)~/:Q.PR;&/Q.prow[cs]'1_w;QS.cast w;Q.prow[cs;w 2];0]}
/ A by key that is the partition column is one value per partition: each partition's results
/ get it as a column instead of being grouped by it (B: those keys; the by without them).
/ Hidden names N: the rows kept (counted on the column c0, when no by is left: a partition
/ that keeps no row then gives a row of its own), the sums and the counts of the values that
/ are not null of the avg arguments x v (columns or row-by-row functions of them)
Q.pf1:{[p;J;c;b;a;cs]B:Q.pby[p;b];cs:cs@&cs in Q.pqn[c;B 1;a];c0:*(cs@&~cs=p`k),p`k
 $[Q.pnum[p;*J;a];Q.pf4[p;J;c;b;a;(B;?cs,c0;c0)];Q.PD]}
/ (columns named as a key of the by, select s:sum px by date,s, run under hidden names and are
/ named back after: the partial results and sums' terms are tables of the keys beside them)
Q.pfn:{[p;J;c;b;a;cs]n:$[`m~@b;(!a)@&(!a)in!b;0#`];$[0=#n;Q.pf1[p;J;c;b;a;cs]
 [h:`$"hdb.r",/:$!#n;k:!a;k[k?n]:h;R:Q.pf1[p;J;c;b;k!.a;cs];$[Q.PD~R;R;[d:+.R;k:!d;k[k?h]:n;(!R)!+k!.d]]]]}
/ whether the values of the avg aggregates are int or float (seen in partition j)
Q.pnum:{[p;j;a]x:?{x 1}'(.a)@&{(**x)in`avg,Q.PMO}'.a;$[#x;&/(Q.pet[p;j]'x)in`I`F;1]}
Q.PNN:`p "~^a"
Q.pf4:{[p;J;c;b;a;K]$[|/{(**x)in Q.PMO}'.a;Q.pm1[p;J;c;b;a;K];Q.pf5[p;J;c;b;a;K]]}
/ (the arguments that are no columns are each partition's hidden columns H, evaluated over its
/ rows before the select, so the aggregates stay aggregates of columns; so are the flags of the
/ values of the avg arguments that are not null, named as their counts)
/ (a word of two columns combined by sums, weights x of values y, goes as a sum of x*y when
/ its state is itself, as an average whose counts are x*~^y when a ratio: the sums over the
/ pairs without a null, as the word's)
/ (the avg of int values sums the floats they convert to, as the word does, exactly over the
/ partitions as float sums are: their integer sums would wrap past 2^63)
Q.pf5:{[p;J;c;b;a;K]W:Q.pwt[p;*J]'.a;T:*:'W;z:{x 2}'W;z:z@&~()~/:z;Z:`$"hdb.z",/:$!#z;f:{**x}'T;v:&f=`avg
 x:@[{x 1}'T;v@&{[p;j;w]$[2=#w;`I~Q.pet[p;j;w 1];0]}[p;*J]'(.a)v;{(QS.V2 0;0.0;x)}]
 R:Q.pf9[p;J;c;b;K;W;((!a),Z;f,(#z)#`sum;x,z)];$[(0=#Z)|Q.PD~R;R;Q.pzf[R;`m~@b;Z]]}
Q.pf9:{[p;J;c;b;K;W;A]o:A 0;f:A 1;x:A 2;v:&f=`avg;h:`$"hdb.",/:$!1+2*#v
 Q.pf8[p;J;c;b;K;(o;f;x;v;(*h;h@1+2*!#v;h@2+2*!#v);&~f=`avg;({x 1}'W)v)]}
/ R without its flag columns Z, or Q.PD when a group has a flag
Q.pzf:{[R;kb;Z]d:+$[kb;.R;R];$[0<+/,/d Z;Q.PD;[d:+(k@&~(k:!d)in Z)#d;$[kb;(!R)!d;d]]]}
Q.pwt:{[p;j;x]$[3=#x;[l:Q.pel[p;j]'1_x;X:$["f"=*l 0;x 1;Q.pfl x 1];P:Q.pwm[X;x 2]
  $[`ratio~QS.ar[**x;`fin];((,`avg;P);Q.pwm[X;(Q.PNN 0;(Q.PNN[1]0;x 2))];$[("j"=*l 0)&"f"=*l 1;Q.pbig x 1;()]);((,`sum;P);();())]];(x;(Q.PNN 0;(Q.PNN[1]0;x 1));())]}
/ (weights of any numeric type are summed as floats, exactly, and multiply the values as floats,
/ as the word takes them; the word keeps long weights of float values as longs, whose sum equals
/ the exact float sum of the weights unless one of them passes 2^53: such a group, flagged by a
/ hidden count, sends the query the general way)
Q.PF:`p "`float$a"
Q.pfl:{(Q.PF 0;Q.PF 1;x)}
Q.PB:`p "(`abs a)>9007199254740992"
Q.pbig:{(Q.PB 0;(Q.PB[1]0;x);Q.PB 2)}
Q.pwm:{(QS.V2 2;x;y)}
Q.pf8:{[p;J;c;b;K;A]o:A 0;f:A 1;x:A 2;v:A 3;N:A 4;w:A 5;Y:Q.pfh[K 1;x;N 2;A 6]
 a1:((o w),N[1],N 2)!({[f;x](,f;,x)}'[f w;Y[0]w]),({(,`sum;,x)}'Y[0]v),{(,`sum;,x)}'N 2
 a1:$[0b~K[0]1;((,N 0)!,(,`count;,K 2)),a1;a1]
 Q.pf3[p;J;c;b;K 0;K 1;(o;f;x v;v;N;a1;(o@w@&f[w]=`sum),N[1],N 2;Y 1)]}
/ (the columns the aggregates' arguments x name, or hidden ones; the hidden columns' trees,
/ the counts n of the averages among them, of trees d)
Q.pfh:{[cs;x;n;d]nc:{[cs;x]~$[`S~@x;$[1=#x;(*x)in cs,`i;0];0]}[cs]'x;xh:`$"hdb.x",/:$!#x;an:{[n;h;x]$[n;h;*x]}'[nc;xh;x]
 (an;((xh@&nc)!x@&nc),n!d)}
/ Variances and deviations (the words whose partial states combine as moments, Q.PMO) take two
/ rounds over the partitions, as over the table read whole: the groups' averages of their
/ values (the select with avg in their place), then each partition's sums of the squares of
/ the deviations of its rows from their groups' averages (hidden columns: the values v and the
/ averages m of each), the counts of those squares and of the values that are not null, and of
/ the squares that are null where the value is not (a deviation from an infinite average),
/ which sends the query the general way as it does the table read whole. var and dev: the sum
/ of the squares over their count; svar and sdev over one less than the values (0n for none).
Q.PMO:{w:QS.AN@&`moments=QS.AGL`comb;w@&(w in !Q.PAG)&1=QS.ar[;`nargs]'w}0
Q.pm1:{[p;J;c;b;a;K]o:!a;f:{**x}'.a;m:&f in Q.PMO;x:{x 1}'(.a)m;a1:a;a1[o m]:{(,`avg;x)}'x
 R:Q.pf5[p;J;c;b;a1;K];$[Q.PD~R;Q.PD;Q.pm2[p;J;c;b;K;R;(o m;f m;x)]]}
/ (E: the columns of these words, their words and values; hidden names h: the values, their
/ groups' averages, the squares of the deviations, their counts, the counts of the values and
/ the squares that are null where the value is not)
Q.pm2:{[p;J;c;b;K;R;E]kb:`m~@b;h:{[y;n]`$("hdb.",y),/:n}[;$!#*E]'("v";"m";"q";"n";"c";"z");ag:(,/2_h)!{(,`sum;,x)}',/2_h
 M:$[kb;(!R)!+h[1]!(+.R)E 0;h[1]!*:'(+R)E 0]
 Q.pm5[(p;c;K 0;K 1;h;ag;M;$[kb;(!b)!,'!b;0b];kb;E 2);R;E;J]}
/ the partitions' sums combined: the general way (Q.PD) when a square is null where its value
/ is not, else the words' values in R's columns
Q.pm5:{[G;R;E;J]h:G 4;kb:G 8;P:Q.pm4[G]'J;k:0<*:'P;P:{x 1}'P;S:QS.sel[$[|/k;,/P@&k;*P];();G 7;G 5];D:+$[kb;.S;S]
 $[0<+/,/D h 5;Q.PD;$[kb;~(!R)~!S;0];Q.PD;Q.pm3[R;kb;E 0;E 1;D h 2;D h 3;D h 4]]}
/ partition j's rows kept, with the keys, the values and their groups' averages, summed by key
Q.pm4:{[G;j]p:G 0;B:G 2;h:G 4;`mfl 0;T:QS.sel[Q.ptab[p;j;G 3];G 1;0b;$[`m~@B 1;B 1;(0#`)!()],h[0]!G 9]
 T:$[#*B;+(B[0]!(#B 0)#,(#T)#p[`v]j),+T;T];T:$[G 8;T lj G 6;+(+T),(!G 6)!{[n;y]n#y}[#T]'.G 6]
 v:T h 0;q:{x*x}'v-T h 1;Z:(h 2)!q;Z,:(h 3)!{~^x}'q;Z,:(h 4)!{~^x}'v;Z,:(h 5)!{(^x)&~^y}'[q;v]
 T:+(+T),Z;r:QS.sel[T;();G 7;G 5];r:$[G 8;unkey r;r];(#T;$[Q.PXS;Q.pmx[T;r;G 7;h 2];r])}
/ r with its float sums of squares F as the terms of their exact sums (xsr): 0.0 in r's rows,
/ the other sums 0 in the terms' rows
Q.pmx:{[T;r;bk;F]E:Q.pxc[T;$[`m~@bk;!bk;0#`];F];$[()~E;r;[D:+r;D[F]:{(#x)#0.0}'D F;(+D),+(!+r)!{[E;n;c]$[c in !+E;(+E)c;n#0]}[E;#E]'!+r]]}
Q.pm3:{[R;kb;om;fm;sq;nq;nv]y:{[f;s;n;c]$[f in`var`dev;[r:Q.avv[s;n];$[f~`dev;%r;r]];[r:@[s%-1+c;&0=c;:;0n];$[f~`sdev;%r;r]]]}'[fm;sq;nq;nv]
 $[kb;(!R)!+@[+.R;om;:;y];+@[+R;om;:;y]]}
/ (by keys that are the partition column; the by without them, 0b when none is left)
Q.pby:{[p;b]$[`m~@b;[m:{[k;x]x~,k}[p`k]'.b;k:(!b)@&~m;((!b)@&m;$[#k;k!b k;0b])];(0#`;b)]}
/ each partition's partial results, those that kept rows combined (none did: by nothing the
/ first one's, the aggregates over no rows; by keys none of its rows, no group; the partitions one after
/ another: the kernels of each run on all cores; running the partitions' lambdas under pe
/ would share the table's dict between interpreter threads)
Q.pf3:{[p;J;c;b;B;cs;S]N:S 4
 g:{[p;c;B;cs;S;j]`mfl 0;t:Q.ptab[p;j;cs];t:$[#S 7;+(+t),+QS.sel[t;();0b;S 7];t];F:Q.pft[S;t];t:$[#F;QS.sel[t;c;0b;()];t]
  r:QS.sel[t;$[#F;();c];B 1;S 5];r:$[`m~@B 1;unkey r;r]
  E:$[#F;Q.pxe[t;();B 1;S 5;F];()];k:{[B;p;j;r]$[#*B;+(B[0]!(#B 0)#,(#r)#p[`v]j),+r;r]}[B;p;j]
  (k r;$[()~E;E;k E])}[p;c;B;cs;S]
 q:g'J;E:{x 1}'q;E:E@&{$[()~x;0;0<#x]}'E;q:*:'q;k:{[nn;x]$[nn in !x;0<+/x nn;0<#x]}[*N]'q
 q:$[|/k;,/q@&k;`m~@b;0#*q;*q];R:Q.pf2[q;b;S 0;S 1;N 1;N 2;S 3];$[#E;Q.pf6[R;q;$[1=#E;*E;,/E];b;S;Q.pfs[S;q]];R]}
/ Exact float sums: each partition's float sums come with the terms of their exact sums (xsr),
/ rows of the keys and terms that add up exactly to each group's sum of the partition; the
/ sums combined over the partitions' terms are then exactly rounded, as over the table read
/ whole. Q.PXS 0 combines the partitions' rounded sums instead (within their rounding).
Q.PXS:1
/ the sums of S whose values in the partial results r are floats; whose columns in the
/ partition's table t are (its rows kept are then selected once, for the sums and their terms)
Q.pfs:{[S;r]$[Q.PXS;[n:S 6;n@&{`F~@x}'(+r)n];0#`]}
Q.pft:{[S;t]$[Q.PXS;[n:S 6;n@&{[t;a;x]`F~@t@*(a x)1}[t;S 5]'n];0#`]}
/ the terms of the float sums F of partition table t (where c, by b) over its rows kept
Q.pxe:{[t;c;b;a;F]kn:$[`m~@b;!b;0#`];Q.pxc[QS.sel[t;c;0b;$[`m~@b;b;(0#`)!()],F!{x 1}'a F];kn;F]}
/ a table of the keys kn and the terms (xsr) of the exact sums of each column of F of T by
/ those keys (0.0 in the other columns of F), () for none: the rows sorted by one code per
/ key (its distinct values' index, gkey's codes of several) and the keys' values by code kv
Q.pxc:{[T;kn;F]K:Q.pxq[T;kn];$[()~K;();[k:K 0;m:$[#kn;#*.K 1;1];Q.pxt[T;kn;F;K 1;$[Q.pxg[#k;m];{[T;k;m;v]`xsr (k;T v;m)}[T;k;m]'F;[i:<k;{[T;k;i;v]`xsr (k i;(T v)i)}[T;k;i]'F]]]]]}
/ whether n rows of m codes take xsr's grouped form (an accumulator per code, no sort): few codes
Q.pxg:{[n;m]$[m>8192;0;n>=32*m]}
Q.pxq:{[T;kn]$[0=#kn;((#T)#0;(0#`)!());1=#kn;[x:T@*kn;u:?x;(u?x;kn!,u)];[g:`gkey ({[T;x]T x}[T]'kn);$[()~g;();(g 0;kn!{[T;f;x](T x)f}[T;g 2]'kn)]]]}
Q.pxt:{[T;kn;F;kv;E]r:{[kn;F;kv;i;e]+((!kv)!{[c;x]x c}[e 0]'.kv),F!{[n;i;j;v]$[i=j;v;n#0.0]}[#e 0;i;;e 1]'!#F}[kn;F;kv]'[!#F;E]
 r:r@&0<#:'r;$[0=#r;();1=#r;*r;,/r]}
/ the combined results R with their float sums F (and averages of float sums) summed again
/ over the partitions' sums Z and rests E
Q.pf6:{[R;Z;E;b;S;F]o:S 0;f:S 1;v:S 3;N:S 4;kb:`m~@b;kn:$[kb;!b;0#`];C:N[2]@&(N[1]in F)&~N[2]in F
 X:(+(kn,F,C)!((+Z)kn),((#F)#,(#Z)#0.0),(+Z)C),+(kn,F,C)!((+E)kn,F),{[n;y]n#0}[#E]'C
 X:QS.sel[X;();$[kb;kn!,'kn;0b];(F,C)!{(,`sum;,x)}'F,C];$[$[kb;~(!R)~!X;0];R;Q.pf7[R;kb;+$[kb;.X;X];o;f;v;N;F]]}
Q.pf7:{[R;kb;X;o;f;v;N;F]D:+$[kb;.R;R];w:o@&(f=`sum)&o in F;D[w]:X w;u:&N[1]in F
 D[o v u]:{[X;s;c]Q.avv[X s;X c]}[X]'[N[1]u;N[2]u];$[kb;(!R)!+D;+D]}
Q.pf2:{[t;b;o;f;sn;cn;v]a2:o!{[f;o](,Q.PAG f;,o)}'[f;o];kb:`m~@b;by:$[kb;(!b)!,'!b;0b]
 $[#v;Q.pfa[QS.sel[t;();by;@[a2;o v;:;{(,`sum;,x)}'sn],cn!{(,`sum;,x)}'cn];kb;o v;cn];QS.sel[t;();by;a2]]}
/ the averages a of select r over the counts of their values, the columns cn (then dropped):
/ the sums in a's place
Q.pfa:{[r;kb;a;cn]D:+$[kb;.r;r];D[a]:Q.avv'[D a;D cn];D:(k@&~(k:!D)in cn)#D;$[kb;(!r)!+D;+D]}
/ sums s over counts c (or weights), 0n where that is NaN (0.0%0 gives a NaN of the other
/ sign): where there is no count, or weighted products and weights cancel
Q.avv:{[s;c]Q.nn0 s%c}

/ the public words of this module
Q.words,:`loaddb

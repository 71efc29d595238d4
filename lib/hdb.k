/ hdb.k: databases on disk. \l of a directory changes into it and calls loaddb with ".".
/ At the top of the directory: symbol lists (`sym`, the domain of the enumerated columns, and
/ any other domain an enumeration file names), splayed tables (subdirectories holding a .d
/ file, the symbol list of the column names in order, and one column file per name), and
/ partitions (subdirectories named as dates, else months, else integers, each holding
/ splayed tables). A splayed table becomes the global named after its directory, its columns
/ mapped from their files. A table found in the partitions becomes one global table whose
/ first column (date, month or int) holds each row's partition, rows in partition order; its
/ columns are read whole into memory. Other files and directories are left alone.
/ Everything is read before any global is set: a file that fails to read fails the load with
/ its error and its path ("format: t/px") and no global changes.

/ path y under directory x
Q.dj:{$[x~,".";y;x,"/",y]}
/ raise the error e with the path p, within the 32 bytes of an error name (a long path keeps
/ its end)
Q.dfail:{[p;e]m:e,": ";k:32-#m;`err m,$[k<#p;"..",(2-k)#p;p]}
/ f of x, a failure raised again with the path p
Q.dtry:{[f;x;p].[f;,x;Q.dfail[p]]}
/ the value of the column file x (a path, or (path; symbol list)), a failure naming the path
Q.drd:{Q.dtry[{`rcol x};x;$[`C~@x;x;*x]]}
/ a name a table can have as a global: letters, then letters and digits
Q.dal:"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
Q.did:{$[#x;(x[0] in Q.dal)&&/x in Q.dal,"0123456789";0]}
/ whether the directory n under d is a splayed table
Q.dtab:{[d;n]$[Q.did n;-1<`fsz Q.dj[Q.dj[d;n];".d"];0]}
/ the splayed tables under d, by name
Q.dsub:{n@&Q.dtab[x]'n:*Q.dtry[{`ldir x};x;x]}
/ whether the name x reads as a value of the partition letter c ("D" date, "M" month, "J" int)
Q.dpt:{[c;x]v:c$x;$[^v;0;x~$v]}
/ the domain that column file x enumerates through: the name an enumeration file records,
/ `sym for the own format's symbol indexes, ` for any other file
Q.ddom:{h:Q.dtry[{1:x};(x;0 80);x]
 $[(16<#h)&0xfd20~2#h;`$`c$(n?0x00)#n:16_h;(5<#h)&(0x4b4f5243~4#h)&0x01~h 5;`sym;`]}
/ the plan of the table in directory s: (name; partition or ::; s; columns; paths; domains)
Q.dplan:{[n;p;s]f:Q.dj[s;".d"];c:Q.drd f;$[`S~@c;::;Q.dfail[f;"type"]]
 f:Q.dj[s]'$c;(n;p;s;c;f;Q.ddom'f)}
/ a domain file at the top: a symbol list
Q.ddomf:{[d;n]f:Q.dj[d;$n];v:Q.drd f;$[`S~@v;v;Q.dfail[f;"type"]]}
/ the columns of a plan, read through the domains dm; columns of unequal counts fail
Q.dcols:{[dm;e]v:{[dm;f;n]Q.drd $[^n;f;(f;dm n)]}[dm]'[e 4;e 5]
 $[1<#?#:'v;Q.dfail[e 2;"length"];v]}
/ the table of the columns c with the values v, or the failure named by the path p
Q.dmk:{[c;v;p]Q.dtry[{+x[0]!x 1};(c;v);p]}
/ one table of the plans e of the partitions holding table n, in partition order: the
/ partition column k first, then each column joined over the partitions (all partitions must
/ list the columns of the first)
Q.dpart:{[dm;k;e;n]c:(*e)3;{[c;e]$[c~e 3;::;Q.dfail[Q.dj[e 2;".d"];"mismatch"]]}[c]'e
 v:Q.dcols[dm]'e;r:{$[#x;#*x;0]}'v
 Q.dmk[k,c;(,,/r#'{x 1}'e),{,/x}'$[#c;+v;()];$n]}
/ the partitions among the directory names ds: (letter index, 3 for none; names; values),
/ in the order of the values
Q.dparts:{[ds]m:{[ds;c]Q.dpt[c]'ds}[ds]'"DMJ";k:$[#ds;(|/'m)?1;3]
 n:$[k<3;ds@&m k;()];v:$[k<3;"DMJ"[k]$n;()];(k;n@<v;v@<v)}
/ the plans of the splayed tables and of the partitions' tables under d; (letter index;
/ plans of the splayed tables; plans of the partitions' tables; top-level file names)
Q.dplans:{[d]l:Q.dtry[{`ldir x};d;d];ds:l 0;p:Q.dparts ds
 sn:ds@&~ds in p 1;sn:sn@&Q.dtab[d]'sn
 se:{[d;n]Q.dplan[`$n;::;Q.dj[d;n]]}[d]'sn
 pe:,/{[d;p;v]s:Q.dj[d;p];{[s;v;n]Q.dplan[`$n;v;Q.dj[s;n]]}[s;v]'Q.dsub s}[d]'[p 1;p 2]
 (*p;se;pe;l 1)}
/ the globals the database under d defines: (names; values), everything read
Q.dload:{[d]r:Q.dplans d;se:r 1;pe:r 2
 dn:?(,/{x 5}'se,pe),$[(#r 3)>(r 3)?"sym";`sym;()];dn:dn@&~^dn
 dm:dn!Q.ddomf[d]'dn;st:{[dm;e]Q.dmk[e 3;Q.dcols[dm;e];e 2]}[dm]'se
 k:$[3>*r;`date`month`int@*r;`];tn:?{x 0}'pe
 pt:{[dm;k;pe;n]Q.dpart[dm;k;pe@&n={x 0}'pe;n]}[dm;k;pe]'tn
 (dn,({x 0}'se),tn;(dm dn),st,pt)}
loaddb:{r:Q.dload x;{.[x;();:;y]}'[r 0;r 1];}

/ the public words of this module
Q.words,:`loaddb

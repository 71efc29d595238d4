-- the q-sql rewriter: queries become functional forms; every other byte stays as it is
-- text without a query, and queries inside strings, symbols and comments, come back unchanged
> qrw "1+2;x:3"
"1+2;x:3"
> qrw "s:\"select from t\""
"s:\"select from t\""
> qrw "s:\"a \\\"select from t\""
"s:\"a \\\"select from t\""
> `select`from
`select`from
> selected:1; updated:2; selected+updated
3
> qrw "f:{selected+x} / select from t"
"f:{selected+x} / select from t"
> qrw "a.select:3"
"a.select:3"
-- the forms: where conditions a list of trees, by a dict, columns a dict (exec one tree);
-- a column without a name takes the first name in it that is not a function
> qrw "select from t"
"?[t;();0b;()]"
> qrw "select a, b:c+1 from t where a>1, b<2"
"?[t;((>;,`a;1);(<;,`b;2));0b;(`a`b)!(,`a;(+;,`c;1))]"
> qrw "select sum v, n:count i by k, d from t"
"?[t;();(`k`d)!(,`k;,`d);(`v`n)!((,`sum;,`v);(,`count;,`i))]"
> qrw "exec v from t"
"?[t;();();,`v]"
> qrw "exec sum v by k from t"
"?[t;();(,`k)!,,`k;(,`sum;,`v)]"
> qrw "update v:v*2 from `t where v>1"
"![`t;,(>;,`v;1);0b;(,`v)!,(*;,`v;2)]"
> qrw "delete from t where v>2"
"![t;,(>;,`v;2);0b;0#`]"
> qrw "delete a, b from t"
"![t;();0b;`a`b]"
-- a query ends at a ; of its own depth or a bracket it did not open; the text around stays
> qrw "r:select from t where v>1; count r"
"r:?[t;,(>;,`v;1);0b;()]; count r"
> qrw "f[select from t;1]"
"f[?[t;();0b;()];1]"
> qrw "(exec v from t),exec w from u"
"(?[t;();();,`v]),?[u;();();,`w]"
-- queries inside clauses and inside the from
> qrw "select from (select from t where v>1) where v<5"
"?[(?[t;,(>;,`v;1);0b;()]);,(<;,`v;5);0b;()]"
> qrw "select from t where v in exec v from u"
"?[t;,(,`in;,`v;(?;,`u;();();(,:;`v)));0b;()]"
-- in a lambda the parameters and the locals it assigns are passed as values
> qrw "{[lim] m:2*lim; select v+m from t where v>lim}"
"{[lim] m:2*lim; ?[t;,(>;,`v;(QS.k lim));0b;(,`v)!,(+;,`v;(QS.k m))]}"
> qrw "{select from t where k=x}"
"{?[t;,(=;,`k;(QS.k x));0b;()]}"
-- names a lambda inside it assigns are its own; a local alone names its column
> qrw "{[t] f:{[x] v:x}; select v from t}"
"{[t] f:{[x] v:x}; ?[t;();0b;(,`v)!,,`v]}"
> qrw "{[t] a:1; {b:2; select a, b from t}}"
"{[t] a:1; {b:2; ?[t;();0b;(`a`b)!(,`a;(QS.k b))]}}"
-- constants keep their type; symbol lists stay constants
> qrw "select from t where k in `a`b, d=2000.01.02, s like \"a*\""
"?[t;((,`in;,`k;(,`a`b));(=;,`d;2000.01.02);(,`like;,`s;\"a*\"));0b;()]"
-- a comment after a query, and the blanks before it, stay outside its form
> qrw "r:select from t where v>1 / the big ones"
"r:?[t;,(>;,`v;1);0b;()] / the big ones"
> qrw "a:select from t\n  where v>1 / c\nb:2"
"a:?[t;,(>;,`v;1);0b;()\n] / c\nb:2"
> qrw "r:select from t   "
"r:?[t;();0b;()]   "
-- a line that ends in a comma or a verb, its comment aside, goes on over the indented line
-- after; a line after it that is not indented, or blank, does not
> qrw "a:select a, / c\n  b from t where v>\n  1 / d\nb:2"
"a:?[t;,(>;,`v;1);0b;(`a`b)!(,`a;,`b)\n\n] / d\nb:2"
> qrw "a:select from t / c\n  where v>1\nb:2"
"a:?[t;,(>;,`v;1);0b;()\n]\nb:2"
> qrw "a:select a,\nb from t"
'parse
 a:select a,
   ^
 qrw "a:select a,\nb from t"
     ^
> qrw "a:exec v from t where v>\n \n  1"
'parse
 a:exec v from t where v>
                        ^
 qrw "a:exec v from t where v>\n \n  1"
     ^
-- a rewrite is kept for the same text, but not past a change of the names that chose its
-- column names
> qrw "select foo v from t"
"?[t;();0b;(,`foo)!,(,`foo;,`v)]"
> foo:{2*x}
> qrw "select foo v from t"
"?[t;();0b;(,`v)!,(,`foo;,`v)]"

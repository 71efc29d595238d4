ln:1
\l ../tests/lang/data/inner.k
ln

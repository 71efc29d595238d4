ln:1
\l data/inner.k
ln

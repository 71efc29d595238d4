lf:1
lf+`a
lf:2

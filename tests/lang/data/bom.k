bm:1+1
bm

/ a script whose faults sit far from its start
la:1
lg:{1+x+`b}
lb:2
lf:{[x]
  y:x+1;
  y+`a}
lc:3
lf 1
ld:4

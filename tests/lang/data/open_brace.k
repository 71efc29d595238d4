a:1
f:{[x]
  x+1

b:2

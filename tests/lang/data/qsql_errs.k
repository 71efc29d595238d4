/ a failing query over several lines, in a lambda: the error points at its clause in the file
tr:([]s:`a`b`a`c;v:1 2 3 4)
g:{select from tr where v>1}
f:{[x]
 select n:count i
  by s
  from x
  where zz>1}
f tr

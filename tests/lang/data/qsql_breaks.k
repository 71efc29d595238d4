/ queries broken after a comma or a verb: the indented line after goes on with the clause
tr:([]s:`a`b`a`c;v:1 2 3 4)
a:select n:count i,
  t:sum v by s from tr
b:select t:sum v by s from tr where v>
  1
c:select t:sum v by s,
  u:v>2 from tr where v>1,
   v<4
d:exec t:sum v,
  m:max v by s from tr
e:update w:v*
  10 from tr where v>2
f:delete from tr where v=
  2
g:{[x]select n:count i by s from tr where v>
  x}
h:select n:count i, / a comment ends the query here
  t:sum v by s from tr

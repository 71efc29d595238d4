/ queries over several lines: the lines after the first go on with by, from, where or a comma
tr:([]s:`a`b`a`c;v:1 2 3 4)
r:select n:#i, t:+/v
  by s
  from tr
  where v>1
f:{[x]
 select from tr
  where v>x}
n:#f 2
"select from tr"
q:`select
1+`a

-- csvx checks one CSV file with both readers: 1 when they agree; a file that cannot be read
-- answers 0 with a line saying so; anything but a path text is refused
> `csvx "data/trades.csv"
1
> `csvx "data/no-such-file.csv"
csvx: cannot read 'data/no-such-file.csv'
0
> `csvx "data"
csvx: cannot read 'data'
0
> `csvx 5
'type
 `csvx 5
       ^
> `csvx[`data]
'type
 `csvx[`data]
      ^
> `csvx "data/trades.csv\000"
'domain
 `csvx "data/trades.csv\000"
       ^

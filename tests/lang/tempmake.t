-- the constructors give an integer the meaning of a temporal unit
> `mkd 0
2000.01.01
> `mkd -1
1999.12.31
> `mkd 0 1
2000.01.01 2000.01.02
> `mkt 5
00:00:00.005
> `mkp 1
2000.01.01D00:00:00.000000001
> `mku 90
01:30
> `mkv 3661
01:01:01
> `mkm 289
2024.02m
> `mkn 1
0D00:00:00.000000001
> `mkn 5000000000
0D00:00:05.000000000
> `mkp -1 0 1
1999.12.31D23:59:59.999999999 2000.01.01D00:00:00.000000000 2000.01.01D00:00:00.000000001

-- the int -2147483648 and the long 0N are the nulls; a long beyond 32 bits: 'limit
> `mkd -2147483648
0Nd
> `mkd 0N
0Nd
> `mkt 0N
0Nt
> `mkm 0N
0Nm
> `mkp 0N
0Np
> `mkn 0N
0Nn
> `mkd 2147483647
5881610.07.11
> `mkd 2147483648
'limit
 `mkd 2147483648
      ^
> `mkd 5000000000
'limit
 `mkd 5000000000
      ^
> `mku -2147483649
'limit
 `mku -2147483649
      ^
> `mkp 9223372036854775807
2292.04.10D23:47:16.854775807

-- vectors of every integer width, ranges and bools
> `mkd 010b
2000.01.01 2000.01.02 2000.01.01
> x:!3
> `mkd x
2000.01.01 2000.01.02 2000.01.03
> `mkt 0N 5
0N 00:00:00.005
> `mkt 0N 5000000000
'limit
 `mkt 0N 5000000000
      ^
> `mkv 1 2 70000
00:00:01 00:00:02 19:26:40
> `mkd -2147483648 0
0N 2000.01.01
> `mkp 0N 1 5000000000
0N 2000.01.01D00:00:00.000000001 2000.01.01D00:00:05.000000000
> `mkn 1 2
0D00:00:00.000000001 0D00:00:00.000000002
> e:!0
> `mkd e
`date$()
> `mkp e
`timestamp$()

-- anything else: 'type
> `mkd 1.5
'type
 `mkd 1.5
      ^
> `mkd 2000.01.01
'type
 `mkd 2000.01.01
      ^
> `mkd[`a]
'type
 `mkd[`a]
     ^
> `mkd "a"
'type
 `mkd "a"
      ^
> `mkd[(1;`a)]
'type
 `mkd[(1;`a)]
     ^
> `mkt 1.5 2.5
'type
 `mkt 1.5 2.5
      ^

-- dmo: the month that holds a date or a timestamp
> `dmo 2000.01.01
2000.01m
> `dmo 1999.12.31
1999.12m
> `dmo 2024.02.29
2024.02m
> `dmo 0Nd
0Nm
> `dmo 2000.01.01 1999.12.31 2024.02.29 0Nd
2000.01 1999.12 2024.02 0Nm
> t:`mkp -1 0 0N
> `dmo t
1999.12 2000.01 0Nm
> `dmo 2024.03.01D12:00
2024.03m
> d:"D"$"-1.03.01"
> `dmo d
-1.03m
> d:`mkd -2147483647 2147483647
> `dmo d
-5877611.06 5881610.07m
> `dmo 0Np
0Nm
> `dmo 2000.01m
'type
 `dmo 2000.01m
      ^
> `dmo 5
'type
 `dmo 5
      ^
> `dmo 12:00
'type
 `dmo 12:00
      ^

-- mod: the first day of a month
> `mod 2000.01m
2000.01.01
> `mod 1999.12m
1999.12.01
> `i$`mod 1999.12m
-31
> `mod 2000.02m
2000.02.01
> `i$`mod 2000.02m
31
> `mod 2001.02m
2001.02.01
> `mod 0Nm
0Nd
> `mod 2000.01 1999.12 0N 2001.02m
2000.01.01 1999.12.01 0N 2001.02.01
> m:"M"$"-1.03"
> `mod m
-1.03.01
> m:`mkm 2147483647
> `mod m
'limit
 `mod m
      ^
> m:`mkm 0 2147483647
> `mod m
'limit
 `mod m
      ^
> `mod 2000.01.01
'type
 `mod 2000.01.01
      ^
> `mod 5
'type
 `mod 5
      ^

-- hh mm sec: exact integer parts of a millisecond count; negative counts give negative parts
> `hh 13:45:30.250
13
> `mm 13:45:30.250
45
> `sec 13:45:30.250
30
> `hh 0Nt
0N
> `hh -01:00:00.000
-1
> `hh 90000000
1
> `hh -3600000
-1
> `mm -60000
-1
> `sec -1000
-1
> `sec -1999
-1
> `hh -2147483648
-20
> `hh 0N
0N
> `hh 3600000 7200000
1 2
> `hh 3600000 -7200000 90000000
1 -2 1
> `mm 60000 -120000
1 -2
> `sec 1000 -61000
1 -1
> `hh 010b
0 0 0
> `hh x
0 0 0
> `hh e
!0
> y:3600000 0N 989560465009199999 -989560465009199999
> `hh y
1 0N 18 -18
> `mm y
0 0N 59 -59
> `sec y
0 0N 59 -59
> `hh 989560465009199999
18
> `mm 989560465009199999
59
> `sec 989560465009199999
59
> @`hh 5000000000000
`i
> `hh 13:45 14:00
'type
 `hh 13:45 14:00
     ^
> `hh 13:45:30.250 14:00:00.000
'type
 `hh 13:45:30.250 14:00:00.000
     ^
> `hh 1.5
'type
 `hh 1.5
     ^
> `hh[`a]
'type
 `hh[`a]
    ^

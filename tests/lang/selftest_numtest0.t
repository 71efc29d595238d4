-- csv0 with the number round trips switched off still checks the fixtures, the random files
-- and the missing file
-- env KORVI_CSV_NUMTEST=0
> `csv0 0
1

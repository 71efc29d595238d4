-- env KORVI_THREADS=1
-- one thread: senc declines, distinct and group of long symbol vectors still answer
> `senc 65536#`a`b
()
> ?70000#`q`r`q`s
`q`r`s
> #=70000#`q`r
2
> ?300000#-1 5 7
-1 5 7

-- display of empty typed vectors and of symbols that need quoting
> 0#0n
0#0n
> 0#`
0#`
> `$"a b"
`"a b"
> `$"a.b"
`"a.b"
> `date$()
`date$()

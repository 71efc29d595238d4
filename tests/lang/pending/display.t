-- display cases that need take (#) and casts ($), which come with later issues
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

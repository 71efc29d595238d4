-- floor division by the builtin fdv
> `fdv (-7 7;3)
-3 2

-- floor division by the system codes of ! goes through the builtin fdv (a later issue)
> `fdv (-7 7;3)
-3 2

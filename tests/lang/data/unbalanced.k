/ a parse error on line 3
pa:1
pb:1+2]
pc:3

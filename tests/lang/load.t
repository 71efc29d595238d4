-- \l of scripts: CR LF line ends, the #! line, nesting, failures and the depth limit
-- (paths are relative to the build directory, which sits in the source tree)
> \l ../tests/lang/data/crlf.k
2
> lb
2
> \l ../tests/lang/data/outer.k
11
> \l ../tests/lang/data/fails.k
'type
 lf+`a
   ^
> lf
1
> \l ../tests/lang/data/nothing.k
'io
  \l ../tests/lang/data/nothing.k: No such file or directory
> depth:0
> \l ../tests/lang/data/self.k
'stack
> depth
512

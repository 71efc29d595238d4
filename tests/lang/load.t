-- \l of scripts: CR LF line ends, the #! line, nesting, failures and the depth limit
-- (paths are relative to this file's folder, where the runner starts the host)
> \l data/crlf.k
2
> lb
2
> \l data/outer.k
11
> \l data/fails.k
'type
 lf+`a
   ^
> lf
1
> \l data/nothing.k
'io
  \l data/nothing.k: No such file or directory
> depth:0
> \l data/self.k
'stack
> depth
512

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
  \l data/nothing.k: no such file or directory
-- a trap's handler gets the path and the reason too, of a file or a directory
> @[{. "\\l ",x};"data/nothing.k";{x}]
"io: \\l data/nothing.k: no such file or directory"
> @[{. "\\l ",x};"data/nowhere/";{x}]
"io: \\l data/nowhere/: no such file or directory"
> depth:0
> \l data/self.k
'stack
> depth
512
-- a NUL byte anywhere fails the load with 'domain at the byte, naming the line: the lines before
-- it run, its own and the later ones do not (a NUL first used to run nothing and report nothing)
> \l data/nul_first.k
'domain
  data/nul_first.k:1: a NUL byte
 ␀nf:1
 ^
> nf
'nf
 nf
 ^
> \l data/nul_mid.k
'domain
  data/nul_mid.k:2: a NUL byte
 nm:2␀+3
     ^
> nm
1
> \l data/nul_last.k
'domain
  data/nul_last.k:3: a NUL byte
 ␀
 ^
-- a leading UTF-8 byte order mark is skipped (it used to fail as an undefined name)
> \l data/bom.k
2
> bm
2
> \l data/bom_shebang.k
> bs
3
> \l data/bom_only.k

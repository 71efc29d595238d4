-- system commands: namespaces, the timer, timing, the port, the letter table, the workspace
-- and function listings, the build facts, the host hook and shell fallback, \cd
-- env KORVI_HOME=
-- \d shows and sets the current namespace
> \d
`
> \d .foo
> \d
`foo
> a:1
> \d foo
> \d
`foo
> \d .
> \d
`
> foo.a
1
-- a namespace is a name or names joined by dots: anything else is refused, the namespace stays
> \d ..x
'domain
  \d ..x: a namespace is a name, or names joined by dots
> \d 1x
'domain
  \d 1x: a namespace is a name, or names joined by dots
> \d a.
'domain
  \d a.: a namespace is a name, or names joined by dots
> \d
`
> \d .a.b
> \d
`"a.b"
> \d .

-- \t with a number or nothing is the timer period (0 switches it off, a negative period is
-- refused; the digits saturate)
> \t
0
> \t 100
> \t
100
> \t 0
> \t
0
> \t 100
> \t -5
'domain
  \t -5: the timer's period is 0 (off) or more milliseconds
> \t
100
> \t 0
> \t 99999999999999999999999
> \t
9223372036854775807
> \t 0

-- \t expr and \t:n expr time n runs in milliseconds, statements and system commands alike; \ts
-- is the same as \t
> \t:0 1+`a
0
> \t:-2 1+`a
0
> \t:3 1+1
0
> \ts:2 1+1
0
> \ts:0 1+`a
0
> \t:2 \d
0
> \t:2 1+`a
'type
 1+`a
  ^
> \t 1+`a
'type
 1+`a
  ^

-- \p: the port; 0 stops listening; ports outside 0-65535 and malformed arguments: 'domain
> \p
0
> \p 0
> \p
0
> \p 70000
'domain
> \p -1
'domain
> \p 99999999999999999999999
'domain
> \p abc
'domain
> \p 1.2.3:5
'domain
> \p *:x
'domain

-- letters outside the table and the empty command: 'nyi, naming the command and the list of
-- them
> \q
'nyi
  \q is no command here; \? lists the system commands
> \
'nyi
  \ alone is no command; \? lists the system commands
> \q:1
'nyi
  \q is no command here; \? lists the system commands
> \a
'nyi
  \a is no command here; \? lists the system commands
> \t:2 \w
'nyi
  \w is no command here; \? lists the system commands
-- a command line of any length: a long statement timed, a long line for the shell, a long path
> \t +/0+1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20+21+22+23+24+25+26+27+28+29+30+31+32+33+34+35+36+37+38+39+40+41+42+43+44+45+46+47+48+49+50+51+52+53+54+55+56+57+58+59+60+61+62+63+64+65+66+67+68+69+70+71+72+73+74+75+76+77+78+79+80+81+82+83+84+85+86+87+88+89+90+91+92+93+94+95+96+97+98+99+100+101+102+103+104+105+106+107+108+109+110+111+112+113+114+115+116+117+118+119
0
> \ts:2 +/0+1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20+21+22+23+24+25+26+27+28+29+30+31+32+33+34+35+36+37+38+39+40+41+42+43+44+45+46+47+48+49+50+51+52+53+54+55+56+57+58+59+60+61+62+63+64+65+66+67+68+69+70+71+72+73+74+75+76+77+78+79+80+81+82+83+84+85+86+87+88+89+90+91+92+93+94+95+96+97+98+99+100+101+102+103+104+105+106+107+108+109+110+111+112+113+114+115+116+117+118+119
0
> \t:2 \d
0
> \echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
,"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
> \cd /nonexistent/dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd
'io
> \l /nonexistent/ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
'io
  \l /nonexistent/ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff: no such file or directory

-- any other command goes to the shell through builtin x
> \echo hi
,"hi"

-- \v: every global that is not a function, with type, shape and deep size
> v:1 2 3
> w:`a`b!(1 2;3 4)
> u:([]c:1 2 3;d:1.5 2 3)
> kt:([k:1 2]v:3 4)
> s:"hello"
> j:2147483648
> dt:2024.01.02
> r:!1000000
> f:{x+1}
> \v
+-------+-------------+----------------+--------+
| Name  | Type        | Shape / Length | Memory |
+-------+-------------+----------------+--------+
| foo.a | Int Atom    | atom           | 8 B    |
| v     | Byte Vector | 3              | 128 B  |
| w     | Table       | 2 x 2          | 640 B  |
| u     | Table       | 3 x 2          | 640 B  |
| kt    | Dict        | 2 keys         | 1.1 KB |
| s     | Char Vector | 5              | 128 B  |
| j     | Long Atom   | atom           | 128 B  |
| dt    | Date Atom   | atom           | 8 B    |
| r     | Range       | 1000000        | 128 B  |
+-------+-------------+----------------+--------+
> big:1.5*!1000000
> \v
+-------+--------------+----------------+--------+
| Name  | Type         | Shape / Length | Memory |
+-------+--------------+----------------+--------+
| foo.a | Int Atom     | atom           | 8 B    |
| v     | Byte Vector  | 3              | 128 B  |
| w     | Table        | 2 x 2          | 640 B  |
| u     | Table        | 3 x 2          | 640 B  |
| kt    | Dict         | 2 keys         | 1.1 KB |
| s     | Char Vector  | 5              | 128 B  |
| j     | Long Atom    | atom           | 128 B  |
| dt    | Date Atom    | atom           | 8 B    |
| r     | Range        | 1000000        | 128 B  |
| big   | Float Vector | 1000000        | 8.0 MB |
+-------+--------------+----------------+--------+

-- \f: every global function as name:source
> g:{[a;b]a*b}
> \f
f:{x+1}
g:{[a;b]a*b}

-- \m: nothing to report on a consistent heap
> \m

-- bi: heap bytes, mappings, architecture, compiler, version, the host's banner, columns, rows
> #`bi 0
8
> @'`bi 0
`i`i`C`C`C`C`i`i
> `bi[0] 4
"2.9.0"
> 0<#`bi[0] 5
1
> `bi[0] 6 7
80 24
> 0<`bi[0] 0 1
1 1

-- \cd: change and read the working directory
> \cd /nonexistent/dir
'io
> \cd /
> \cd
,"/"

-- \? and \h: the system commands, one line each
> \?
\cd [dir]    the working directory, or change into dir
\d [ns]      the current namespace, or switch to ns (\d . is the root)
\l path      load a script, or a database directory
\t [ms]      the timer period in ms, or set it (0: off); .z.ts runs on each tick
\t[:n] x     milliseconds to run x n times (x a statement or a system command)
\ts ...      the same as \t
\p [port]    the listening port, or listen on [host:]port (0: stop)
\f           the global functions, name:source
\v           the globals that are not functions: type, shape and size
\m           check the heap: a line per problem, none when it is sound
\trace x     run x, with the time of each phase and the arena's peak
\disasm x    the bytecode of x
\ast x       the parse tree of x
\? or \h     this list
\\           exit
\other       any other text runs in the shell (/bin/sh), its output lines the value

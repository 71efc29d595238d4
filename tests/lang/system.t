-- \disasm: the listing of a statement compiled as a lambda: locals, constants, one line per
-- instruction; the command's own value is :: (nothing more is printed)
> \disasm 1
locals (0):
constants (1):
  #0  1
bytecode (3 bytes):
    1  CONST    #0
    2  END     

-- a constant lambda is listed as a constant; its own code is not expanded
> \disasm {a:x+1;a*2}[5]
locals (0):
constants (2):
  #0  5
  #1  {a:x+1;a*2}
bytecode (6 bytes):
    1  CONST    #0
    2  CONST    #1
    3  APPLY    n=1
    5  END     

-- a projection: the gap constant, then PROJECT with its count
> \disasm 1+
locals (0):
constants (3):
  #0  
  #1  1
  #2  +
bytecode (7 bytes):
    1  CONST    #0
    2  CONST    #1
    3  CONST    #2
    4  PROJECT  n=2
    6  END     

-- a conditional: BRANCH and JUMP show their distance and absolute target
> \disasm $[1;`a;`b]
locals (0):
constants (3):
  #0  1
  #1  `a
  #2  `b
bytecode (9 bytes):
    1  CONST    #0
    2  BRANCH   +3 -> 7
    4  CONST    #1
    5  JUMP     +1 -> 8
    7  CONST    #2
    8  END     

-- the generic null prints as ::
> \disasm
locals (0):
constants (1):
  #0  ::
bytecode (3 bytes):
    1  CONST    #0
    2  END     

> \disasm (
\disasm: parse error

> \disasm 1;)
\disasm: parse error

-- the self-test builtin walks the code of its snippets to the end
> `vmd 0
1

-- a statement the compiler refuses
> \disasm (a;1):2
\disasm: compile error

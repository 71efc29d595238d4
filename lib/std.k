/ std.k: general words: ranges, joining and splitting, encoding and decoding

/ x within the closed range y (lo;hi), item by item
within:{(~x<*y)&~x>y 1}
/ sv: text joined with the separator x, or digits y read in base x (a list of bases: mixed
/ radix); vs: text cut at the separator x, or y written in base x
sv:{x/y}
vs:{x\y}

/ x in y: whether each item of x occurs in y; memb answers short, int, long and symbol data,
/ anything else is found with ?
in:{r:`memb(x;y);$[()~r;{(#y)>y?x}[x;(),y];r]}

/ x like y: whether the string x, each string of a list or each symbol's name matches the glob
/ pattern y ("*" any run, "?" any one character, "[set]" and "[^set]" one of a set)
like:{p:(),y;$[`s~@x;`lk($x;p);`lk(x;p)]}
/ x ss y: the start positions of the substring y in the string x, overlapping ones included
ss:{s:(),x;w:(),y;$[~&/`C=@:'(s;w);'`type;0=#w;'`length
 [i:&s=*w;i:i@&i<1+(#s)-#w;{[s;w;i;j]i@&(s i+j)=w j}[s;w]/[i;1_!#w]]]}

/ the public words of this module
Q.words,:`in`like`ss`sv`vs`within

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

depth+:1
\l ../tests/lang/data/self.k

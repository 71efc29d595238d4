depth+:1
\l data/self.k

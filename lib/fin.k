/ fin.k: weighted sums and averages over series (infix: weights wsum values)
wsum:{+/x*y}
wavg:{(+/x*y)%+/x}

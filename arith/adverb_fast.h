// adverb_fast.h: the over, scan and each-prior kernels of the primitive arithmetic verbs
// over numeric vectors. They never decline: the drivers take their result (or 0) as final.
#pragma once
#include "runtime/k.h"

// verb: a dyadic verb atom of op code 0-10; s: a seed atom or 0 (consumed); v borrowed
K arf(K verb, K s, K v);   // over
K ars(K verb, K s, K v);   // scan
K arp(K verb, K s, K v);   // each-prior, s standing before v[0]
K dexp(K f, K s, K v);     // the prior vector: s followed by v without its last item

// set to 1 to keep integer running sums on the calling thread (tests compare both ways)
extern uint8_t scan_par_off;

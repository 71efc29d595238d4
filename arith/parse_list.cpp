// parse_list.cpp: a general list of strings parsed straight into one vector, split over the
// worker pool for long lists; the first item (in list order) that is no string or whose value
// is out of range decides the outcome, as item-by-item parsing would.
#include "arith/textparse.h"
#include "runtime/par.h"

namespace {
struct Ctx {
  const K* p;
  uint32_t n;
  int jobs, k;
  ItemParse f;
  void* out;
  uint8_t why[64];  // reason each job stopped: 0 done, 1 an item not a string, 2 out of range
};

void job(void* c_, int32_t j) {
  Ctx* c = (Ctx*)c_;
  uint32_t a = (uint32_t)((uint64_t)c->n * j / c->jobs), b = (uint32_t)((uint64_t)c->n * (j + 1) / c->jobs);
  c->why[j] = 0;
  for (uint32_t i = a; i < b; i++) {
    char c1;
    size_t m;
    const char* s = itext(c->p[i], &c1, &m);
    int r = s ? c->f(c->k, s, m, c->out, i) : 1;
    if (r) { c->why[j] = (uint8_t)r; return; }
  }
}
}  // namespace

int parse_items(K list, int k, ItemParse f, void* out) {
  Ctx c;
  c.p = pK(list), c.n = nn(list), c.k = k, c.f = f, c.out = out;
  c.jobs = par_thread_count(c.n);
  if (c.jobs > 1) par_run(c.jobs, job, &c);
  else job(&c, 0);
  for (int j = 0; j < c.jobs; j++)
    if (c.why[j]) return c.why[j];  // jobs cover ascending slices: the first found is first
  return 0;
}

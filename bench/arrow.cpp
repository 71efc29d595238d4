// Arrow export and import of a table of long, float, bool and symbol (1,000 names) columns at
// 10^3 and 10^7 rows against a memcpy of the same buffers, median of 5 runs: numeric export
// shares its buffers (the same cost at any length), a symbol column costs about a copy of its
// text, import copies each buffer once.
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "bench/timing.h"
#include "include/korvi.h"

static double med(std::vector<double> v) { std::sort(v.begin(), v.end()); return v[v.size() / 2]; }
template <class F> static double median5(F f) {
  std::vector<double> t;
  for (int i = 0; i < 5; i++) { double a = now(); f(); t.push_back((now() - a) * 1e3); }
  return med(t);
}

int main() {
  korvi_set_diagnostics(0);
  korvi_init("");
  for (long n : {1000L, 10000000L}) {
    char src[256];
    snprintf(src, sizeof src, "n:%ld;s:`$\"s\",/:$!1000;t:([]l:!n;f:1.5*!n;b:(!n)<n%%2;y:s@1000!!n);t", n);
    // the symbol column cycles over the 1,000 names
    korvi_handle t = korvi_eval_str(src);
    if (!t) { printf("setup failed: %s\n", korvi_last_error()); return 1; }
    {
      ArrowSchema* s; ArrowArray* a;
      if (korvi_arrow_export(t, &s, &a)) { printf("export failed: %s\n", korvi_last_error()); return 1; }
      a->release(a), s->release(s);
      korvi_free(s), korvi_free(a);
    }
    double ex = median5([&] {
      ArrowSchema* s; ArrowArray* a;
      korvi_arrow_export(t, &s, &a);
      a->release(a), s->release(s);
      korvi_free(s), korvi_free(a);
    });
    korvi_handle num = korvi_eval_str("([]l:t`l;f:t`f;b:t`b)");
    double exn = median5([&] {
      ArrowSchema* s; ArrowArray* a;
      korvi_arrow_export(num, &s, &a);
      a->release(a), s->release(s);
      korvi_free(s), korvi_free(a);
    });
    double im = median5([&] {
      ArrowSchema s; ArrowArray a;
      korvi_arrow_export_into(t, &s, &a);
      korvi_release(korvi_arrow_import(&s, &a));
    });
    // the bytes an import copies: 8 + 8 + 1 + about 4 (ids) per row
    size_t bytes = (size_t)n * 21;
    std::vector<char> from(bytes, 1), to(bytes);
    double mc = median5([&] { memcpy(to.data(), from.data(), bytes); });
    printf("%9ld rows: export %8.3f ms (numeric only %8.3f ms)   import %8.2f ms   memcpy of the buffers %8.2f ms\n",
           n, ex, exn, im, mc);
    korvi_release(t), korvi_release(num);
  }
  return 0;
}

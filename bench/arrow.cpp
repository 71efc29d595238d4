// Arrow export and import of a table of long, float, bool and symbol (1,000 names) columns at
// 10^3 and 10^7 rows against a memcpy of the same buffers, median of 5 runs. Export shares
// numeric buffers (constant in rows when the engine knows a long column holds no 0N: sorted
// or a range; else one parallel scan for 0N), a symbol column costs about a copy of its text
// and offsets; import copies each buffer once, in chunks over the worker pool. A column of
// 1,000 names of 8 bytes (interned through the symbol pool) is timed on its own.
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
// an untimed setup before each timed run
template <class S, class F> static double median5(S setup, F f) {
  std::vector<double> t;
  for (int i = 0; i < 5; i++) {
    setup();
    double a = now();
    f();
    t.push_back((now() - a) * 1e3);
  }
  return med(t);
}

static korvi_handle ev(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  if (!h) { printf("setup failed: %s\n", korvi_last_error()); exit(1); }
  return h;
}
static double export_ms(korvi_handle t) {
  return median5([&] {
    ArrowSchema* s;
    ArrowArray* a;
    if (korvi_arrow_export(t, &s, &a)) { printf("export failed: %s\n", korvi_last_error()); exit(1); }
    a->release(a), s->release(s);
    korvi_free(s), korvi_free(a);
  });
}
static double memcpy_ms(size_t bytes) {
  std::vector<char> from(bytes, 1), to(bytes);
  return median5([&] { memcpy(to.data(), from.data(), bytes); });
}

int main() {
  korvi_set_diagnostics(0);
  korvi_init("");
  for (long n : {1000L, 10000000L}) {
    char src[320];
    // l: unsorted longs; k: the same sorted (the engine knows it holds no 0N); b: bools (the
    // engine keeps them one byte each); y cycles over 1,000 names
    snprintf(src, sizeof src,
             "n:%ld;s:`$\"s\",/:$!1000;l:1000000000000+n?1000000000;"
             "t:([]l:l;f:1.5*!n;b:(!n)<n%%2;y:s@1000!!n);k:l@<l;t", n);
    korvi_handle t = ev(src);
    korvi_handle num = ev("([]k:k;f:t`f;b:t`b)");
    korvi_handle lng = ev("([]l:t`l)");
    korvi_handle sym = ev("([]y:t`y)");
    // 1,000 names of 8 bytes: interned through the symbol pool, not packed into their ids
    korvi_handle pooled = ev("([]y:(`$\"name\",/:$1000+!1000)@1000!!n)");
    double ex = export_ms(t), exn = export_ms(num), exl = export_ms(lng), exs = export_ms(sym);
    ArrowSchema s0;
    ArrowArray a0;
    korvi_arrow_export_into(t, &s0, &a0);
    // long 8, float 8, bool 1 byte a row; the symbol column's offsets and text
    const ArrowArray* yc = a0.children[3];
    size_t sbytes = 4 * (size_t)(n + 1) + (size_t)((const int32_t*)yc->buffers[1])[n];
    size_t bytes = (size_t)n * 17 + sbytes;
    a0.release(&a0), s0.release(&s0);
    ArrowSchema s;
    ArrowArray a;
    double im = median5([&] { korvi_arrow_export_into(t, &s, &a); },
                        [&] { korvi_release(korvi_arrow_import(&s, &a)); });
    double ims = median5([&] { korvi_arrow_export_into(sym, &s, &a); },
                         [&] { korvi_release(korvi_arrow_import(&s, &a)); });
    double imp = median5([&] { korvi_arrow_export_into(pooled, &s, &a); },
                         [&] { korvi_release(korvi_arrow_import(&s, &a)); });
    double exp = export_ms(pooled);
    double mc = memcpy_ms(bytes), mcs = memcpy_ms(sbytes);
    printf("%9ld rows: export %8.3f ms: numeric (float, bool, sorted long) %7.3f, unsorted long %7.3f, "
           "symbol %7.3f (memcpy of its buffers %7.3f)\n",
           n, ex, exn, exl, exs, mcs);
    printf("%9ld rows: import %8.3f ms (symbol column %7.3f)   memcpy of the buffers %8.3f ms (%.2fx)\n", n, im,
           ims, mc, im / mc);
    printf("%9ld rows: 8-byte names: export %7.3f ms, import %7.3f ms\n", n, exp, imp);
    korvi_release(t), korvi_release(num), korvi_release(lng), korvi_release(sym), korvi_release(pooled);
  }
  return 0;
}

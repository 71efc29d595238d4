/* test_plugin.c: a plug-in for the C ABI tests, written against the compact API only: its
   korvi_plugin_init registers external functions of arities 1 to 5 and an extension verb. */
#include "include/korvi_k.h"
#include "include/korvi_hooks.h"

static K neg1(K x) { K r = Ki(-iK(x)); unref(x); return r; }
static K add2(K x, K y) { K r = Ki(iK(x) + iK(y)); unref(x), unref(y); return r; }
static K sum3(K x, K y, K z) { K r = Ki(iK(x) + iK(y) + iK(z)); unref(x), unref(y), unref(z); return r; }
static K cat4(K a, K b, K c, K d) {
  K w[4] = {a, b, c, d};
  return KL(w, 4);  /* the references move into the list */
}
static K five(K a, K b, K c, K d, K e) { unref(a), unref(b), unref(c), unref(d), unref(e); return Ki(5); }
static K fails(K x) { unref(x); return KE("length"); }
/* count of a char vector's bytes, as a float, copied out through CK */
static K bytes(K x) {
  char buf[64];
  uint32_t n = NK(x);
  if (n > sizeof buf) { unref(x); return KE("limit"); }
  CK(buf, x);
  double s = 0;
  for (uint32_t i = 0; i < n; i++) s += (unsigned char)buf[i];
  return Kf(s);
}
/* the extension verb "sin": overrides the builtin of that name */
static korvi_handle xsin(korvi_handle x) { unref(x); return Ks("plugged"); }

int korvi_plugin_init(void) {
  int bad = 0;
  bad |= KR("pneg", (void*)neg1, 1);
  bad |= KR("padd", (void*)add2, 2);
  bad |= KR("psum", (void*)sum3, 3);
  bad |= KR("pcat", (void*)cat4, 4);
  bad |= KR("pfive", (void*)five, 5);
  bad |= KR("pfail", (void*)fails, 1);
  bad |= KR("pbytes", (void*)bytes, 1);
  bad |= ko_ext_verb("sin", xsin);
  return bad ? -1 : 0;
}

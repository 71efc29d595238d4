// host_hooks.cpp: the hook functions a REPL host calls: the start-up hook run once, the
// registry of extension verbs (C functions called by a name of up to four bytes, tried before
// the named builtins) and the buffer through which the line editor hands over an accepted line.
#include "include/korvi_hooks.h"
#include "runtime/k.h"
#include "runtime/hooks.h"

// ---- start-up once ---------------------------------------------------------------------------
uint8_t ko_ext_startup_done;  // shared with the line reader, so the hook runs once whichever calls

extern "C" void ko_ext_startup_once(void) {
  if (ko_ext_startup_done) return;
  ko_ext_startup_done = 1;
  if (ko_ext_startup) ko_ext_startup();
}

// ---- extension verbs ---------------------------------------------------------------------------
struct ExtVerb {
  int32_t name;            // packed like a short symbol id
  korvi_handle (*cb)(korvi_handle);
};
static ExtVerb g_verb[32];
static int32_t g_verb_n;

extern "C" int ko_ext_verb(const char* name, korvi_handle (*cb)(korvi_handle)) {
  if (!name || !cb) return -1;
  size_t n = strlen(name);
  if (n < 1 || n > 4) return -1;
  // a four-byte name whose last byte is 0x80 or above is pooled as a symbol, so its id could
  // never equal the packed word: refuse it rather than store a verb nothing can call
  if (n == 4 && (uint8_t)name[3] >= 0x80) return -1;
  uint32_t w = 0;
  for (size_t i = 0; i < n; i++) w |= (uint32_t)(uint8_t)name[i] << (8 * i);
  if (!w) return -1;
  int32_t c = __atomic_load_n(&g_verb_n, __ATOMIC_ACQUIRE);
  for (int32_t i = 0; i < c; i++)
    if (g_verb[i].name == (int32_t)w) {
      __atomic_store_n(&g_verb[i].cb, cb, __ATOMIC_RELEASE);
      return 0;
    }
  if (c == 32) return -1;
  g_verb[c].name = (int32_t)w;
  g_verb[c].cb = cb;
  __atomic_store_n(&g_verb_n, c + 1, __ATOMIC_RELEASE);  // the entry is complete before it counts
  return 0;
}

extern "C" korvi_handle (*ko_ext_verb_lookup(int32_t packed))(korvi_handle) {
  int32_t c = __atomic_load_n(&g_verb_n, __ATOMIC_ACQUIRE);
  for (int32_t i = 0; i < c; i++)
    if (g_verb[i].name == packed) return __atomic_load_n(&g_verb[i].cb, __ATOMIC_ACQUIRE);
  return 0;
}

extern "C" int ko_ext_verb_count(void) { return __atomic_load_n(&g_verb_n, __ATOMIC_ACQUIRE); }

K ext_verb_call(int32_t id, K x, int* hit) {
  korvi_handle (*cb)(korvi_handle) = ko_ext_verb_lookup(id);
  *hit = cb != 0;
  return cb ? cb(x) : 0;
}

// ---- the accepted line -------------------------------------------------------------------------
static char g_accepted[512];

extern "C" void ko_ext_set_accepted(const char* text) {
  if (!text) { g_accepted[0] = 0; return; }
  size_t n = strnlen(text, 511);
  memcpy(g_accepted, text, n);
  g_accepted[n] = 0;
}

extern "C" const char* ko_repl_take_accepted(void) {
  static char out[512];
  memcpy(out, g_accepted, sizeof out);
  g_accepted[0] = 0;
  return out;
}

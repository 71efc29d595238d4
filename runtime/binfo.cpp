// binfo.cpp: the builtin bi: heap bytes and mappings, the architecture, compiler and version
// the engine was built with, the host's banner and the terminal's size.
#include "runtime/k.h"
#include "include/korvi.h"
#include "include/korvi_hooks.h"
#include <sys/ioctl.h>
#include <unistd.h>

K binfo(K x);


#if defined(__aarch64__) || defined(__arm64__)
#define KORVI_ARCH "arm64"
#elif defined(__x86_64__)
#define KORVI_ARCH "x86_64"
#else
#define KORVI_ARCH "unknown"
#endif
#if defined(__clang__)
#define KORVI_CC "clang " __clang_version__
#elif defined(__GNUC__)
#define KORVI_CC "GCC " __VERSION__
#else
#define KORVI_CC "unknown"
#endif

K binfo(K x) {
  m0(x);
  uint32_t maps;
  uint64_t bytes = mreg_bytes(&maps);
  struct winsize w;
  memset(&w, 0, sizeof w);
  bool ok = ioctl(1, TIOCGWINSZ, &w) == 0;
  int64_t cols = ok && w.ws_col > 4 ? w.ws_col : 80, rows = ok && w.ws_row > 4 ? w.ws_row : 24;
  const char* banner = ko_ext_banner;
  K r = an(8, T_LIST);
  K* p = pK(r);
  p[0] = aj((int64_t)bytes);
  p[1] = aj(maps);
  p[2] = aCz(KORVI_ARCH);
  p[3] = aCz(KORVI_CC);
  p[4] = aCz(KORVI_VERSION);
  p[5] = banner ? aCz(banner) : mR(ce[T_CHAR]);
  p[6] = aj(cols);
  p[7] = aj(rows);
  return r;
}

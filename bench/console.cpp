// The status-bar console's hot paths: the output tap recording printed text into the
// scroll-back (plain and coloured lines), and slicing ring lines for a repaint, against a
// plain copy of the same bytes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "bench/timing.h"
#include "console/console.h"
#include "runtime/diag.h"

int main(int argc, char** argv) {
  kinit();
  // lines of output: one million unless given as the first argument
  const size_t N = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1000000;
  std::string plain, colour;
  for (size_t i = 0; i < N; i++) {
    plain += "2026.12.19D06:00:00.000000000 AAPL 101.25 300 " + std::to_string(i) + "\n";
    colour += "\e[38;2;150;142;130m" + std::to_string(i) + "\e[0m 101.25 \e[1mAAPL\e[0m\n";
  }
  volatile size_t sink = 0;
  sb_capture_on(true);
  double tp = best([&] { ko_ln_sb_capture(plain.data(), plain.size()); }, 3);
  double tc = best([&] { ko_ln_sb_capture(colour.data(), colour.size()); }, 3);
  char* copy = (char*)malloc(plain.size());
  double tm = best([&] { memcpy(copy, plain.data(), plain.size()); sink = sink + (size_t)copy[7]; }, 3);
  // a repaint's worth of slicing, 1000 times: 20 rows of the newest lines, scrolled sideways
  double ts = best([&] {
    for (int k = 0; k < 1000; k++) {
      Sb o;
      for (int r = 0; r < 20; r++) sb_slice(o, sb_ring_at(sb_ring_count() - 1 - r), 4, 80);
      sink = sink + o.n;
    }
  }, 3);
  printf("capture, plain lines     %8.1f ms  %6.0f MB/s\n", tp, plain.size() / tp / 1e3);
  printf("capture, coloured lines  %8.1f ms  %6.0f MB/s\n", tc, colour.size() / tc / 1e3);
  printf("memcpy of the plain text %8.1f ms\n", tm);
  printf("1000 repaints' slicing   %8.1f ms\n", ts);
  sb_capture_on(false);
  free(copy);
  return 0;
}

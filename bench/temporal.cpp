// Temporal columns beside integer columns of the same storage width: comparisons, within,
// arithmetic with spans and integers, xbar, casts, min/max and grades of dates (32-bit) and
// timestamps (64-bit), each next to the same operation on an int or long vector holding the
// same values. 100M items, or TEMPORAL_N; medians of 5 runs (taken in turn with the integer
// case, as the machine may be shared) on all threads and on one (KORVI_THREADS=1).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"
#include "runtime/par.h"

static const int REPS = 5;
static void run(const char* src) { abi_run(src, false); }

struct Case { const char* what; const char* temporal; const char* integer; };

int main() {
  if (!abi_boot()) return 1;
  long n = getenv("TEMPORAL_N") ? atol(getenv("TEMPORAL_N")) : 100000000L;
  std::string setup = "n:" + std::to_string(n) + ";i:100000i+\"i\"$n?1000;d:\"d\"$i;j:757382400000000000+1000000000*n?86400;p:\"p\"$j";
  run(setup.c_str());
  run("t:\"t\"$ti:\"i\"$n?86400000;u:\"u\"$ui:100000i+\"i\"$n?1440;r:0;");
  const Case cs[] = {
      {"d=a / i=a (int)", "r:d=a:d 5", "r:i=a:i 5"},
      {"d<a / i<a", "r:d<a:d 5", "r:i<a:i 5"},
      {"d+7 / i+7i", "r:d+7", "r:i+7i"},
      {"d-7 / i-7i", "r:d-7", "r:i-7i"},
      {"d within (a;b) / i within (a;b)", "r:d within (d 5;d 6)", "r:i within (i 5;i 6)"},
      {"t<a / ti<a", "r:t<t 5", "r:ti<ti 5"},
      {"t+00:00:01.000 / ti+1000i", "r:t+00:00:01.000", "r:ti+1000i"},
      {"u>a / ui>a", "r:u>u 5", "r:ui>ui 5"},
      {"p<2024.01.01D12:00:00 / j<a (long)", "r:p<2024.01.01D12:00:00", "r:j<\"j\"$2024.01.01D12:00:00"},
      {"p=a / j=a", "r:p=p 5", "r:j=j 5"},
      {"p+0D00:00:01 / j+1000000000", "r:p+0D00:00:01", "r:j+1000000000"},
      {"p-0D00:00:01 / j-1000000000", "r:p-0D00:00:01", "r:j-1000000000"},
      {"p within (a;b) / j within (a;b)", "r:p within (2024.01.01D06:00:00;2024.01.01D12:00:00)",
       "r:j within 757404000000000000 757425600000000000"},
      {"0D01:00:00 xbar p / 3600000000000 xbar j", "r:0D01:00:00 xbar p", "r:3600000000000 xbar j"},
      {"\"d\"$p / j div 86400000000000", "r:\"d\"$p", "r:`fdv(j;86400000000000)"},
      {"\"p\"$d / i*86400000000000", "r:\"p\"$d", "r:i*86400000000000"},
      {"\"n\"$p / 0+j", "r:\"n\"$p", "r:0+j"},
      {"min p / min j", "r:min p", "r:min j"},
      {"max d / max i", "r:max d", "r:max i"},
      {"p|a / j|a", "r:p|p 5", "r:j|j 5"},
      {"d&a / i&a", "r:d&d 5", "r:i&i 5"},
      {"p-p / j-j", "r:p-p", "r:j-j"},
      {"d-d / i-i", "r:d-d", "r:i-i"},
      {"<p / <j (grade)", "r:<p", "r:<j"},
  };
  int cores = par_cpu_count();
  printf("temporal against integer vectors of %ld items; median ms of %d runs; all threads = %d\n", n, REPS, cores);
  printf("%-42s %10s %10s %6s   %10s %10s %6s\n", "", "temporal", "integer", "ratio", "1 thread", "integer", "ratio");
  const char* only = getenv("TEMPORAL_ONLY");
  for (const Case& c : cs) {
    if (only && !strstr(c.what, only)) continue;
    double m[2][2];
    for (int th = 0; th < 2; th++) {
      setenv("KORVI_THREADS", th ? "1" : std::to_string(cores).c_str(), 1);
      run(c.temporal), run(c.integer);
      med_pair([&] { run(c.temporal); }, [&] { run(c.integer); }, REPS, &m[th][0], &m[th][1]);
    }
    printf("%-42s %10.1f %10.1f %6.2f   %10.1f %10.1f %6.2f\n", c.what, m[0][0], m[0][1], m[0][0] / m[0][1],
           m[1][0], m[1][1], m[1][0] / m[1][1]);
    fflush(stdout);
  }
  unsetenv("KORVI_THREADS");
  run("r:0");
  return 0;
}

// Building nested values in a loop at n and 4n steps: dicts enlisted into one-row tables and
// nested again (d:(,`a)!,d), nested dict pairs, and the JSON text of the deep enlisted dict.
// The last column is the ratio of the two totals, about 4 for linear growth and 16 for
// quadratic (enlisting rebuilt every level below it before).
#include <stdio.h>
#include "runtime/k.h"
#include "timing.h"
#include "engine_run.h"

int main() {
  kinit();
  growth_row("enlisted dicts     d:(,`a)!,d", "d:()!(); do[%d; d:(,`a)!,d]; d:0", 25000);
  growth_row("dict pairs         d:`a`b!(d;0)", "d:()!(); do[%d; d:`a`b!(d;0)]; d:0", 25000);
  growth_row("built and written  `j d", "d:()!(); do[%d; d:(,`a)!,d]; `j d; d:0", 250);
  return 0;
}

// Appending in a loop (x,:y) on a global, a local, a list item and a table, at n and 4n
// appends: the time per append should stay flat as n grows (the value grows in place); the
// last column is the ratio of the two totals, about 4 for linear growth and 16 for quadratic.
#include <stdio.h>
#include "runtime/k.h"
#include "timing.h"
#include "engine_run.h"

int main() {
  kinit();
  growth_row("global long atoms  a,:1", "a:(); do[%d; a,:1]", 100000);
  growth_row("global strings     s,:1000#\"x\"", "s:\"\"; do[%d; s,:1000#\"x\"]", 5000);
  growth_row("local long atoms   a,:1", "{a:(); do[x; a,:1]}%d", 100000);
  growth_row("list item          l[1],:1", "l:(1 2;3 4); do[%d; l[1],:1]", 100000);
  growth_row("global general     g,:(1;`a)", "g:(); do[%d; g,:(1;`a)]", 50000);
  growth_row("table rows         t,:`a`b!(1;2.0)", "t:([]a:,0;b:,0.0); do[%d; t,:`a`b!(1;2.0)]", 20000);
  growth_row("tables             t,:([]a:,1;b:,2.0)", "t:([]a:,0;b:,0.0); do[%d; t,:([]a:,1;b:,2.0)]", 20000);
  return 0;
}

// The IPC settings and event-loop entries of the C ABI, seen from a program that links only
// libkorvi and its public headers: the silence, deadline and queue settings, the connection check,
// and the loop entries returning at once when there is neither a listener nor a timer.
#include <gtest/gtest.h>
#include "include/korvi.h"
#include "include/korvi_ipc.h"

static int never(const char*, const char*) { return 0; }

TEST(AbiIpc, SettingsAndIdle) {
  ASSERT_EQ(korvi_init(0), 0);
  EXPECT_EQ(korvi_set_ipc_silence(250), 10000);
  EXPECT_EQ(korvi_set_ipc_silence(0), 250);  // back to the default
  EXPECT_EQ(korvi_set_ipc_silence(10000), 10000);
  // the deadlines of served peers: read and write, each on its own
  int (*setters[])(int) = {korvi_set_ipc_read_deadline, korvi_set_ipc_write_deadline};
  for (auto set : setters) {
    EXPECT_EQ(set(300), 10000);
    EXPECT_EQ(set(-5), 300);  // back to the default
    EXPECT_EQ(set(0), 10000);
  }
  // all queues together: 4 GiB, or half the memory when that is less, by default
  long long dflt = korvi_set_ipc_queue_total(1 << 20);
  EXPECT_GT(dflt, 0);
  EXPECT_LE(dflt, 4ll << 30);
  EXPECT_EQ(korvi_set_ipc_queue_total(0), 1 << 20);
  EXPECT_EQ(korvi_set_ipc_queue_total(0), dflt);
  korvi_set_ipc_check(never);
  korvi_set_ipc_check(0);
  korvi_idle();   // nothing to serve: returns at once
  korvi_serve();
  korvi_handle h = korvi_eval_str("(1;`a;\"bc\")~-9!-8!(1;`a;\"bc\")");
  ASSERT_NE(h, 0u);
  char* t = korvi_format(h);
  EXPECT_STREQ(t, "1");
  korvi_free(t);
  korvi_release(h);
}

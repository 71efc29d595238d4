// memprobe_test.cpp: the probe of raw addresses at the edge of a mapping: bytes up to an
// unreadable page are readable, a span that reaches into it is not, and a text is readable only
// when its NUL comes before that page.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include "runtime/memprobe.h"

TEST(MemProbe, EdgeOfAMapping) {
  const size_t pg = (size_t)sysconf(_SC_PAGESIZE);
  char* m = (char*)mmap(0, 2 * pg, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  ASSERT_EQ(mprotect(m + pg, pg, PROT_NONE), 0);
  memset(m, 'x', pg);
  struct { const void* p; size_t n; bool ok; } spans[] = {
      {m, pg, true},            {m + pg - 1, 1, true}, {m + pg - 4, 8, false}, {m + pg, 1, false},
      {m, 2 * pg, false},       {m, 0, true},          {nullptr, 1, false},     {(void*)(uintptr_t)4096, 8, false},
      {(void*)~(uintptr_t)7, 16, false},  // wraps around the address space
  };
  for (auto& s : spans) EXPECT_EQ(mem_readable(s.p, s.n), s.ok) << s.p << " " << s.n;
  EXPECT_FALSE(mem_cstr(m + pg - 3));  // "xxx" and then the unreadable page
  m[pg - 1] = 0;
  EXPECT_TRUE(mem_cstr(m + pg - 3));
  EXPECT_TRUE(mem_cstr(m));  // a text of a whole page less one byte
  EXPECT_FALSE(mem_cstr((const char*)(uintptr_t)4096));
  munmap(m, 2 * pg);
}

// abi_util.h: helpers of the C ABI tests, which see only libkorvi and the public headers.
#pragma once
#include <string>
#include "include/korvi.h"

// the plain display text of a handle (borrowed)
static inline std::string abi_fmt(korvi_handle h) {
  char* p = korvi_format_plain(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  return s;
}
// the value of a source text as korvi_format shows it, or the first line of the error
static inline std::string abi_ev(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  if (!h) {
    std::string e = korvi_last_error();
    return e.substr(0, e.find('\n'));
  }
  char* p = korvi_format(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  korvi_release(h);
  return s;
}

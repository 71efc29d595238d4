// fd_capture.h: what a piece of test code writes on descriptor 1 (straight writes and stdout
// alike), read back through a temporary file. Header only: the C ABI tests use it too.
#pragma once
#include <stdio.h>
#include <unistd.h>
#include <string>

template <class F> static std::string capture_fd1(F f) {
  fflush(stdout);
  FILE* t = tmpfile();
  int saved = dup(1);
  dup2(fileno(t), 1);
  f();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string s;
  rewind(t);
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, t)) > 0) s.append(b, n);
  fclose(t);
  return s;
}

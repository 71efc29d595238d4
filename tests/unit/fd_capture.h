// fd_capture.h: what a piece of test code writes on descriptor 1 or 2 (straight writes and
// stdio alike), read back through a temporary file. Header only: the C ABI tests use it too.
#pragma once
#include <stdio.h>
#include <unistd.h>
#include <string>

template <class F> static std::string capture_fd(int fd, F f) {
  fflush(stdout), fflush(stderr);
  FILE* t = tmpfile();
  int saved = dup(fd);
  dup2(fileno(t), fd);
  f();
  fflush(stdout), fflush(stderr);
  dup2(saved, fd);
  close(saved);
  std::string s;
  rewind(t);
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, t)) > 0) s.append(b, n);
  fclose(t);
  return s;
}
template <class F> static std::string capture_fd1(F f) { return capture_fd(1, f); }

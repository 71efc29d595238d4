// subproc.cpp: the builtin x: run a program directly (no shell, no PATH search) with the
// interpreter's environment, write a text to its standard input while collecting its standard
// output, reap it. A program that cannot be executed is reported through a status pipe.
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/sigpipe.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// rda's buffer rule: reads go straight into the buffer while less than half of it is filled or
// at least 1,000,000 bytes are free; otherwise it doubles plus 64 bytes
static K rda_room(K b, uint64_t len) {
  uint64_t cap = nn(b);
  if (len < cap / 2 || cap - len >= 1000000) return b;
  K nb = anl(cap * 2 + 64, T_CHAR);
  if (!nb) { m0(b); return 0; }
  memcpy(pC(nb), pC(b), len);
  m0(b);
  return nb;
}

static void closev(int* fds, int n) {
  for (int i = 0; i < n; i++)
    if (fds[i] >= 0) close(fds[i]), fds[i] = -1;
}

// between fork and execve only async-signal-safe calls: the pipes onto 0 and 1, every other
// descriptor but the status pipe closed, SIGPIPE default and an empty mask; a failed execve
// sends its errno down the status pipe and leaves with _exit
[[noreturn]] static void child(int in, int out, int st, int maxfd, char** argv) {
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(255);
  fcntl(0, F_SETFD, 0), fcntl(1, F_SETFD, 0);  // a pipe that already sat on 0 or 1 stays open
  for (int fd = 3; fd < maxfd; fd++)
    if (fd != st) close(fd);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &sa, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, 0);
  execve(argv[0], argv, (char* const*)boot_env);
  int e = errno;
  ssize_t w = write(st, &e, sizeof e);
  (void)w;
  _exit(255);
}

K frk(K x) {
  if (tp(x) != T_LIST || nn(x) != 2) return et(x);
  K av = pK(x)[0], in = pK(x)[1];
  if (tp(av) != T_LIST || !nn(av) || tp(in) != T_CHAR) return ed(x);
  uint32_t n = nn(av);
  for (uint32_t i = 0; i < n; i++) {
    K a = pK(av)[i];
    if (tp(a) != T_CHAR || memchr(pC(a), 0, nn(a))) return ed(x);
  }
  // the argument array and its texts, built before fork
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < n; i++) bytes += nn(pK(av)[i]) + 1;
  char** argv = (char**)malloc(sizeof(char*) * (n + 1) + bytes);
  if (!argv) return ez(x);
  char* t = (char*)(argv + n + 1);
  for (uint32_t i = 0; i < n; i++) {
    K a = pK(av)[i];
    argv[i] = t;
    memcpy(t, pC(a), nn(a));
    t += nn(a);
    *t++ = 0;
  }
  argv[n] = 0;
  struct rlimit rl;
  int maxfd = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? (int)rl.rlim_cur : 65536;
  int p[6] = {-1, -1, -1, -1, -1, -1};  // input r/w, output r/w, status r/w
  if (pipe2(p, O_CLOEXEC) || pipe2(p + 2, O_CLOEXEC) || pipe2(p + 4, O_CLOEXEC)) {
    closev(p, 6), free(argv);
    return eo(x);
  }
  pid_t pid = fork();
  if (pid == 0) child(p[0], p[3], p[5], maxfd, argv);
  free(argv);
  close(p[0]), close(p[3]), close(p[5]);
  p[0] = p[3] = p[5] = -1;
  if (pid < 0) { closev(p, 6); return eo(x); }
  int e = 0;
  ssize_t r;
  while ((r = read(p[4], &e, sizeof e)) < 0 && errno == EINTR) {}
  close(p[4]), p[4] = -1;
  bool failed = r == (ssize_t)sizeof e;
  // input written while output is collected; SIGPIPE held on this thread so a reader that has
  // gone gives EPIPE, and a signal raised here is taken back
  PipeHold hold;  // until the function returns
  K out = an(192, T_CHAR);
  uint64_t len = 0, off = 0, il = nn(in);
  bool werr = false;
  if (failed || !il) close(p[1]), p[1] = -1;
  else fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  while (!failed && out && p[2] >= 0) {
    struct pollfd f[2] = {{p[2], POLLIN, 0}, {p[1], POLLOUT, 0}};
    if (poll(f, p[1] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1] >= 0 && f[1].revents) {
      ssize_t w = write(p[1], pC(in) + off, il - off < (1u << 20) ? il - off : (1u << 20));
      if (w > 0) off += (uint64_t)w;
      else if (w < 0 && errno != EINTR && errno != EAGAIN) werr = true;
      if (werr || off == il) close(p[1]), p[1] = -1;
    }
    if (f[0].revents) {
      if (!(out = rda_room(out, len))) break;
      ssize_t g = read(p[2], pC(out) + len, nn(out) - len);
      if (g > 0) len += (uint64_t)g;
      else if (g == 0 || errno != EINTR) close(p[2]), p[2] = -1;
    }
  }
  // output ended with input left: the rest goes out now, and fails when the program is gone
  if (!failed && out && p[1] >= 0) {
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) & ~O_NONBLOCK);
    while (off < il) {
      ssize_t w = write(p[1], pC(in) + off, il - off < (1u << 20) ? il - off : (1u << 20));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) { werr = true; break; }
      off += (uint64_t)w;
    }
  }
  closev(p, 6);
  int st;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  m0(x);
  if (!out) return 0;
  if (failed || werr) { m0(out); return eo0(); }
  HD(out)->n = (uint32_t)len;
  return out;
}

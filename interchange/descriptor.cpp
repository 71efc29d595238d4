// descriptor.cpp: the kind table of the handle table, and the set of descriptors the engine
// holds itself, which the close of > refuses so that no served socket, log or
// console descriptor is closed or reused under its owner.
#include "lists/grade.h"

// the handle table's kinds: the IPC code defines the table; this default stands until it does
__attribute__((weak)) uint8_t qhk[4096];
// the listening socket of the IPC server (-1 when none), defined with the system commands
extern int32_t qls __attribute__((weak));

static uint8_t kfd_set[4096 / 8];

void kfd_hold(int fd, int on) {
  if (fd < 0 || fd >= 4096) return;
  if (on) __atomic_fetch_or(&kfd_set[fd >> 3], (uint8_t)(1 << (fd & 7)), __ATOMIC_RELAXED);
  else __atomic_fetch_and(&kfd_set[fd >> 3], (uint8_t)~(1 << (fd & 7)), __ATOMIC_RELAXED);
}

bool kfd_held(int fd) {
  if (&qls && qls >= 0 && fd == qls) return true;
  if (fd < 0 || fd >= 4096) return false;
  return (__atomic_load_n(&kfd_set[fd >> 3], __ATOMIC_RELAXED) >> (fd & 7)) & 1;
}

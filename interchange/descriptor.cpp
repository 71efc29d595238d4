// descriptor.cpp: the set of descriptors the engine holds itself, which the close of >
// refuses so that no served socket, log or console descriptor is closed or reused under its
// owner; the IPC listener counts among them.
#include "lists/grade.h"
#include "runtime/syscmd.h"

static uint8_t kfd_set[4096 / 8];

void kfd_hold(int fd, int on) {
  if (fd < 0 || fd >= 4096) return;
  if (on) __atomic_fetch_or(&kfd_set[fd >> 3], (uint8_t)(1 << (fd & 7)), __ATOMIC_RELAXED);
  else __atomic_fetch_and(&kfd_set[fd >> 3], (uint8_t)~(1 << (fd & 7)), __ATOMIC_RELAXED);
}

bool kfd_held(int fd) {
  if (qls >= 0 && fd == qls) return true;
  if (fd < 0 || fd >= 4096) return false;
  return (__atomic_load_n(&kfd_set[fd >> 3], __ATOMIC_RELAXED) >> (fd & 7)) & 1;
}

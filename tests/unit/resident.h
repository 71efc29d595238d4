// resident.h: the resident memory of a process, for tests of memory given back to the system.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// resident bytes of process pid (0: this one); 0 when they cannot be read
static inline int64_t resident_bytes(pid_t pid = 0) {
  std::string path = pid ? "/proc/" + std::to_string(pid) + "/statm" : "/proc/self/statm";
  FILE* f = fopen(path.c_str(), "r");
  long long size = 0, res = 0;
  if (f) {
    if (fscanf(f, "%lld %lld", &size, &res) != 2) res = 0;
    fclose(f);
  }
  return res * sysconf(_SC_PAGESIZE);
}

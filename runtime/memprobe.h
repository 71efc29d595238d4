// memprobe.h: whether memory handed in as a raw address can be read, asked of the kernel
// (which reports EFAULT) instead of touched.
#pragma once
#include <stddef.h>

bool mem_readable(const void* p, size_t n);  // all n bytes at p readable (n = 0: true)
bool mem_cstr(const char* s);                // s readable up to a NUL within 16 MiB

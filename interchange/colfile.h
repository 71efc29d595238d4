// colfile.h: column files in the own format and in kdb+'s on-disk layouts: the pieces the
// writer, the reader and the directory builtins share.
#pragma once
#include "runtime/k.h"

enum : uint64_t { COL_HEAD = 4096, IO_PIECE = (uint64_t)1 << 30 };

// all bytes to / from a descriptor in pieces of at most 1 GiB, EINTR retried; 0 or -1
int dwall(int fd, const void* p, uint64_t n);
int drall(int fd, void* p, uint64_t n, uint64_t off);
// create every parent directory of a path (mode 0777); 0 or -1
int dmkp(const char* path);
// the loaded vector of count items of type t from offset 4096 (mapped when it can be), or 0
// with 'io raised
K dload(int fd, int t, uint64_t count, uint64_t bytes);
// the mapped block of count items at a file offset, or 0 (*full: no room in the registry)
K dmap(int fd, int t, uint64_t count, uint64_t bytes, uint64_t off, bool* full);
// a temporary file of the caller's own beside path (name into tmp, 4096 bytes; missing parent
// directories made when mk is set), or -1
int otmp(const char* path, char* tmp, bool mk);
// test switch: dload always takes the read path
extern uint8_t dload_nomap;

// kdb+ layouts: the writer switch of wcq, the image of a spec's data (0 when no layout
// applies and no error is raised; 0 with an error when it fails), the reader
extern uint8_t dqf;
K qimage(K data, int64_t dom, bool* none);
// what the header of a column file tells: the type its column reads as (every integer width
// one type; 0 unknown), the domain its enumeration names (0: none) and the size of that
// domain the file records (-1: none recorded)
struct ColInfo { int type; int32_t dom; int64_t size; };
// (with ci the item count as a long atom, the items left unread, and ci filled)
K rcq(int fd, uint64_t size, const uint8_t head[4], K syms, ColInfo* ci);

// a path argument: char vector of 1 to max bytes without NUL, copied NUL-terminated into buf
// (borrowed; false with 'type or 'domain raised)
bool cpath(K x, size_t max, char* buf);

/* korvi_arrow.h: tables through the Arrow C data interface. The two structs have the layout
   that interface publishes (a table is one struct array, format "+s", whose children are the
   columns); the guard lets them meet the same definitions from other headers. */
#ifndef KORVI_ARROW_H
#define KORVI_ARROW_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ARROW_C_DATA_INTERFACE
#define ARROW_C_DATA_INTERFACE
struct ArrowSchema {
  const char* format;
  const char* name;
  const char* metadata;
  int64_t flags;
  int64_t n_children;
  struct ArrowSchema** children;
  struct ArrowSchema* dictionary;
  void (*release)(struct ArrowSchema*);
  void* private_data;
};
struct ArrowArray {
  int64_t length;
  int64_t null_count;
  int64_t offset;
  int64_t n_buffers;
  int64_t n_children;
  const void** buffers;
  struct ArrowArray** children;
  struct ArrowArray* dictionary;
  void (*release)(struct ArrowArray*);
  void* private_data;
};
#endif

#ifndef KORVI_EXPORT
#define KORVI_EXPORT __attribute__((visibility("default")))
#endif

/* export a table: the numeric and bool columns are shared (kept alive until both structs are
   released), symbol columns copied into the string layout, 0N marked null in a validity
   bitmap. korvi_arrow_export hands out two engine-allocated structs: release each through its
   callback, then free the blocks with korvi_free. korvi_arrow_export_into moves the structs
   into the caller's. 0, or -1 with korvi_last_error set. Release may run on any thread. */
KORVI_EXPORT int korvi_arrow_export(uint64_t table, struct ArrowSchema** schema, struct ArrowArray** array);
KORVI_EXPORT int korvi_arrow_export_into(uint64_t table, struct ArrowSchema* schema, struct ArrowArray* array);
/* import a struct array as a table, copying the data; the structs are moved (their release
   fields set to NULL) and released by the engine. A table handle, or 0 with the error set */
KORVI_EXPORT uint64_t korvi_arrow_import(struct ArrowSchema* schema, struct ArrowArray* array);

#ifdef __cplusplus
}
#endif
#endif

/* dlopen_boot.c: loads libkorvi.so through dlopen, as plug-in hosts and the Python module do,
   boots it without a library and checks that 1+2 formats as "3", on the main thread and on a
   second thread (whose thread-locals the library allocates on first use); then checks that the file
   carries no static-TLS flag (initial-exec thread-locals would set it, and dlopen would then
   fail once the small static TLS surplus is used up). */
#include <dlfcn.h>
#include <elf.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  return 1;
}

/* 1 when the dynamic section of the ELF file holds DF_STATIC_TLS, 0 when not, -1 on a read error */
static int static_tls_flag(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  Elf64_Ehdr eh;
  int r = -1;
  if (fread(&eh, sizeof eh, 1, f) != 1 || memcmp(eh.e_ident, ELFMAG, SELFMAG)) goto out;
  for (int i = 0; i < eh.e_phnum; i++) {
    Elf64_Phdr ph;
    if (fseek(f, (long)(eh.e_phoff + (uint64_t)i * eh.e_phentsize), SEEK_SET) ||
        fread(&ph, sizeof ph, 1, f) != 1) goto out;
    if (ph.p_type != PT_DYNAMIC) continue;
    if (fseek(f, (long)ph.p_offset, SEEK_SET)) goto out;
    r = 0;
    for (uint64_t k = 0; k < ph.p_filesz / sizeof(Elf64_Dyn); k++) {
      Elf64_Dyn d;
      if (fread(&d, sizeof d, 1, f) != 1 || d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_FLAGS && (d.d_un.d_val & DF_STATIC_TLS)) r = 1;
    }
    break;
  }
out:
  fclose(f);
  return r;
}

static uint64_t (*eval)(const char*);
static char* (*fmt)(uint64_t);
static void (*rel)(uint64_t);
static void (*fr)(void*);

/* "3" when 1+2 evaluates and formats as 3 on the calling thread */
static int three(void) {
  uint64_t v = eval("a:1;a+2");
  if (!v) return 0;
  char* s = fmt(v);
  int ok = s && !strcmp(s, "3");
  fr(s);
  rel(v);
  return ok;
}
static void* thread_three(void* r) {
  *(int*)r = three();
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage", "dlopen_boot path/to/libkorvi.so");
  void* h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!h) return fail("dlopen", dlerror());
  int (*init)(const char*) = (int (*)(const char*))dlsym(h, "korvi_init");
  eval = (uint64_t(*)(const char*))dlsym(h, "korvi_eval_str");
  fmt = (char* (*)(uint64_t))dlsym(h, "korvi_format");
  rel = (void (*)(uint64_t))dlsym(h, "korvi_release");
  fr = (void (*)(void*))dlsym(h, "korvi_free");
  const char* (*lasterr)(void) = (const char* (*)(void))dlsym(h, "korvi_last_error");
  if (!init || !eval || !fmt || !rel || !fr || !lasterr) return fail("dlsym", dlerror());
  if (init(NULL) != 0) return fail("korvi_init", lasterr());
  uint64_t v = eval("1+2");
  if (!v) return fail("korvi_eval_str", lasterr());
  char* s = fmt(v);
  if (!s || strcmp(s, "3")) return fail("format of 1+2", s ? s : "(null)");
  fr(s);
  rel(v);
  int ok = 0;
  pthread_t t;
  if (pthread_create(&t, NULL, thread_three, &ok) || pthread_join(t, NULL) || !ok)
    return fail("1+2 on a second thread", lasterr());
  if (!three()) return fail("1+2 again on the main thread", lasterr());
  int st = static_tls_flag(argv[1]);
  if (st < 0) return fail("reading the ELF file", argv[1]);
  if (st) return fail("the library carries DF_STATIC_TLS", argv[1]);
  puts("ok");
  return 0;
}

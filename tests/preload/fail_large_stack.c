// Preloaded into a service by tests: every mapping of a large stack (8 MiB
// and a guard page, MAP_STACK), as platform/thread_stacks.cc asks for it,
// fails with ENOMEM, as under a tight limit on address space. Other mappings
// pass on to the C library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void* (*MapFn)(void*, size_t, int, int, int, off_t);

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if ((flags & MAP_STACK) != 0 && length == (8u << 20) + (size_t)sysconf(_SC_PAGESIZE)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  static MapFn real;
  if (real == NULL) real = (MapFn)dlsym(RTLD_NEXT, "mmap");
  return real(address, length, protection, flags, fd, offset);
}

// Preloaded into a service by a test: every allocation of a thread fails
// from the moment accept4() gives it a connection until that thread's next
// fcntl(), the first call omniORB's listener makes after its accept(). So
// whatever the executable's own accept() allocates fails.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
thread_local bool failing = false;
}  // namespace

extern "C" {

void* malloc(std::size_t size) { return failing ? nullptr : __libc_malloc(size); }

int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  static const auto real =
      reinterpret_cast<int (*)(int, sockaddr*, socklen_t*, int)>(::dlsym(RTLD_NEXT, "accept4"));
  const int connection = real(fd, address, length, flags);
  failing = connection >= 0;
  return connection;
}

int fcntl(int fd, int command, ...) {
  static const auto real = reinterpret_cast<int (*)(int, int, ...)>(::dlsym(RTLD_NEXT, "fcntl"));
  failing = false;
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  return real(fd, command, argument);
}

}  // extern "C"

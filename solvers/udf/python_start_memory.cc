#include "solvers/udf/python_start_memory.h"

#include "service/startup_memory.h"

namespace AAS_UDF {

namespace {

// A request from this size on that fails while a probe of kProbeBytes still
// succeeds is Python's to handle: it raises MemoryError, which the code may
// catch. A smaller request that fails, or a failed probe, means memory is out.
constexpr std::size_t kLargeRequestBytes = std::size_t{1} << 20;
constexpr std::size_t kProbeBytes = std::size_t{256} << 10;

// Python's own allocators, wrapped; each wrapper's context is its original.
PyMemAllocatorEx originals[3];
const PyMemAllocatorDomain kDomains[3] = {PYMEM_DOMAIN_RAW, PYMEM_DOMAIN_MEM, PYMEM_DOMAIN_OBJ};

// Probes through Python's raw allocator (malloc unless replaced).
bool memoryLeft() {
  const PyMemAllocatorEx& raw = originals[0];
  void* probe = raw.malloc(raw.ctx, kProbeBytes);
  if (probe == nullptr) return false;
  raw.free(raw.ctx, probe);
  return true;
}

void* checked(void* block, std::size_t size) {
  if (block == nullptr && solvarium::startupMemoryWatched() &&
      (size < kLargeRequestBytes || !memoryLeft())) {
    solvarium::failStartOutOfMemory();
  }
  return block;
}

const PyMemAllocatorEx& original(void* context) {
  return *static_cast<const PyMemAllocatorEx*>(context);
}

void* watchedMalloc(void* context, std::size_t size) {
  return checked(original(context).malloc(original(context).ctx, size), size);
}

void* watchedCalloc(void* context, std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) bytes = kLargeRequestBytes;
  return checked(original(context).calloc(original(context).ctx, count, size), bytes);
}

void* watchedRealloc(void* context, void* block, std::size_t size) {
  return checked(original(context).realloc(original(context).ctx, block, size), size);
}

void watchedFree(void* context, void* block) {
  original(context).free(original(context).ctx, block);
}

}  // namespace

void watchPythonStartMemory(const PythonApi& api) {
  for (int i = 0; i < 3; ++i) {
    api.memGetAllocator(kDomains[i], &originals[i]);
    PyMemAllocatorEx watched = {&originals[i], watchedMalloc, watchedCalloc, watchedRealloc,
                                watchedFree};
    api.memSetAllocator(kDomains[i], &watched);
  }
}

}  // namespace AAS_UDF

#include "contract/large_array.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
static const size_t kHugePage = size_t(2) << 20;

void* AllocateLargeArray(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* array = std::aligned_alloc(kHugePage, rounded);
    if (array == nullptr) throw std::bad_alloc();
    madvise(array, rounded, MADV_HUGEPAGE); // advice only: the array works without it
    return array;
}

void FreeLargeArray(void* array, size_t bytes) {
    if (bytes < kHugePage)
        ::operator delete(array);
    else
        std::free(array);
}
#else
void* AllocateLargeArray(size_t bytes) {
    return ::operator new(bytes);
}

void FreeLargeArray(void* array, size_t) {
    ::operator delete(array);
}
#endif

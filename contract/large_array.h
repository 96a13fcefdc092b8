// Large arrays that take their memory in huge pages where the system offers them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Allocates large arrays (the host's vertex table and face index, the tool's model). An array of 2
// MiB or more is aligned to, and asked to live on, huge pages where the system offers them, so that
// a growing array takes its fresh memory in a few large steps rather than one small page at a time.
void* AllocateLargeArray(size_t bytes);
void FreeLargeArray(void* array, size_t bytes);

template <class T> struct LargeArrayAllocator {
    typedef T value_type;
    LargeArrayAllocator() = default;
    template <class U> LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateLargeArray(count * sizeof(T))); }
    void deallocate(T* array, size_t count) { FreeLargeArray(array, count * sizeof(T)); }
    // resize() leaves new elements of a plain type unset, for the caller to fill in once.
    template <class U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    bool operator==(const LargeArrayAllocator&) const { return true; }
    bool operator!=(const LargeArrayAllocator&) const { return false; }
};
template <class T> using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

#pragma once
// Large buffers of the loader and the answers. Fresh memory comes a 4 KiB page at a time, each
// on its first touch, and for a buffer of a hundred megabytes those faults cost more than reading
// the file into it. Asked for huge pages before the first touch, the kernel hands it out 2 MiB at
// a time where it can (a hint only: without huge pages nothing changes).

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace veltrano::results {

// An allocator that leaves a value-initialised element as the memory held it: a vector of floats
// resized with it is not cleared first, for storage that a read or a reduction fills right after.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Floats that a resize does not clear.
using FloatBuffer = std::vector<float, UninitialisedAllocator<float>>;

// Marks the whole 2 MiB pages inside [data, data + bytes) for huge pages; smaller buffers are left.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Capacity for n elements, marked for huge pages before anything is written into it.
template <class T, class A>
void reserve_big(std::vector<T, A>& v, std::size_t n) {
    v.reserve(n);
    prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
}

inline void reserve_big(std::string& s, std::size_t n) {
    s.reserve(n);
    prefer_huge_pages(s.data(), s.capacity());
}

}  // namespace veltrano::results

#pragma once
// Large buffers of the loader and the answers. Fresh memory comes a 4 KiB page at a time, each
// on its first touch, and for a buffer of a hundred megabytes those faults cost more than reading
// the file into it. Asked for huge pages before the first touch, the kernel hands it out 2 MiB at
// a time where it can (a hint only: without huge pages nothing changes).

#include <cstddef>
#include <string>
#include <vector>

namespace veltrano::results {

// Marks the whole 2 MiB pages inside [data, data + bytes) for huge pages; smaller buffers are left.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Capacity for n elements, marked for huge pages before anything is written into it.
template <class T>
void reserve_big(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
}

inline void reserve_big(std::string& s, std::size_t n) {
    s.reserve(n);
    prefer_huge_pages(s.data(), s.capacity());
}

}  // namespace veltrano::results

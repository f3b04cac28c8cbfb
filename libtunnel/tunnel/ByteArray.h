// The byte buffer of the tunnel client; handed between objects as boost::shared_ptr<ByteArray>.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tx {

// Bytes added by a resize stay unset: a buffer is sized for a socket read or a copy that
// overwrites it at once, and zeroing a megabyte first costs about as much as the copy. Copies
// still construct from their source (libstdc++ turns those into memcpy).
template <typename T>
struct UnsetGrowthAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetGrowthAllocator<U>;
    };
    using std::allocator<T>::allocator;

    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
};

class ByteArray : public std::vector<char, UnsetGrowthAllocator<char>> {
public:
    using Base = std::vector<char, UnsetGrowthAllocator<char>>;
    using Base::Base;
    ByteArray() = default;
    // A count alone gives that many zero bytes.
    explicit ByteArray(size_type count) : Base(count, '\0') {}

    // Text test: tab, line feed, carriage return and bytes from 32 up pass; 0 only as the last byte.
    bool printable() const;

    // Adds count bytes at the end in one copy; the buffer at least doubles when it grows.
    void append(const char* bytes, size_type count);

    // Drops the first n bytes; n must not exceed the size.
    void l_truncate(unsigned long n);
};

// A dump for logs: the size, then at most 256 bytes with control bytes escaped; it stops at the
// first byte that is not ASCII text.
std::ostream& operator<<(std::ostream& out, const ByteArray& bytes);

// The longest leading run of printable ASCII.
std::string toString(const ByteArray& bytes);

} // namespace tx

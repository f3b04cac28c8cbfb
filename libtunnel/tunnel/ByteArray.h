// The byte buffer of the tunnel client; handed between objects as boost::shared_ptr<ByteArray>.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tx {

class ByteArray : public std::vector<char> {
public:
    using std::vector<char>::vector;

    // Text test: tab, line feed, carriage return and bytes from 32 up pass; 0 only as the last byte.
    bool printable() const;

    // Drops the first n bytes; n must not exceed the size.
    void l_truncate(unsigned long n);
};

// A dump for logs: the size, then at most 256 bytes with control bytes escaped; it stops at the
// first byte that is not ASCII text.
std::ostream& operator<<(std::ostream& out, const ByteArray& bytes);

// The longest leading run of printable ASCII.
std::string toString(const ByteArray& bytes);

} // namespace tx

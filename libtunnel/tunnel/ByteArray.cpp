#include "tunnel/ByteArray.h"

#include <algorithm>
#include <cstring>

namespace tx {
namespace {

constexpr size_t dumpLimit = 256;

bool isAsciiText(char byte)
{
    return static_cast<signed char>(byte) >= 32;
}

} // namespace

bool ByteArray::printable() const
{
    for (size_t i = 0; i < size(); ++i) {
        const auto byte = static_cast<unsigned char>((*this)[i]);
        const bool lastZero = byte == 0 && i + 1 == size();
        if (byte < 32 && byte != 9 && byte != 10 && byte != 13 && !lastZero)
            return false;
    }
    return true;
}

void ByteArray::append(const char* bytes, size_type count)
{
    const size_type before = size();
    // reserve() copies the old bytes with memcpy, a growing resize() byte by byte.
    if (before + count > capacity())
        reserve(std::max(before + count, 2 * capacity()));
    resize(before + count);
    if (count > 0)
        std::memcpy(data() + before, bytes, count);
}

void ByteArray::l_truncate(unsigned long n)
{
    const size_t rest = size() - n;
    if (rest > 0)
        std::memmove(data(), data() + n, rest);
    resize(rest);
}

std::ostream& operator<<(std::ostream& out, const ByteArray& bytes)
{
    out << "ByteArray [size: " << bytes.size() << "] ";
    const size_t shown = std::min(bytes.size(), dumpLimit);
    for (size_t i = 0; i < shown; ++i) {
        const char byte = bytes[i];
        if (isAsciiText(byte)) {
            out << byte;
        } else if (byte == '\t') {
            out << "<tab>";
        } else if (byte == '\n') {
            out << std::endl;
        } else if (byte != '\r') {
            return out << "[BNR...]";
        }
    }
    if (bytes.size() > dumpLimit)
        out << "...";
    return out;
}

std::string toString(const ByteArray& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        if (!isAsciiText(byte))
            break;
        text.push_back(byte);
    }
    return text;
}

} // namespace tx

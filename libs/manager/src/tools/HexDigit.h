#pragma once
// The value of one hexadecimal digit, in either case; -1 for any other byte. Percent escapes and
// number options read their digits through it, never through the C library's isxdigit, which
// judges bytes beyond ASCII by the process's locale.

namespace hx::tools {

constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace hx::tools

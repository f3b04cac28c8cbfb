#include "log/PrintableText.h"

namespace hx {

std::string printableText(std::string_view bytes)
{
    static const char cHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            text += "\\\\";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (byte >= 0x20 && byte < 0x7f)
            text += c;
        else
            text += {'\\', 'x', cHex[byte >> 4], cHex[byte & 15]};
    }
    return text;
}

} // namespace hx

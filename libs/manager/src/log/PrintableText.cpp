#include "log/PrintableText.h"

namespace hx {
namespace {

void appendEscaped(std::string& text, unsigned char byte)
{
    static const char cHex[] = "0123456789abcdef";
    if (byte == '\\')
        text += "\\\\";
    else if (byte == '\r')
        text += "\\r";
    else if (byte == '\n')
        text += "\\n";
    else if (byte == '\t')
        text += "\\t";
    else
        text += {'\\', 'x', cHex[byte >> 4], cHex[byte & 15]};
}

bool isPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7f && byte != '\\'; }

// U+0080 to U+009F in UTF-8: some readers take one of them (NEL) for a line end, terminals
// others for the start of a control sequence.
bool isC1ControlAt(std::string_view text, std::size_t at)
{
    if (static_cast<unsigned char>(text[at]) != 0xc2 || at + 1 >= text.size())
        return false;
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= 0x80 && next < 0xa0;
}

} // namespace

std::string printableText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (isPrintableAscii(byte))
            text += c;
        else
            appendEscaped(text, byte);
    }
    return text;
}

std::string printableLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (isC1ControlAt(text, at)) {
            appendEscaped(line, byte);
            appendEscaped(line, static_cast<unsigned char>(text[++at]));
        } else if (byte >= 0x80 || isPrintableAscii(byte)) {
            line += text[at];
        } else {
            appendEscaped(line, byte);
        }
    }
    return line;
}

} // namespace hx

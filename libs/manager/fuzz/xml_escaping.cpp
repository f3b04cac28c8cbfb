// Texts of peers and files pass through XML and HTML escaping: unescaping any text is safe,
// and escaping followed by unescaping gives back the text up to its first zero byte.
#include "tools/Escaping.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string upToZero(text.c_str());
    std::string escaped;
    std::string back;

    std::makeStringFromXMLConformToNormal(back, text);
    std::makeStringXMLConform(escaped, text);
    std::makeStringFromXMLConformToNormal(back, escaped);
    if (back != upToZero)
        std::abort();

    std::makeStringHTMLConform(escaped, text);
    std::makeStringFromHTMLConformToNormal(back, escaped);
    if (back != upToZero)
        std::abort();
    return 0;
}

// The company ID field of the remote host's extended page over any typed or pasted text: the
// normalised ID never keeps a blank or other ASCII white space, an ID judged valid without its "F" has 9 or 10 characters
// and starts with a digit, and normalising twice changes nothing more.
#include "tools/Identifiers.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* const whiteSpace = " \t\n\v\f\r";
    const std::string typed(reinterpret_cast<const char*>(data), size);
    std::string id = typed;
    const bool valid = tools::extractRawCompanyID(&id);
    if (id.find_first_of(whiteSpace) != std::string::npos)
        __builtin_trap();
    const size_t firstNonBlank = typed.find_first_not_of(whiteSpace);
    const bool withF = firstNonBlank != std::string::npos && (typed[firstNonBlank] == 'F' || typed[firstNonBlank] == 'f');
    if (valid && !withF && ((id.size() != 9 && id.size() != 10) || !std::isdigit(static_cast<unsigned char>(id[0]))))
        __builtin_trap();
    if (!withF) {
        std::string again = id;
        if (tools::extractRawCompanyID(&again) != valid || again != id)
            __builtin_trap();
    }
    return 0;
}

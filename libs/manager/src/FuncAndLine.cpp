#include "FuncAndLine.h"

#include <string_view>

std::string MakeMSVCLikeFuncAndLine(const char* signature, int line)
{
    std::string_view name(signature ? signature : "");
    const size_t open = name.find('(');
    if (open != std::string_view::npos) {
        name = name.substr(0, open);
        const size_t blank = name.rfind(' ');
        if (blank != std::string_view::npos)
            name = name.substr(blank + 1);
    }
    return std::string(name) + " (Line " + std::to_string(line) + ")";
}

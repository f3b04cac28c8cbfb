#pragma once
// Values read back from the texts in which records store numbers and named enumerations
// (written with their stream operators). Two fallbacks, because a record tells "nothing
// stored" (an empty text) apart from "stored but unreadable".

#include <sstream>
#include <string>

namespace hx {

// emptyFallback for an empty text; otherwise what operator>> reads from the text in decimal
// base, or failedFallback when that read sets failbit or badbit.
template <class T> T fromString(const std::string& text, const T& failedFallback, const T& emptyFallback)
{
    if (text.empty())
        return emptyFallback;
    std::istringstream in(text);
    T value = failedFallback;
    in >> std::dec >> value;
    return in.fail() ? failedFallback : value;
}

} // namespace hx

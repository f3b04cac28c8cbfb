// The meta-tag reader of the HTML window's properties over any page a web server may send:
// compaction, tag search, number reading and placement must stay within the page and never fail.
#include "html_control/HtmlProperties.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    // Placed on the primary screen and on one left of and above it, where the anchor is negative.
    for (const hx::Point anchor : {hx::Point(960, 540), hx::Point(-960, -540)}) {
        SmartPtr<application::presentation::UI::HtmlProperties> properties(
            new application::presentation::UI::HtmlProperties);
        hx::ErrorID answer = hx::melko_InvalidHandle;
        properties->completeProperties(page, anchor, [&answer](hx::ErrorID error) { answer = error; });
        if (answer != (page.empty() ? hx::hx_CouldNotReadFile : hx::NoError))
            __builtin_trap();
    }
    return 0;
}

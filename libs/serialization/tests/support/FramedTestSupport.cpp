#include "support/FramedTestSupport.h"

namespace test_support {

std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

std::string textOf(size_t n, char seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>(seed + (i * 7 + i / 26) % 26);
    return s;
}

SmartPtr<sl::SerialScatterGather> messageOf(const std::string& text, const std::string& appendix,
                                            sl::PriorityLevel level)
{
    SmartPtr<sl::SerialScatterGather> m(new sl::SerialScatterGather);
    m->textPart().write(text);
    m->binaryPart().write(appendix);
    if (level)
        m->SetStackProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(level)));
    return m;
}

} // namespace test_support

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

std::vector<std::string> framesOf(const std::string& bytes)
{
    std::vector<std::string> frames;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        const size_t length = p[0] == 1 ? 6 + (word & 0xFFFF) : 4 + word;
        frames.push_back(bytes.substr(at, length));
        at += length;
    }
    return frames;
}

std::vector<int> commandsOf(const std::vector<std::string>& frames)
{
    std::vector<int> commands;
    for (const std::string& frame : frames)
        commands.push_back(frame[0] == 1 ? frame[1] : 0);
    return commands;
}

} // namespace test_support

#include "ftp/TransferFileNames.h"

#include <climits>

namespace service::ftp {

namespace {

// The product's own words, which names of a person's files do not hold.
const std::string cPartial = ".melko-part";
const std::string cAside = ".melko-aside";
// Follows the kind where the target's name was cut to fit.
const std::string cCut = "-cut";
const std::string cRandomPattern = "XXXXXX";

std::string tailOf(const std::string& kind, bool cut)
{
    return kind + (cut ? cCut : std::string()) + "." + cRandomPattern;
}

bool isWithinALetter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The name's first bytes up to the size, not ending inside a letter of UTF-8 (of up to four
// bytes), so that a file put back under the cut name has one that reads whole.
std::string cutBetweenLetters(const std::string& name, std::size_t size)
{
    std::size_t end = size;
    for (int back = 0; back < 3 && end > 0 && isWithinALetter(name[end]); ++back)
        --end;
    return name.substr(0, end);
}

std::string hiddenPathOf(const std::string& target, const std::string& kind)
{
    const std::size_t separator = target.rfind('/');
    std::string name = target.substr(separator + 1);
    const bool cut = 1 + name.size() + tailOf(kind, false).size() > NAME_MAX;
    if (cut)
        name = cutBetweenLetters(name, NAME_MAX - 1 - tailOf(kind, true).size());
    std::string folder = target.substr(0, separator);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "." + name + tailOf(kind, cut);
}

bool isRandomPart(const std::string& text)
{
    if (text.size() != cRandomPattern.size())
        return false;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The target's (or its cut) name when the entry is "." + name + the tail, six random
// characters at its end.
bool matches(const std::string& entry, const std::string& tail, std::string& target)
{
    const std::size_t words = tail.size() - cRandomPattern.size();
    if (entry.size() < 2 + tail.size() || entry.front() != '.' ||
        !isRandomPart(entry.substr(entry.size() - cRandomPattern.size())) ||
        entry.compare(entry.size() - tail.size(), words, tail, 0, words) != 0)
        return false;
    target = entry.substr(1, entry.size() - 1 - tail.size());
    return true;
}

} // namespace

std::string partialPathOf(const std::string& target)
{
    return hiddenPathOf(target, cPartial);
}

std::string asidePathOf(const std::string& target)
{
    return hiddenPathOf(target, cAside);
}

TransferFileName transferFileNameOf(const std::string& entry)
{
    TransferFileName found;
    for (const auto kind : {TransferFileName::Partial, TransferFileName::Aside})
        for (const bool cut : {false, true})
            if (matches(entry, tailOf(kind == TransferFileName::Partial ? cPartial : cAside, cut), found.target)) {
                found.kind = kind;
                found.cut = cut;
                return found;
            }
    return found;
}

} // namespace service::ftp

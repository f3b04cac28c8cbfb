#include "ftp/TransferFileNames.h"

#include <climits>

namespace service::ftp {

namespace {

// The product's own words, which names of a person's files do not hold.
const std::string cPartial = ".melko-part.";
const std::string cAside = ".melko-aside.";
const std::string cRandomPattern = "XXXXXX";

// The name cut on its bytes where the whole would pass the longest name the file system takes.
std::string hiddenPathOf(const std::string& target, const std::string& kind)
{
    const std::string suffix = kind + cRandomPattern;
    const std::size_t separator = target.rfind('/');
    const std::string name = target.substr(separator + 1, NAME_MAX - 1 - suffix.size());
    std::string folder = target.substr(0, separator);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "." + name + suffix;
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

// The target's name when the entry is "." + name + kind + six random characters.
bool matches(const std::string& entry, const std::string& kind, std::string& target)
{
    const std::size_t tail = kind.size() + cRandomPattern.size();
    if (entry.size() < 2 + tail || entry.front() != '.' || !isRandomPart(entry.substr(entry.size() - cRandomPattern.size())) ||
        entry.compare(entry.size() - tail, kind.size(), kind) != 0)
        return false;
    // A name of the greatest length may have been cut to fit: its target is not known.
    target = entry.size() >= NAME_MAX ? std::string() : entry.substr(1, entry.size() - 1 - tail);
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
    if (matches(entry, cPartial, found.target))
        found.kind = TransferFileName::Partial;
    else if (matches(entry, cAside, found.target))
        found.kind = TransferFileName::Aside;
    return found;
}

} // namespace service::ftp

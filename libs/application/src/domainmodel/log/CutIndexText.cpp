/*
 * Rebuilds a usable index from a damaged text by taking its lines in order and stopping at the
 * first one that does not fit. WholeLines hands out the lines, the predicates judge each one by
 * its start and end alone, and wholeEntriesOfCutIndex closes what was accepted.
 */
#include "domainmodel/log/CutIndexText.h"

namespace application::dm {

namespace {

bool startsWith(const std::string& text, const std::string& start, std::size_t at = 0)
{
    return text.compare(at, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isDeclaration(const std::string& line)
{
    return startsWith(line, "<?xml ") && endsWith(line, "?>");
}

bool isRootStart(const std::string& line, const std::string& rootName)
{
    // A root closed in its own tag is refused, because the caller appends a closing tag that would
    // then have no partner.
    return (startsWith(line, "<" + rootName + " ") || line == "<" + rootName + ">") && endsWith(line, ">") &&
           !endsWith(line, "/>");
}

bool isWholeEntry(const std::string& line, const std::string& entryName)
{
    const std::size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && startsWith(line, "<" + entryName + " ", start) && endsWith(line, "/>");
}

// The lines of a text one by one, each only with its line end: a line cut before it may have
// lost its last attributes.
class WholeLines {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit WholeLines(const std::string& text) : mText(text) {}

    bool next(std::string& line)
    {
        const std::size_t end = mText.find('\n', mTaken);
        if (end == std::string::npos)
            return false;
        line = mText.substr(mTaken, end - mTaken);
        mTaken = end + 1;
        return true;
    }
    // The text up to the end of the line given last.
    std::string taken() const { return mText.substr(0, mTaken); }

private:
    const std::string& mText;
    std::size_t mTaken = 0;
};

} // namespace

std::optional<std::string> wholeEntriesOfCutIndex(const std::string& text, const std::string& rootName,
                                                  const std::string& entryName)
{
    WholeLines lines(text);
    std::string line;
    // The declaration may be absent. For an empty text the line stays empty and fails the root
    // check below.
    if (lines.next(line) && isDeclaration(line) && !lines.next(line))
        return std::nullopt;
    if (!isRootStart(line, rootName))
        return std::nullopt;
    std::string kept = lines.taken();
    // The line that ends the loop is already counted as taken, so kept is renewed only after an
    // accepted entry. A root line, two whole entries and half a third give the root line, the two
    // entries and a new closing tag.
    while (lines.next(line) && isWholeEntry(line, entryName))
        kept = lines.taken();
    return kept + "</" + rootName + ">\n";
}

} // namespace application::dm

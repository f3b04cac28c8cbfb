#pragma once
// Splits a text at a delimiter that is searched as a whole string. The text is prepared once:
// runs of the delimiter collapse into one, and a delimiter at either end goes (for a longer
// delimiter also its single characters left at the ends), so no token is empty.

#include <cstddef>
#include <string>

namespace hx {

class StringTokenizer {
public:
    // An empty text or delimiter gives no tokens.
    StringTokenizer(const std::string& text, const std::string& delimiter);

    // The next token; empty when none is left.
    std::string next();
    // Consumes n tokens and answers the last one (empty for 0).
    std::string at(size_t n);
    bool hasTokensLeft() const { return !mText.empty(); }
    // The text not yet tokenized.
    const std::string& GetTail() const { return mText; }
    // The first delimiter at or after from, or the length of the remaining text.
    size_t GetPos(size_t from) const;

private:
    void collapseDelimiterRuns();
    void cleanLeading();
    void cleanTrailing();
    bool startsWithDelimiter() const { return mText.compare(0, mDelimiter.size(), mDelimiter) == 0; }

    std::string mText;
    std::string mDelimiter;
};

} // namespace hx

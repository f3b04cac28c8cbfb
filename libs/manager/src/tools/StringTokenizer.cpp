#include "tools/StringTokenizer.h"

namespace hx {

StringTokenizer::StringTokenizer(const std::string& text, const std::string& delimiter)
    : mText(text), mDelimiter(delimiter)
{
    if (mText.empty() || mDelimiter.empty()) {
        mText.clear();
        return;
    }
    collapseDelimiterRuns();
    cleanLeading();
    cleanTrailing();
}

std::string StringTokenizer::next()
{
    if (mText.empty())
        return std::string();
    const size_t pos = mText.find(mDelimiter);
    std::string token = mText.substr(0, pos);
    if (pos == std::string::npos)
        mText.clear();
    else
        mText.erase(0, pos + 1); // for a longer delimiter its rest goes in cleanLeading()
    cleanLeading();
    return token;
}

std::string StringTokenizer::at(size_t n)
{
    std::string token;
    for (size_t i = 0; i < n; ++i)
        token = next();
    return token;
}

size_t StringTokenizer::GetPos(size_t from) const
{
    const size_t pos = mText.find(mDelimiter, from);
    return pos == std::string::npos ? mText.size() : pos;
}

void StringTokenizer::collapseDelimiterRuns()
{
    const size_t width = mDelimiter.size();
    for (size_t pos = mText.find(mDelimiter); pos != std::string::npos; pos = mText.find(mDelimiter, pos + width)) {
        while (mText.compare(pos + width, width, mDelimiter) == 0)
            mText.erase(pos + width, width);
    }
}

void StringTokenizer::cleanLeading()
{
    if (!mDelimiter.empty() && startsWithDelimiter())
        mText.erase(0, mDelimiter.size());
    if (mDelimiter.size() < 2)
        return;
    for (char c : mDelimiter)
        if (!mText.empty() && mText.front() == c)
            mText.erase(0, 1);
}

void StringTokenizer::cleanTrailing()
{
    const size_t last = mText.rfind(mDelimiter);
    if (last != std::string::npos) {
        if (last + mDelimiter.size() != mText.size())
            return;
        mText.erase(last);
    }
    if (mDelimiter.size() < 2)
        return;
    for (char c : mDelimiter) {
        const size_t pos = mText.rfind(c);
        if (pos == std::string::npos)
            continue;
        if (pos + 1 != mText.size())
            return;
        mText.pop_back();
    }
}

} // namespace hx

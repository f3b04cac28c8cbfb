#include "transport/Channels/JsonStreamScanner.h"

#include <boost/make_shared.hpp>

#include <array>
#include <cstring>

namespace sl {
namespace {

// Bytes that open or close an element outside strings.
struct ByteClasses {
    std::array<bool, 256> structural{};
    ByteClasses()
    {
        for (unsigned char c : {'{', '}', '[', ']', '"'})
            structural[c] = true;
    }
};
const ByteClasses gClasses;

inline bool is(const std::array<bool, 256>& table, char c)
{
    return table[static_cast<unsigned char>(c)];
}

// The next quote or backslash at or after pos, or size. String bodies are the long runs of a
// stream, so they are skipped with the C library's search; `quoteAt` keeps the quote found
// last, so that backslashes in front of a distant quote do not make it search again.
uint64_t nextInString(const char* data, uint64_t pos, uint64_t size, uint64_t& quoteAt)
{
    if (quoteAt <= pos) {
        const void* quote = std::memchr(data + pos, '"', size - pos);
        quoteAt = quote ? static_cast<const char*>(quote) - data : size;
    }
    const void* backslash = std::memchr(data + pos, '\\', quoteAt - pos);
    return backslash ? static_cast<const char*>(backslash) - data : quoteAt;
}

} // namespace

void JsonStreamScanner::append(const char* data, size_t length)
{
    if (mOverflowed)
        return;
    compact();
    mText.append(data, length);
}

void JsonStreamScanner::compact()
{
    const uint64_t keepFrom = containerOpen() ? mMsgStart : mPos;
    if (keepFrom == 0)
        return;
    mText.erase(0, keepFrom);
    mPos -= keepFrom;
    mMsgStart = containerOpen() ? 0 : mPos;
}

bool JsonStreamScanner::scanToMessageEnd()
{
    const char* data = mText.data();
    const uint64_t size = mText.size();
    uint64_t pos = mPos;
    uint64_t quoteAt = 0; // searched again when not ahead of pos
    while (pos < size) {
        if (mInString) {
            if (mEscaped) {
                mEscaped = false;
                ++pos;
                continue;
            }
            pos = nextInString(data, pos, size, quoteAt);
            if (pos == size)
                break;
            if (data[pos] == '\\') {
                mEscaped = true;
            } else {
                mInString = false;
                --mDepth;
            }
            ++pos;
            continue;
        }
        while (pos < size && !is(gClasses.structural, data[pos]))
            ++pos;
        if (pos == size)
            break;
        const char c = data[pos];
        if (c == '{' || c == '[' || c == '"') {
            if (mDepth == 0)
                mMsgStart = pos;
            ++mDepth;
            mInString = c == '"';
        } else if (mDepth > 0 && --mDepth == 0) {
            mPos = pos;
            return true;
        }
        ++pos;
    }
    mPos = pos;
    return false;
}

boost::shared_ptr<std::string> JsonStreamScanner::tryFindMsg()
{
    if (mOverflowed)
        return {};
    if (!scanToMessageEnd()) {
        mOverflowed = containerOpen() && mText.size() - mMsgStart > mMaxTextSize;
        return {};
    }
    const uint64_t start = mMsgStart;
    const uint64_t end = mPos + 1;
    mPos = end;
    mMsgStart = end;
    if (end - start > mMaxTextSize) {
        mOverflowed = true;
        return {};
    }
    return popMsg(start, end);
}

boost::shared_ptr<std::string> JsonStreamScanner::popMsg(uint64_t start, uint64_t end)
{
    auto message = boost::make_shared<std::string>();
    if (end == mText.size()) {
        // The message ends the buffer: it takes the buffer over instead of a copy.
        *message = std::move(mText);
        message->erase(0, start);
        mText.clear();
        return message;
    }
    message->assign(mText, start, end - start);
    return message;
}

} // namespace sl

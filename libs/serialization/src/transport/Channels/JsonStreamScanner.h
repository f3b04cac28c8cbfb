#pragma once
// Cuts JSON texts out of one byte stream on which objects and arrays follow each other with no
// length, delimiter or line break. It frames and does not parse: it follows brackets, braces,
// string quotes and backslash escapes, and every complete top-level object or array becomes
// one message, from its opening "{" or "[" through the byte that closes it. A closing byte
// closes the innermost open element whatever opened it; a closing byte with nothing open,
// top-level strings, numbers, literals and every byte between values are discarded.
//
// Each byte is scanned once: appended bytes join the buffer and the scan goes on where the
// last one stopped, also inside a string or after a lone backslash, so the messages found do
// not depend on how the stream was cut into appends.
//
// A text still open beyond the size limit (or a complete one longer than it) stops the
// scanner for good: overflowed() turns true and no further message is found.
//
// Used by the JSON stream adapter on its worker thread; no lock.

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sl {

class JsonStreamScanner {
public:
    static constexpr uint64_t kMaxTextSize = 64u << 20;

    explicit JsonStreamScanner(uint64_t maxTextSize = kMaxTextSize) : mMaxTextSize(maxTextSize) {}

    void append(const char* data, size_t length);
    // The next complete message, or an empty pointer when the buffered bytes hold none.
    boost::shared_ptr<std::string> tryFindMsg();

    bool overflowed() const { return mOverflowed; }

private:
    // Drops the bytes in front of the message being scanned, once per append.
    void compact();
    // Scans from mPos; true when a message ends at mPos.
    bool scanToMessageEnd();
    // An object or array is open (a top-level string is no message and is not kept).
    bool containerOpen() const { return mDepth > 1 || (mDepth == 1 && !mInString); }
    boost::shared_ptr<std::string> popMsg(uint64_t start, uint64_t end);

    const uint64_t mMaxTextSize;
    std::string mText;
    uint64_t mPos = 0;      // next byte to scan
    uint64_t mMsgStart = 0; // opening byte of the outermost open element
    uint64_t mDepth = 0;    // open objects, arrays and the string, if one is open
    bool mInString = false; // the innermost open element is a string
    bool mEscaped = false;  // inside a string, the previous byte was an unpaired backslash
    bool mOverflowed = false;
};

} // namespace sl

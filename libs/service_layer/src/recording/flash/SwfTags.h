#pragma once
// The tag writers of an SWF file: the movie clip, which carries the whole movie and owns the
// file header; DefineBinaryData tags; the free encoders of single tags; the SymbolClass links.
// Multi-byte integers are little-endian. Every tag passes its stream's AppendContent, so the
// stream's byte count and staging apply to it (only the first eight header bytes bypass it).

#include "graphic/Geometry.h"
#include "recording/flash/SwfStream.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace flash {

enum SwfTagCode : uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagSetBackgroundColor = 9,
    kTagFileAttributes = 69,
    kTagSymbolClass = 76,
    kTagMetadata = 77,
    kTagDoABC = 82,
    kTagDefineBinaryData = 87,
};

// Contents up to this length take the short record header.
constexpr uint32_t kSwfShortTagLimit = 62;
// The file length the header carries until the movie is closed.
constexpr uint32_t kSwfLengthPlaceholder = 20000000;
// The length a streaming binary tag's header carries until the tag is closed.
constexpr uint32_t kSwfProvisionalLength = 1234;

// Appends a record header: short for up to 62 content bytes unless `longForm`.
void AppendTagHeader(hx::mem::MemoryAtomList& list, SwfTagCode code, uint32_t length, bool longForm = false);

class SwfMovieClip : public SwfStreamInterface {
public:
    explicit SwfMovieClip() = default;

    // Writes the file header, FileAttributes (flags for bits 4 to 0) and SetBackgroundColor
    // (0xRRGGBB). With patchLength the file length is written when the clip is closed.
    hx::ErrorID Create(SwfStreamInterface* downstream, unsigned version, unsigned frameRate, int level,
                       bool hasMetadata, bool actionScript3, bool flag2, bool flag1, bool useNetwork,
                       const hx::Point& frameSize, uint32_t backgroundColor, bool patchLength);
    void EncodeHeader(unsigned version, unsigned frameRate, const hx::Point& frameSize);
    void Flush(bool force) override;
    uint64_t GetOutputOffset() const override;
    void InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list) override;
    // Appends End, patches the file length when asked to, and passes the rest on.
    void Close() override;

    // The next character id; the first binary tag gets 1.
    uint16_t nextCharacterId() { return ++mCharacterIds; }

private:
    SwfStreamInterface* mDownstream = nullptr;
    uint16_t mCharacterIds = 0;
    int64_t mHeaderOffset = -1;
    int64_t mLengthOffset = -1;
    bool mPatchLength = false;
};

class SwfBinaryData : public SwfStreamInterface, public hx::smart_ptr::Obj {
public:
    // Takes the clip's next character id. A streaming tag writes its header (provisional
    // length) at once and its data as it comes; a non-streaming one collects its data and
    // writes the whole tag at Close.
    hx::ErrorID Create(SwfMovieClip* clip, int level, bool streaming);
    void Flush(bool force) override;
    void Close() override;
    uint64_t GetOutputOffset() const override;
    // A copy of the data collected so far (non-streaming, uncompressed tags only).
    void GetContent(hx::mem::MemoryAtomList& list);

    uint16_t characterId() const { return mCharacterId; }

private:
    SwfMovieClip* mClip = nullptr;
    uint16_t mCharacterId = 0xFFFF;
    bool mStreaming = false;
    int64_t mHeaderOffset = -1;
};

// The text a Metadata tag carries.
struct SwfMetaData {
    std::string text;
};

// Appends the Metadata tag: header, the text and one zero byte.
hx::mem::MemoryAtomList& operator<<(hx::mem::MemoryAtomList& list, const SwfMetaData& metaData);
void EncodeFileAttributes(SwfStreamInterface& stream, bool f4, bool f3, bool f2, bool f1, bool f0);
void EncodeBackgroundColor(SwfStreamInterface& stream, uint32_t rgb);
// ShowFrame or End: a tag without content.
void EncodeEmptyTag(SwfStreamInterface& stream, SwfTagCode code);

class SwfActionEncoder {
public:
    // The class bound to character id 0, the movie's main timeline.
    static const char cMainClass[];

    class SwfSymbolClass {
    public:
        struct Link : hx::smart_ptr::Obj {
            Link(uint16_t id, std::string name) : characterId(id), className(std::move(name)) {}
            uint16_t characterId;
            std::string className;
        };
        void AddLink(uint16_t characterId, const std::string& name);
        // The whole SymbolClass tag, links in insertion order.
        void serialize(hx::mem::MemoryAtomList& list) const;
        const std::vector<SmartPtr<Link>>& links() const { return mLinks; }

    private:
        std::vector<SmartPtr<Link>> mLinks;
    };

    SwfActionEncoder();

    void LinkByteArray(const std::string& name, uint16_t characterId);
    void EncodeSymbolLinks(SwfStreamInterface& stream);
    // Appends the fixed DoABC block that defines the movie's classes.
    void EncodeSetupCommand(SwfStreamInterface& stream);
    const SwfSymbolClass& symbolClass() const { return mSymbols; }

private:
    SwfSymbolClass mSymbols;
};

} // namespace flash

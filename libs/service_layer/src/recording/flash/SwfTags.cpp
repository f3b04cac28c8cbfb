/*
 * Builds a movie as a chain of streams: binary tags append to the clip, and the clip appends to
 * its downstream stream. The tag encoders gather header and content in a stream's record list and
 * append it in one go. Lengths unknown at the start are written as provisional numbers and patched
 * at Close, at the offsets kept in mHeaderOffset and mLengthOffset. Such a patch needs a forced
 * Flush before it and a place in the output that was not compressed. Binary tags have to be closed
 * before their clip, whose Close writes the End tag.
 */
#include "recording/flash/SwfTags.h"

#include "recording/flash/SetupCommand.h"
#include "recording/flash/SwfRecords.h"

namespace flash {

namespace {

void tagPut16(hx::mem::MemoryAtomList& list, uint32_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    list.push_back(bytes, 2);
}

// The stream's record list, appended to it as one record.
void tagAppendRecords(SwfStreamInterface& stream)
{
    // The append empties the record list, so the next tag starts from a clean one; bytes left in
    // it would end up in front of that tag.
    stream.AppendContent(stream.records());
}

} // namespace

void AppendTagHeader(hx::mem::MemoryAtomList& list, SwfTagCode code, uint32_t length, bool longForm)
{
    if (!longForm && length <= kSwfShortTagLimit) {
        // The code sits above the low six bits, the length in them: FileAttributes with 4 bytes is
        // 69 * 64 + 4 = 0x1144, stored as 44 11. A length of 63 there announces the 32-bit length
        // of the long form.
        tagPut16(list, code * 64u + length);
        return;
    }
    tagPut16(list, code * 64u + 63);
    list.push_back_le32(length);
}

hx::ErrorID SwfMovieClip::Create(SwfStreamInterface* downstream, unsigned version, unsigned frameRate, int level,
                                 bool hasMetadata, bool actionScript3, bool flag2, bool flag1, bool useNetwork,
                                 const hx::Point& frameSize, uint32_t backgroundColor, bool patchLength)
{
    SwfStreamInterface::Create(level);
    // Has to be set before EncodeHeader, whose flushes go through it. The clip does not own the
    // downstream stream, which must outlive its use here.
    mDownstream = downstream;
    mCharacterIds = 0;
    mHeaderOffset = mLengthOffset = -1;
    mPatchLength = patchLength;
    EncodeHeader(version, frameRate, frameSize);
    EncodeFileAttributes(*this, hasMetadata, actionScript3, flag2, flag1, useNetwork);
    EncodeBackgroundColor(*this, backgroundColor);
    return hx::NoError;
}

void SwfMovieClip::EncodeHeader(unsigned version, unsigned frameRate, const hx::Point& frameSize)
{
    if (mPatchLength) {
        Flush(true);
        mHeaderOffset = static_cast<int64_t>(GetOutputOffset());
    }
    hx::mem::MemoryAtomList fixed;
    fixed.push_back(compresses() ? "CWS" : "FWS", 3);
    const auto versionByte = static_cast<unsigned char>(version);
    fixed.push_back(&versionByte, 1);
    fixed.push_back_le32(kSwfLengthPlaceholder);
    unsigned char bytes[8];
    fixed.pop_front(bytes, sizeof bytes);
    // These eight bytes stay uncompressed even in a CWS file, whose compressed part starts behind
    // them. putRaw still adds them to appendedBytes(), from which Close takes a compressed movie's
    // length.
    putRaw(bytes, sizeof bytes);
    if (mPatchLength) {
        Flush(true);
        mLengthOffset = static_cast<int64_t>(GetOutputOffset()) - 4;
    }
    // Pixels become twips, 20 to the pixel: 640 by 480 is stored as 12800 by 9600.
    const RECT frame(hx::Rect(0, 0, frameSize.x * 20, frameSize.y * 20));
    hx::mem::MemoryAtomList& list = records();
    list.push_back(frame.bytes().data(), static_cast<uint32_t>(frame.bytes().size()));
    // The rate is 8.8 fixed point: 25 frames per second is 0x1900, stored as 00 19. The frame
    // count that follows is fixed at 1.
    tagPut16(list, frameRate * 256);
    tagPut16(list, 1);
    tagAppendRecords(*this);
}

void SwfMovieClip::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    hx::mem::MemoryAtomList out;
    // Even an unforced call empties the clip's pending output; how much is held back is then up to
    // the downstream stream.
    takeAllPending(out);
    mDownstream->AppendContent(out);
    mDownstream->Flush(force);
}

uint64_t SwfMovieClip::GetOutputOffset() const
{
    return mDownstream->GetOutputOffset() + pendingBytes();
}

void SwfMovieClip::InsertContent(uint64_t offset, hx::mem::MemoryAtomList& list)
{
    // Goes past the clip's own pending output, so the target bytes must already have left the clip
    // through Flush(true).
    mDownstream->InsertContent(offset, list);
}

void SwfMovieClip::Close()
{
    // The End tag belongs to the file length, so it goes in before the measuring. The forced flush
    // below is needed because GetOutputOffset leaves out staged bytes, and subtracting
    // mHeaderOffset removes whatever preceded the movie downstream.
    EncodeEmptyTag(*this, kTagEnd);
    if (mPatchLength && mLengthOffset >= 0) {
        Flush(true);
        // A compressed movie's length field counts the bytes before compression.
        const uint64_t length =
            compresses() ? appendedBytes() : GetOutputOffset() - static_cast<uint64_t>(mHeaderOffset);
        hx::mem::MemoryAtomList field;
        field.push_back_le32(static_cast<uint32_t>(length));
        InsertContent(static_cast<uint64_t>(mLengthOffset), field);
    }
    // Ends the zlib stream; its last bytes are then appended downstream, but that stream is
    // neither flushed nor closed here.
    SwfStreamInterface::Close();
    hx::mem::MemoryAtomList rest;
    takeAllPending(rest);
    mDownstream->AppendContent(rest);
}

hx::ErrorID SwfBinaryData::Create(SwfMovieClip* clip, int level, bool streaming)
{
    SwfStreamInterface::Create(level);
    mClip = clip;
    mCharacterId = clip->nextCharacterId();
    mStreaming = streaming;
    mHeaderOffset = -1;
    if (!streaming)
        return hx::NoError;
    // The header must reach the file unchanged, so that it can be patched in place.
    clip->Flush(true);
    clip->DisableCompression();
    mHeaderOffset = static_cast<int64_t>(GetOutputOffset());
    // The long form keeps the header at six bytes whatever the final size, so the one written at
    // Close fits exactly over it.
    AppendTagHeader(records(), kTagDefineBinaryData, kSwfProvisionalLength, true);
    tagPut16(records(), mCharacterId);
    records().push_back_le32(0);
    tagAppendRecords(*this);
    // The header has to pass through the clip before compression returns; deflated together with
    // the data, it could not be overwritten later.
    Flush(true);
    clip->EnableCompression();
    return hx::NoError;
}

void SwfBinaryData::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    // A non-streaming tag keeps its data even when forced, since the header in front of it needs
    // the final size.
    if (mStreaming && (force || pendingBytes() > cStagingLimit)) {
        hx::mem::MemoryAtomList out;
        takeAllPending(out);
        mClip->AppendContent(out);
    }
    mClip->Flush(force);
}

void SwfBinaryData::Close()
{
    SwfStreamInterface::Close();
    hx::mem::MemoryAtomList out;
    if (mStreaming) {
        takeAllPending(out);
        mClip->AppendContent(out);
        hx::mem::MemoryAtomList header;
        // The count includes the six header bytes, which the length must not: 100 data bytes give
        // 6 + 2 + 4 + 100 = 112 appended and a length of 106.
        AppendTagHeader(header, kTagDefineBinaryData, static_cast<uint32_t>(appendedBytes() - 6), true);
        mClip->Flush(true);
        mClip->InsertContent(static_cast<uint64_t>(mHeaderOffset), header);
        return;
    }
    // The character id and four zero bytes add six to the data. The base Close above has already
    // moved staged bytes to the pending output, so they are counted.
    AppendTagHeader(out, kTagDefineBinaryData, pendingBytes() + 6);
    tagPut16(out, mCharacterId);
    out.push_back_le32(0);
    takeAllPending(out);
    mClip->AppendContent(out);
}

uint64_t SwfBinaryData::GetOutputOffset() const
{
    return mClip->GetOutputOffset() + pendingBytes();
}

void SwfBinaryData::GetContent(hx::mem::MemoryAtomList& list)
{
    if (mStreaming || compresses())
        return;
    // The base Flush gathers staged bytes without touching the clip, and the data stays pending
    // for Close.
    SwfStreamInterface::Flush(true);
    copyPending(list);
}

hx::mem::MemoryAtomList& operator<<(hx::mem::MemoryAtomList& list, const SwfMetaData& metaData)
{
    const auto length = static_cast<uint32_t>(metaData.text.size());
    // The closing zero byte counts as content: a text of 61 bytes still gets the short header, one
    // of 62 the long form.
    AppendTagHeader(list, kTagMetadata, length + 1);
    list.push_back(metaData.text.data(), length);
    const unsigned char zero = 0;
    list.push_back(&zero, 1);
    return list;
}

void EncodeFileAttributes(SwfStreamInterface& stream, bool f4, bool f3, bool f2, bool f1, bool f0)
{
    // The clip passes hasMetadata as f4, actionScript3 as f3 and useNetwork as f0; these three
    // together give 0x19.
    const int bits = (f4 ? 0x10 : 0) | (f3 ? 0x08 : 0) | (f2 ? 0x04 : 0) | (f1 ? 0x02 : 0) | (f0 ? 1 : 0);
    const unsigned char flags[4] = {static_cast<unsigned char>(bits), 0, 0, 0};
    AppendTagHeader(stream.records(), kTagFileAttributes, sizeof flags);
    stream.records().push_back(flags, sizeof flags);
    tagAppendRecords(stream);
}

void EncodeBackgroundColor(SwfStreamInterface& stream, uint32_t rgb)
{
    // Red comes first, unlike the little-endian integers elsewhere: 0x336699 is stored as 33 66
    // 99. The top eight bits are dropped.
    const unsigned char color[3] = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                    static_cast<unsigned char>(rgb)};
    AppendTagHeader(stream.records(), kTagSetBackgroundColor, sizeof color);
    stream.records().push_back(color, sizeof color);
    tagAppendRecords(stream);
}

void EncodeEmptyTag(SwfStreamInterface& stream, SwfTagCode code)
{
    AppendTagHeader(stream.records(), code, 0);
    tagAppendRecords(stream);
}

// Has to match the document class in the block that EncodeSetupCommand appends, or character id 0
// would be linked to a class the movie does not define.
const char SwfActionEncoder::cMainClass[] = "dodov_uzoder_uvedovur";

void SwfActionEncoder::SwfSymbolClass::AddLink(uint16_t characterId, const std::string& name)
{
    mLinks.push_back(SmartPtr<Link>(new Link(characterId, name)));
}

void SwfActionEncoder::SwfSymbolClass::serialize(hx::mem::MemoryAtomList& list) const
{
    // The links are collected apart from the output because the tag header in front of them needs
    // their total length.
    hx::mem::MemoryAtomList content;
    tagPut16(content, static_cast<uint32_t>(mLinks.size()));
    for (const SmartPtr<Link>& link : mLinks) {
        tagPut16(content, link->characterId);
        content.push_back(link->className.c_str(), static_cast<uint32_t>(link->className.size() + 1));
    }
    AppendTagHeader(list, kTagSymbolClass, content.length());
    list.push_back(content);
}

SwfActionEncoder::SwfActionEncoder()
{
    // Linked at construction, so the main class precedes the byte arrays in the table.
    mSymbols.AddLink(0, cMainClass);
}

void SwfActionEncoder::LinkByteArray(const std::string& name, uint16_t characterId)
{
    mSymbols.AddLink(characterId, name);
}

void SwfActionEncoder::EncodeSymbolLinks(SwfStreamInterface& stream)
{
    mSymbols.serialize(stream.records());
    tagAppendRecords(stream);
}

void SwfActionEncoder::EncodeSetupCommand(SwfStreamInterface& stream)
{
    // The block already holds its own tag header, so none is added here.
    stream.AppendContent(mEncodeSetupCommand, mEncodeSetupCommandLength);
}

} // namespace flash

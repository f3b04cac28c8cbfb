#include "recording/flash/SWF_Movie.h"

#include "deflate/CompressState.h"
#include "io/File.h"
#include "io/unix/RegularFile.h"
#include "log/FullLog.h"
#include "log/Manipulators.h"
#include "log/PrintableText.h"
#include "presentation/SerialScatterGather.h"
#include "recording/flash/Amf.h"
#include "recording/flash/DiskRoom.h"
#include "recording/flash/SwfTags.h"
#include "time/Clock.h"
#include "tools/Escaping.h"
#include "unix/basic_service_unix.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include <unistd.h>

namespace service {

namespace {

constexpr uint32_t kMovieFrameRate = 20;
constexpr uint32_t kMovieBackground = 0x91A7B2;
// A zlib stream's end (the last block and the Adler-32) and a chunk's byte-array header.
constexpr uint64_t kMovieStreamEnd = 16;
constexpr uint64_t kMovieChunkHeader = 5;
// SymbolClass with every link (134 bytes at most), ShowFrame, End and the last chunk, which
// holds no record when the stream takes no more (10 bytes).
constexpr uint64_t kMovieTailReserve = 512;

// The most a record of n bytes can add to a zlib stream, with its three sync flushes.
uint64_t movieDeflateBound(uint64_t n)
{
    return n + (n >> 10) + 64;
}

// Both parts of a message must fit an AMF3 length.
bool movieFitsAmf(const sl::SerialScatterGather& message)
{
    const uint32_t limit = flash::kAmf3MaxU29 / 2;
    return message.textPart().length() < limit && message.binaryPart().length() < limit;
}

uint64_t movieRecordLength(const sl::SerialScatterGather& message)
{
    const uint64_t binary = message.binaryPart().length();
    return 10 + 5 + message.textPart().length() + (binary ? 5 + binary : 0);
}

} // namespace

const char SWF_Movie::cRecorderVersion[] = "RecorderVersion";
const char SWF_Movie::cDate[] = "Date";
const char SWF_Movie::cPlayerLocation[] = "PlayerLocation";
const char SWF_Movie::cMetaData[] = "MetaData";
const char SWF_Movie::cStreamData[] = "StreamData";
const char SWF_Movie::cStreamDataAsset[] = "dodov_uzoder_uvedovur_RawBytes1";
const char SWF_Movie::cEmbeddedPlayerAsset[] = "dodov_uzoder_uvedovur_RawBytes2";
const char SWF_Movie::cMetaDataAsset[] = "dodov_uzoder_uvedovur_RawBytes3";

std::string openTag(const std::string& text)
{
    return "<" + text + ">";
}

std::string closeTag(const std::string& name)
{
    return "</" + name + ">";
}

std::string attribute(const std::string& name, const std::string& value)
{
    std::string escaped;
    std::makeStringXMLConform(escaped, value);
    return name + "=\"" + escaped + "\" ";
}

std::string attribute(const std::string& name, uint64_t value)
{
    return name + "=\"" + std::to_string(value) + "\" ";
}

SWF_Movie::SWF_Movie(uint64_t maxFileLength)
    : mMetaCompressor(new hx::CompressState), mStreamCompressor(new hx::CompressState),
      mMetaText(cSwfMetaDataLen, ' '), mMaxFileLength(std::min(maxFileLength, cSwfMaxFileLength))
{
    mMetaCompressor->initializeCompressionStates(cCompressionLevel);
    mStreamCompressor->initializeCompressionStates(cCompressionLevel);
}

SWF_Movie::~SWF_Movie()
{
    hx::threading::LockableGuard hold(this);
    if (mRunning)
        finish();
}

hx::ErrorID SWF_Movie::start(const std::string& moviePath, const std::string& playerPath,
                             const std::string& rootObject)
{
    hx::threading::LockableGuard hold(this);
    if (mRunning || mFile)
        return hx::sl_WrongState;
    mPlayerPath = playerPath;
    mRootObject = rootObject;
    mCachedMeta.clear();
    mCachedStream.clear();
    mMetaStart = mMetaWrite = mDataStart = mDataEnd = 0;
    mStopMs = 0;
    mMoviePath = moviePath;
    mMovieFolder = hx::io::Path(moviePath, true).GetDirectory();

    const std::string filePath = hx::io::Path(moviePath, true).GetCanonicalPath_wo_Separator();
    auto file = std::make_unique<flash::SwfFileOutStream>();
    if (file->Create(filePath, -1) != hx::NoError) {
        hx::FullLog(hx::LogError) << "could not swf recording create file due to: " << hx::lastError;
        return hx::hx_CouldNotCreateFile;
    }
    mFile = std::move(file);
    mDiskRoom = std::make_unique<DiskRoom>(filePath);
    mEncoder = std::make_unique<flash::SwfActionEncoder>();
    mClip = std::make_unique<flash::SwfMovieClip>();
    mClip->Create(mFile.get(), mVersion, kMovieFrameRate, -1, true, true, false, true, false, mFrameSize,
                  kMovieBackground, true);
    mStartSec = static_cast<int64_t>(time(nullptr));
    mStartMs = hx::time::time_ms();
    setupDbgOutput();
    addFixedAssets();
    addZozStreams();
    if (const hx::ErrorID refused = fixedPartRefused()) {
        abandonFile(filePath);
        return refused;
    }
    mRunning = true;
    return hx::NoError;
}

// A disk without room for the fixed part (about 105 KB before the first record) leaves a movie
// cut before its first record: no player reads it, and the records and key frames that came
// after would not mend it. The disk is asked as for every record; whether the writes went
// through is known only once the writer thread ran them, and a wait for that would run the
// caller's queued calls inside the start.
hx::ErrorID SWF_Movie::fixedPartRefused() const
{
    if (mDiskRoom->allows(streamLengthWith(0)))
        return hx::NoError;
    hx::FullLog(hx::LogError) << "swf recording " << hx::printableLine(mMoviePath)
                              << " not started: its disk has no room for it";
    return hx::hx_CouldNotWriteFile;
}

// The movie stays idle, and the cut file goes: it holds nothing recorded. The writes still
// queued for it end in the unlinked file with the file stream, without a wait here.
void SWF_Movie::abandonFile(const std::string& filePath)
{
    ::unlink(filePath.c_str());
    mStreamAsset = SmartPtr<flash::SwfBinaryData>();
    mMetaAsset = SmartPtr<flash::SwfBinaryData>();
    mClip.reset();
    mEncoder.reset();
    mDiskRoom.reset();
}

void SWF_Movie::addFixedAssets()
{
    mClip->Flush(true);
    mMetaTagOffset = static_cast<uint32_t>(mClip->GetOutputOffset());
    mClip->records() << flash::SwfMetaData{mMetaText};
    mClip->AppendContent(mClip->records());
    mEncoder->EncodeSetupCommand(*mClip);

    // The player lies in the working folder, which others may write to: a pipe planted there
    // would hold the start, and the person's file another user's link there leads to would be
    // copied into a recording that others may read. The person's own links and root's are
    // followed, as he may keep the player elsewhere.
    const std::optional<std::string> playerFile = hx::io::resolveKeptFromOthers(mPlayerPath);
    hx::io::File player;
    if (!playerFile || !player.Open(*playerFile, "rbs"))
        return;
    hx::mem::MemoryAtomList bytes;
    player.Read(bytes, SIZE_MAX);
    if (bytes.empty())
        return;
    SmartPtr<flash::SwfBinaryData> tag(new flash::SwfBinaryData);
    tag->Create(mClip.get(), -1, false);
    tag->AppendContent(bytes);
    mEncoder->LinkByteArray(cEmbeddedPlayerAsset, tag->characterId());
    tag->Close();
}

void SWF_Movie::addZozStreams()
{
    mMetaAsset = SmartPtr<flash::SwfBinaryData>(new flash::SwfBinaryData);
    mMetaAsset->Create(mClip.get(), -1, true);
    mMetaAsset->Flush(true);
    mMetaStart = mMetaWrite = static_cast<uint32_t>(mMetaAsset->GetOutputOffset());
    mEncoder->LinkByteArray(cMetaDataAsset, mMetaAsset->characterId());
    hx::mem::MemoryAtomList reservation;
    flash::AppendAMF3Header(reservation, flash::kAmf3ByteArray, mMetaCapacity + 16);
    const std::vector<unsigned char> filler(mMetaCapacity + 16, 0);
    reservation.push_back(filler.data(), static_cast<uint32_t>(filler.size()));
    mMetaAsset->AppendContent(reservation);
    mMetaAsset->Flush(false);
    mMetaAsset->Close();

    mStreamAsset = SmartPtr<flash::SwfBinaryData>(new flash::SwfBinaryData);
    mStreamAsset->Create(mClip.get(), -1, true);
    mEncoder->LinkByteArray(cStreamDataAsset, mStreamAsset->characterId());
    mStreamAsset->Flush(true);
    mDataStart = mDataEnd = static_cast<uint32_t>(mStreamAsset->GetOutputOffset());
}

int64_t SWF_Movie::sinceStart() const
{
    const uint64_t until = mRunning ? hx::time::time_ms() : mStopMs;
    return static_cast<uint32_t>(until - mStartMs);
}

hx::ErrorID SWF_Movie::addContent(hx::CompressState& compressor, hx::mem::MemoryAtomList& pending,
                                  const sl::SerialScatterGather& message, int64_t timestamp)
{
    const hx::mem::MemoryAtomList& text = message.textPart();
    const hx::mem::MemoryAtomList& binary = message.binaryPart();
    hx::mem::MemoryAtomList head;
    flash::WriteAMF3Date(head, timestamp == -1 ? sinceStart() : timestamp);
    flash::AppendAMF3Header(head, flash::kAmf3Xml, text.length());
    compressor.deflate(pending, head);
    compressor.deflate(pending, text);
    if (binary.empty())
        return hx::NoError;
    // Appendices are compressed images already: stored, not compressed twice.
    compressor.disableCompression(pending);
    hx::mem::MemoryAtomList arrayHeader;
    flash::AppendAMF3Header(arrayHeader, flash::kAmf3ByteArray, binary.length());
    compressor.deflate(pending, arrayHeader);
    compressor.deflate(pending, binary);
    compressor.enableCompression(pending);
    return hx::NoError;
}

bool SWF_Movie::metaRecordFits(uint64_t rawLength) const
{
    const uint64_t written = mMetaWrite - mMetaStart;
    const uint64_t needed =
        written + kMovieChunkHeader + mPendingMetaBound + movieDeflateBound(rawLength) + kMovieStreamEnd + 1;
    return needed <= cMetaAreaLen;
}

uint64_t SWF_Movie::streamLengthWith(uint64_t rawLength) const
{
    const uint64_t length = mStreamAsset->GetOutputOffset() + mStreamAsset->stagedBytes();
    return length + kMovieChunkHeader + mPendingStreamBound + movieDeflateBound(rawLength) + kMovieStreamEnd +
           kMovieTailReserve;
}

// A disk that runs out of room would end the file inside a record, without the tail, and no
// player would read what it recorded before either. Records taken after a refusal, of whatever
// cause, would leave a hole that the screen updates behind it build over, so the first refusal
// is the last. A write that failed although the disk showed room (a quota, a disk turned
// read-only, a failing one) has left such a hole already.
bool SWF_Movie::streamRoomFor(uint64_t rawLength)
{
    if (mRefusal != Refusal::None)
        return false;
    const uint64_t needed = streamLengthWith(rawLength);
    if (needed > mMaxFileLength) {
        mRefusal = Refusal::FormatLimit;
    } else if (mFile->lastError() != hx::NoError) {
        mRefusal = Refusal::WriteFailed;
        hx::FullLog(hx::LogError) << "swf recording " << hx::printableLine(mMoviePath)
                                  << " takes no more records: a write of it failed";
    } else if (!mDiskRoom->allows(needed)) {
        mRefusal = Refusal::DiskFull;
        hx::FullLog(hx::LogError) << "swf recording " << hx::printableLine(mMoviePath)
                                  << " takes no more records: its disk has no room left for them";
    }
    return mRefusal == Refusal::None;
}

// An empty chunk that finds no room is only left out: it holds no record, so leaving it out
// leaves no hole, and the disk may have room again for the next record.
bool SWF_Movie::streamRoomForEmptyChunk() const
{
    if (mRefusal != Refusal::None)
        return false;
    const uint64_t needed = streamLengthWith(0);
    return needed <= mMaxFileLength && mDiskRoom->allows(needed);
}

hx::ErrorID SWF_Movie::addMetaContent(const sl::SerialScatterGather& message, int64_t timestamp)
{
    if (!mRunning)
        return hx::sl_WrongState;
    const uint64_t raw = movieRecordLength(message);
    if (!movieFitsAmf(message) || !metaRecordFits(raw))
        return hx::hx_OutOfRessource;
    mPendingMetaBound += movieDeflateBound(raw);
    return addContent(*mMetaCompressor, mPendingMeta, message, timestamp);
}

hx::ErrorID SWF_Movie::addStreamContent(const sl::SerialScatterGather& message, int64_t timestamp)
{
    if (!mRunning)
        return hx::sl_WrongState;
    if (mRefusal == Refusal::None && !movieFitsAmf(message))
        mRefusal = Refusal::FormatLimit;
    const uint64_t raw = movieRecordLength(message);
    if (!streamRoomFor(raw))
        return hx::hx_NotSupportedFormat;
    mPendingStreamBound += movieDeflateBound(raw);
    addContent(*mStreamCompressor, mPendingStream, message, timestamp);
    if (mPendingStream.length() >= cStreamChunkLimit)
        flushStreamContent(false);
    return hx::NoError;
}

void SWF_Movie::fullSync(bool final)
{
    flushMetaContent(final);
    flushStreamContent(final);
    flushMetaHeader(false);
}

void SWF_Movie::createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& data)
{
    flash::AppendAMF3Header(out, flash::kAmf3ByteArray, data.length());
    out.push_back(data);
}

void SWF_Movie::takeChunk(hx::CompressState& compressor, hx::mem::MemoryAtomList& pending, uint64_t& bound,
                          hx::mem::MemoryAtomList& chunk)
{
    compressor.flush(pending, Z_FINISH);
    bound = 0;
    createKeyFrameBlock(chunk, pending);
}

void SWF_Movie::flushMetaContent(bool final)
{
    if (!mFile)
        return;
    hx::mem::MemoryAtomList chunk;
    takeChunk(*mMetaCompressor, mPendingMeta, mPendingMetaBound, chunk);
    // Records are only taken while they fit, so only an empty chunk can find the area full:
    // it is left out, and the end marker still fits.
    if (mMetaWrite - mMetaStart + chunk.length() + 1 > cMetaAreaLen)
        chunk.clear();
    if (mCaching)
        chunk.copy(mCachedMeta);
    uint32_t noted = chunk.length();
    const unsigned char endMarker = flash::kAmf3Null;
    chunk.push_back(&endMarker, 1);
    if (final) {
        noted += 1;
        if (mCaching) {
            mCachedMeta.push_back(&endMarker, 1);
            const uint32_t total = static_cast<uint32_t>(mMetaCapacity);
            if (mCachedMeta.length() < total) {
                const std::vector<unsigned char> filler(total - mCachedMeta.length(), 0);
                mCachedMeta.push_back(filler.data(), static_cast<uint32_t>(filler.size()));
            }
        }
    }
    mFile->InsertContent(mMetaWrite, chunk);
    mMetaWrite += noted;
}

void SWF_Movie::flushStreamContent(bool final)
{
    if (!mStreamAsset)
        return;
    // A full disk, or a file near its limit, has room for the records taken and the tail alone:
    // the empty chunks of key frames and pauses would eat into the tail's room, and hold
    // nothing. The disk is asked for them too, as a long pause adds them one by one. The last
    // chunk is written all the same, within the tail's room: a key frame notes the end of the
    // data before it as the place a player starts from, and a chunk has to begin there.
    if (final || mPendingStreamBound != 0 || streamRoomForEmptyChunk())
        appendStreamChunk();
    if (final) {
        mStreamAsset->Close();
        mStreamAsset = SmartPtr<flash::SwfBinaryData>();
    }
}

void SWF_Movie::appendStreamChunk()
{
    hx::mem::MemoryAtomList chunk;
    takeChunk(*mStreamCompressor, mPendingStream, mPendingStreamBound, chunk);
    if (mCaching)
        chunk.copy(mCachedStream);
    const uint32_t length = chunk.length();
    mStreamAsset->AppendContent(chunk);
    mStreamAsset->Flush(true);
    mDataEnd += length;
}

void SWF_Movie::flushMetaHeader(bool)
{
    if (!mFile)
        return;
    std::string text = createMetaHeader();
    // A text that outgrows its place never touches the tags behind it: the names that come
    // from outside are left out, else the previous text stays.
    if (text.size() > cSwfMetaDataLen) {
        const std::string root = mRootObject;
        const std::string player = mPlayerPath;
        mRootObject.clear();
        mPlayerPath.clear();
        text = createMetaHeader();
        mRootObject = root;
        mPlayerPath = player;
    }
    if (text.size() > cSwfMetaDataLen)
        return;
    text.resize(cSwfMetaDataLen, ' ');
    mMetaText = text;
    hx::mem::MemoryAtomList tag;
    tag << flash::SwfMetaData{mMetaText};
    mFile->InsertContent(mMetaTagOffset, tag);
}

std::string SWF_Movie::createMetaHeader() const
{
    std::string platform;
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    hx::basic_service::LoadVersionInformation(platform, major, minor, build, revision, 0);
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", major, minor, build, revision);
    const uint64_t now = mRunning ? hx::time::time_ms() : std::max(mStopMs, mStartMs);
    const uint64_t duration = now > mStartMs ? now - mStartMs : 0;
    std::string relative;
    if (!mPlayerPath.empty() &&
        hx::io::Path(mMovieFolder, false).GetRelativePathTo(hx::io::Path(mPlayerPath, true), relative) != hx::NoError)
        relative.clear();
    const auto meta = getMetaDataLocation();
    const auto stream = getStreamDataLocation();
    // The start date keeps asctime's line break, which escaping would turn into an entity.
    return openTag("properties") + "\t" + openTag(cRecorderVersion) + " " + attribute("info", platform) +
           attribute("version", std::string(version)) + closeTag(cRecorderVersion) + "\t" +
           openTag(std::string(cDate) + " startDate=\"" + startDateText() + "\" " +
                   attribute("startSec", static_cast<uint64_t>(mStartSec)) + attribute("durationMs", duration)) +
           closeTag(cDate) + "\t" + openTag(std::string(cPlayerLocation) + " " + attribute("path", relative)) +
           closeTag(cPlayerLocation) + "\t" +
           openTag(std::string(cMetaData) + " " + attribute("rootObj", mRootObject) +
                   attribute("offset", uint64_t{meta.first}) + attribute("size", uint64_t{meta.second})) +
           closeTag(cMetaData) + "\t" +
           openTag(std::string(cStreamData) + " " + attribute("offset", uint64_t{stream.first}) +
                   attribute("size", uint64_t{stream.second})) +
           closeTag(cStreamData) + closeTag("properties");
}

hx::ErrorID SWF_Movie::stop()
{
    hx::threading::LockableGuard hold(this);
    if (!mRunning)
        return hx::sl_WrongState;
    return finish();
}

hx::ErrorID SWF_Movie::finish()
{
    mStopMs = hx::time::time_ms();
    mRunning = false;
    flushMetaContent(true);
    flushStreamContent(true);
    flushMetaHeader(false);
    writeTail();
    mClip->Close();
    mFile->Close();
    finishDbgOutput();
    // The file ends whole on a full disk, but what was refused is lost: a failed write.
    const hx::ErrorID error = mFile->lastError();
    return error == hx::NoError && mRefusal == Refusal::DiskFull ? hx::hx_CouldNotWriteFile : error;
}

void SWF_Movie::writeTail()
{
    mEncoder->EncodeSymbolLinks(*mClip);
    flash::EncodeEmptyTag(*mClip, flash::kTagShowFrame);
}

uint64_t SWF_Movie::getRecordingDurationMs() const
{
    const uint64_t until = mRunning ? hx::time::time_ms() : mStopMs;
    return until > mStartMs ? until - mStartMs : 0;
}

uint64_t SWF_Movie::currentLen() const
{
    return mFile ? mFile->GetOutputOffset() : 0;
}

std::string SWF_Movie::startDateText() const
{
    const auto t = static_cast<time_t>(mStartSec);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[64] = {};
    asctime_r(&utc, text);
    return text;
}

int32_t SWF_Movie::fileBacklog() const
{
    return mFile ? mFile->backlog() : 0;
}

std::pair<uint32_t, uint32_t> SWF_Movie::getMetaDataLocation() const
{
    return {mMetaStart, mMetaWrite - mMetaStart};
}

std::pair<uint32_t, uint32_t> SWF_Movie::getStreamDataLocation() const
{
    return {mDataStart, mDataEnd - mDataStart};
}

int32_t SWF_Movie::getAvailableMetaDataSize() const
{
    const int64_t left = int64_t{mMetaCapacity} - mPendingMeta.length() - 48;
    return static_cast<int32_t>(std::max<int64_t>(left, 0));
}

} // namespace service

#pragma once
// One session recording written as a single self-playing, uncompressed SWF movie: the file
// header, the metadata text at a fixed offset, the bootstrap class, the embedded player (when
// its file can be read), the meta area (reserved at start, overwritten in place, never
// growing) and the data area (growing, cut into chunks), then the SymbolClass links,
// ShowFrame and End. A chunk is an AMF3 byte array holding one complete zlib stream of records;
// a record is an AMF3 date, an AMF3 XML text and, when the message has one, an AMF3 byte array
// with its binary appendix (stored, not compressed again).
//
// start and stop hold the movie's lock; the recording server keeps the adding, flushing and
// location calls from overlapping with them and with each other. A movie serves one file; a
// movie destroyed while running finishes its file as stop does.
//
// The optional debug output (the static members and the two debug steps) is described in
// SWF_MovieDebug.cpp.

#include "ErrorID.h"
#include "StartModes.h"
#include "graphic/Geometry.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx {
class CompressState;
}
namespace sl {
class SerialScatterGather;
}
namespace flash {
class SwfActionEncoder;
class SwfBinaryData;
class SwfFileOutStream;
class SwfMovieClip;
} // namespace flash

namespace service {

class DiskRoom;

std::string openTag(const std::string& text);
std::string closeTag(const std::string& name);
// name="value" and one blank; the text escaped for XML.
std::string attribute(const std::string& name, const std::string& value);
std::string attribute(const std::string& name, uint64_t value);

class SWF_Movie : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    static constexpr uint32_t cSwfMetaDataOffset = 38;
    static constexpr uint32_t cSwfMetaDataLen = 1024;
    static constexpr int32_t cMetaCapacity = 100000;
    // The meta area: the reservation's byte-array marker, its three-byte header and the
    // capacity + 16 bytes it covers.
    static constexpr uint32_t cMetaAreaLen = 4 + cMetaCapacity + 16;
    // A pending data-stream output of this size is written as a chunk at once.
    static constexpr uint32_t cStreamChunkLimit = 512 * 1024;
    // The SWF length field is 32 bits wide: a movie never grows beyond it.
    static constexpr uint64_t cSwfMaxFileLength = 0xFFFFFFFFull;
    static constexpr int cCompressionLevel = 4;
    static const char cRecorderVersion[];
    static const char cDate[];
    static const char cPlayerLocation[];
    static const char cMetaData[];
    static const char cStreamData[];
    static const char cStreamDataAsset[];
    static const char cEmbeddedPlayerAsset[];
    static const char cMetaDataAsset[];

    // maxFileLength: the length the file must stay within (the SWF limit unless smaller).
    explicit SWF_Movie(uint64_t maxFileLength = cSwfMaxFileLength);
    // Finishes a file still being written, so that a recording ended by teardown plays.
    ~SWF_Movie() override;

    // 0, sl_WrongState when running, hx_CouldNotCreateFile when the file cannot be created,
    // hx_CouldNotWriteFile when its disk has no room for the movie's fixed part (the file is
    // removed again).
    hx::ErrorID start(const std::string& moviePath, const std::string& playerPath, const std::string& rootObject);
    // Appends one message; a timestamp of -1 stands for the time since the start. A meta
    // record that would not fit the meta area answers hx_OutOfRessource and is not added; a
    // data record too long for the format, or that would take the file beyond its limit or its
    // disk's room, answers hx_NotSupportedFormat and is not added, and so does every data
    // record after it (a key frame's or pause's empty chunk that finds no room is only left out).
    hx::ErrorID addMetaContent(const sl::SerialScatterGather& message, int64_t timestamp);
    hx::ErrorID addStreamContent(const sl::SerialScatterGather& message, int64_t timestamp);
    // Starts new chunks in both streams and rewrites the metadata text.
    void fullSync(bool final);
    void flushMetaContent(bool final);
    void flushStreamContent(bool final);
    void flushMetaHeader(bool unused);
    // Finishes the file; the first error of creating, writing or patching it, hx_CouldNotWriteFile
    // when a data record was refused for want of room on the disk, 0 without one.
    hx::ErrorID stop();

    uint64_t getRecordingDurationMs() const;
    uint64_t currentLen() const;
    std::pair<uint32_t, uint32_t> getMetaDataLocation() const;
    std::pair<uint32_t, uint32_t> getStreamDataLocation() const;
    int32_t getAvailableMetaDataSize() const;
    hx::CompressState& getMetaXmlCompressor() { return *mMetaCompressor; }
    hx::CompressState& getStreamXmlCompressor() { return *mStreamCompressor; }
    std::string createMetaHeader() const;
    static void createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& data);

    bool isRunning() const { return mRunning; }
    // File operations waiting for the writer thread.
    int32_t fileBacklog() const;
    void setCaching(bool on) { mCaching = on; }
    const hx::mem::MemoryAtomList& cachedMeta() const { return mCachedMeta; }
    const hx::mem::MemoryAtomList& cachedStream() const { return mCachedStream; }

    // Debug output, only with the option "debugRecording".
    static constexpr const char* cDebugOption = "debugRecording";
    static bool isDebugEnabled();
    static std::string createFileName(unsigned number, const std::string& extension);
    static std::string savePng(const hx::mem::MemoryAtomList& first, const hx::mem::MemoryAtomList& second);
    static std::string saveJpg(const hx::mem::MemoryAtomList& first, const hx::mem::MemoryAtomList& second);
    static std::string saveImage(unsigned& counter, const std::string& extension,
                                 const hx::mem::MemoryAtomList& first, const hx::mem::MemoryAtomList& second);
    // Decodes the area (offset, size) of a recording into an XML file; false when nothing
    // could be written.
    static bool decodeSerializedByteArray(const std::string& outputPath, const std::string& moviePath,
                                          std::pair<uint32_t, uint32_t> location);
    // Decodes chunks up to the end marker; sl_DataContentError for damaged data (what was
    // decoded before stays in the lists).
    static hx::ErrorID decodeByteArray(std::vector<std::string>& texts, std::vector<hx::mem::MemoryAtomList>& binaries,
                                       hx::mem::MemoryAtomList& data);
    // The debug folder of the latest started recording; empty before the first.
    static std::string debugFolder();
    // Forgets the debug folder and the image counts, as at the process's start: for tests,
    // which switch the option on in more than one case of one process.
    static void forgetDebugOutput();
    const std::string& ownDebugFolder() const { return mDebugFolder; }

private:
    hx::ErrorID addContent(hx::CompressState& compressor, hx::mem::MemoryAtomList& pending,
                           const sl::SerialScatterGather& message, int64_t timestamp);
    int64_t sinceStart() const;
    void addFixedAssets();
    void addZozStreams();
    hx::ErrorID fixedPartRefused() const;
    void abandonFile(const std::string& filePath);
    void writeTail();
    hx::ErrorID finish();
    bool metaRecordFits(uint64_t rawLength) const;
    // Ends the stream's zlib stream and makes its output a chunk.
    static void takeChunk(hx::CompressState& compressor, hx::mem::MemoryAtomList& pending, uint64_t& bound,
                          hx::mem::MemoryAtomList& chunk);
    // The start time in the C library's asctime form, with its final line break.
    std::string startDateText() const;
    // The file's length with a record of rawLength bytes more, its chunk's end and the tail.
    uint64_t streamLengthWith(uint64_t rawLength) const;
    // Whether the data stream takes a record of rawLength bytes; the first answer no is final.
    bool streamRoomFor(uint64_t rawLength);
    // Whether the data stream has room for a chunk without records; the answer is not kept.
    bool streamRoomForEmptyChunk() const;
    void appendStreamChunk();
    void setupDbgOutput();
    void finishDbgOutput();

    hx::mem::MemoryAtomList mPendingMeta;
    hx::mem::MemoryAtomList mPendingStream;
    // The most the records since the last flush can still add: zlib keeps part of its output
    // until a flush, so the pending lists alone tell too little.
    uint64_t mPendingMetaBound = 0;
    uint64_t mPendingStreamBound = 0;
    hx::mem::MemoryAtomList mCachedMeta;
    hx::mem::MemoryAtomList mCachedStream;
    std::unique_ptr<hx::CompressState> mMetaCompressor;
    std::unique_ptr<hx::CompressState> mStreamCompressor;
    int32_t mMetaCapacity = cMetaCapacity;
    bool mCaching = false;
    std::unique_ptr<flash::SwfFileOutStream> mFile;
    std::unique_ptr<DiskRoom> mDiskRoom;
    std::unique_ptr<flash::SwfMovieClip> mClip;
    std::unique_ptr<flash::SwfActionEncoder> mEncoder;
    SmartPtr<flash::SwfBinaryData> mMetaAsset;
    SmartPtr<flash::SwfBinaryData> mStreamAsset;
    uint32_t mMetaStart = 0;
    uint32_t mMetaWrite = 0;
    uint32_t mDataStart = 0;
    uint32_t mDataEnd = 0;
    std::string mMetaText;
    uint32_t mMetaTagOffset = 0;
    std::string mPlayerPath;
    std::string mMoviePath;
    std::string mMovieFolder;
    std::string mDebugFolder;
    std::string mRootObject;
    int64_t mStartSec = 0;
    uint64_t mStartMs = 0;
    uint64_t mStopMs = 0;
    hx::Point mFrameSize{1024, 768};
    unsigned mVersion = 10;
    uint64_t mMaxFileLength;
    // Why the data stream takes no more records.
    enum class Refusal { None, FormatLimit, DiskFull, WriteFailed };
    Refusal mRefusal = Refusal::None;
    bool mRunning = false;
};

} // namespace service

// The recording's debug output, which exists only while the option "debugRecording" is given:
// readable copies of what a recording holds, beside it. Image copies that the bitmap recording
// layer hands over are written as "file<n>.png" / "file<n>.jpg"; at stop the texts of the meta
// and data areas are decoded into "meta.xml" and "stream.xml".
//
// The copies show a user's session, so they live in a folder only this user may enter: one
// folder per process, made with mkdtemp (0700) below the user's own runtime folder, holding a
// folder per recording start second ("Sat Dec 12 07_13_33 2026"); a second recording started
// in the same second empties and shares it. Removal never follows links. Every failure here
// is silent and changes nothing of the recording.

#include "recording/flash/SWF_Movie.h"

#include "command_line/CommandLine.h"
#include "deflate/CompressState.h"
#include "io/File.h"
#include "io/unix/OwnFolders.h"
#include "recording/flash/Amf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace service {

namespace {

struct DebugState {
    std::mutex lock;
    std::string base;
    std::string workPath;
    unsigned png = 0;
    unsigned jpeg = 0;
    bool initialized = false;
};

DebugState& debugState()
{
    static DebugState state;
    return state;
}

// The process's private folder of debug output, made on first use; empty when the user has
// no runtime folder of their own.
std::string debugBase(DebugState& state)
{
    if (!state.base.empty())
        return state.base;
    std::string why;
    const std::string runtime = hx::io::OwnFolders::runtime(why);
    if (runtime.empty())
        return {};
    std::string pattern = runtime + "/SWF_Movie.XXXXXX";
    if (hx::io::OwnFolders::makeTemporary(pattern))
        state.base = pattern;
    return state.base;
}

bool debugWriteAll(int fd, const hx::mem::MemoryAtomList& list)
{
    std::vector<iovec> segments;
    list.get_data_segments(segments, -1);
    for (const iovec& segment : segments) {
        const auto* p = static_cast<const char*>(segment.iov_base);
        size_t left = segment.iov_len;
        while (left) {
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    return true;
}

// A new file of this user only, never through a link.
int debugCreate(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

bool SWF_Movie::isDebugEnabled()
{
    return hx::hasOption(cDebugOption);
}

std::string SWF_Movie::debugFolder()
{
    DebugState& state = debugState();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.workPath;
}

void SWF_Movie::forgetDebugOutput()
{
    DebugState& state = debugState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.base.clear();
    state.workPath.clear();
    state.png = 0;
    state.jpeg = 0;
    state.initialized = false;
}

std::string SWF_Movie::createFileName(unsigned number, const std::string& extension)
{
    return "file" + std::to_string(number) + "." + extension;
}

std::string SWF_Movie::savePng(const hx::mem::MemoryAtomList& first, const hx::mem::MemoryAtomList& second)
{
    return saveImage(debugState().png, "png", first, second);
}

std::string SWF_Movie::saveJpg(const hx::mem::MemoryAtomList& first, const hx::mem::MemoryAtomList& second)
{
    return saveImage(debugState().jpeg, "jpg", first, second);
}

std::string SWF_Movie::saveImage(unsigned& counter, const std::string& extension, const hx::mem::MemoryAtomList& first,
                                 const hx::mem::MemoryAtomList& second)
{
    if (!isDebugEnabled())
        return {};
    DebugState& state = debugState();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.initialized)
        return {};
    const std::string name = createFileName(counter++, extension);
    const int fd = debugCreate(state.workPath + "/" + name);
    if (fd >= 0) {
        if (debugWriteAll(fd, first))
            debugWriteAll(fd, second);
        ::close(fd);
    }
    return name;
}

void SWF_Movie::setupDbgOutput()
{
    if (!isDebugEnabled())
        return;
    DebugState& state = debugState();
    std::lock_guard<std::mutex> hold(state.lock);
    const std::string base = debugBase(state);
    if (base.empty())
        return;
    std::string name = startDateText();
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    std::replace(name.begin(), name.end(), ':', '_');
    const std::string folder = base + "/" + name;
    int removed = 0;
    hx::io::Path(folder, false).Remove(&removed);
    if (!hx::io::OwnFolders::makePrivate(folder))
        return;
    mDebugFolder = folder;
    state.workPath = folder;
    state.initialized = true;
}

void SWF_Movie::finishDbgOutput()
{
    if (!isDebugEnabled() || mDebugFolder.empty())
        return;
    decodeSerializedByteArray(mDebugFolder + "/meta.xml", mMoviePath, getMetaDataLocation());
    decodeSerializedByteArray(mDebugFolder + "/stream.xml", mMoviePath, getStreamDataLocation());
}

bool SWF_Movie::decodeSerializedByteArray(const std::string& outputPath, const std::string& moviePath,
                                          std::pair<uint32_t, uint32_t> location)
{
    hx::io::File movie;
    hx::mem::MemoryAtomList area;
    if (movie.Open(moviePath, "rbs") && movie.Seek(location.first, hx::io::SEEK_MODE_BEGIN))
        movie.Read(area, location.second);
    std::vector<std::string> texts;
    std::vector<hx::mem::MemoryAtomList> binaries;
    decodeByteArray(texts, binaries, area);

    const int fd = debugCreate(outputPath);
    if (fd < 0)
        return false;
    char first[4096];
    std::snprintf(first, sizeof first, "<root src='%s' offset='%u' len='%u'>\n", moviePath.c_str(), location.first,
                  location.second);
    std::string text(first);
    for (const std::string& record : texts)
        text += record;
    text += "</root>";
    const hx::mem::MemoryAtomList out(text.data(), static_cast<uint32_t>(text.size()));
    const bool written = debugWriteAll(fd, out);
    ::close(fd);
    return written;
}

hx::ErrorID SWF_Movie::decodeByteArray(std::vector<std::string>& texts, std::vector<hx::mem::MemoryAtomList>& binaries,
                                       hx::mem::MemoryAtomList& data)
{
    while (!data.empty() && flash::GetAMF3Type(data) != flash::kAmf3Null) {
        hx::mem::MemoryAtomList chunk;
        if (flash::ReadAMF3ByteArray(chunk, data) != hx::NoError)
            return hx::sl_DataContentError;
        hx::CompressState* inflater = hx::CompressStateSingleton::get();
        if (inflater->initializeDecompressionStates(hx::CompressState::kWindowBits) != 0 ||
            inflater->inflate(chunk, chunk.length()) != hx::NoError)
            return hx::sl_DataContentError;
        while (!chunk.empty()) {
            int64_t milliseconds = 0;
            if (flash::ReadAMF3Date(chunk, milliseconds) != hx::NoError)
                return hx::sl_DataContentError;
            if (flash::GetAMF3Type(chunk) == flash::kAmf3Xml) {
                hx::mem::MemoryAtomList text;
                if (flash::ReadAMF3String(text, chunk) != hx::NoError)
                    return hx::sl_DataContentError;
                std::string value;
                text.peek(value);
                texts.push_back(std::move(value));
            }
            if (flash::GetAMF3Type(chunk) == flash::kAmf3ByteArray) {
                hx::mem::MemoryAtomList binary;
                if (flash::ReadAMF3ByteArray(binary, chunk) != hx::NoError)
                    return hx::sl_DataContentError;
                binaries.push_back(std::move(binary));
            }
        }
    }
    return hx::NoError;
}

} // namespace service

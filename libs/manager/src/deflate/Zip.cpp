/*
 * Extracts, searches and writes ZIP archives through minizip handles. Extraction works on the
 * handle's current entry: its header is read first, then ZipEntryReader passes the decoded bytes
 * to a sink that either collects them in memory or writes them through an EntryFile. Before a file
 * is made, the entry name, its type and the resolved target have to pass their checks, in that
 * order. unzip() and contains() move the handle's current entry as they walk, and a non-zero code
 * ends an extraction at once.
 */
#include "deflate/Zip.h"

#include "deflate/ZipEntryNames.h"
#include "deflate/ZipEntryReader.h"
#include "ErrorID.h"
#include "io/File.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include <minizip/zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace hx::deflate {

namespace {

// Entry names are read into a buffer of this size; longer names are refused.
constexpr uLong kNameBuffer = 256;
constexpr uint32_t kFileMode = 0170000;
constexpr uint32_t kSymbolicLink = 0120000;
constexpr uint32_t kExecuteBits = 0111;
constexpr uInt kCommentBuffer = 1024;
constexpr size_t kPieceSize = 64u << 10;
// The limit itself is refused too, as a 32-bit size field of 0xFFFFFFFF marks a ZIP64 entry.
constexpr int64_t kMaxZipFileSize = 0xFFFFFFFFll;

struct Entry {
    unz_file_info info{};
    std::string name;
    bool nameComplete = false;
};

// Reads header and name together. A name of 255 bytes still counts as complete; one of 300 leaves
// its first 255 bytes in name and nameComplete false, so callers must test that flag before they
// rely on the name.
int readCurrentEntry(void* archive, Entry& entry)
{
    char name[kNameBuffer] = {};
    const int result = unzGetCurrentFileInfo(archive, &entry.info, name, kNameBuffer, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK)
        return result;
    entry.nameComplete = entry.info.size_filename < kNameBuffer;
    // Assigned by length, not as a C string, so that a zero byte inside the name survives for
    // isSafeEntryName to refuse.
    entry.name.assign(name, std::min(entry.info.size_filename, kNameBuffer - 1));
    return UNZ_OK;
}

uint32_t unixMode(const unz_file_info& info)
{
    // Attributes of 0x81ED0000 give 0x81ED, which is octal 0100755: a regular file with mode 0755.
    return static_cast<uint32_t>(info.external_fa >> 16) & 0xFFFF;
}

bool isSymbolicLink(const unz_file_info& info)
{
    // The file type is a number within the mask, not a set of flags, so it is compared whole:
    // 0120777 gives 0120000, a link, while 0100755 gives 0100000.
    return (unixMode(info) & kFileMode) == kSymbolicLink;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A path that does not exist fails
    // here and counts as no link, which lets new files through.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string withSeparator(const std::string& folder)
{
    // An empty folder stays empty; adding "/" would turn a relative target into one at the root.
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

// The file of one entry, made when its first bytes arrive (or when an empty entry is done),
// so that an entry that cannot be opened leaves no file behind.
class EntryFile {
public:
    explicit EntryFile(std::string path) : mPath(std::move(path)) {}

    int write(const unsigned char* data, uint32_t n)
    {
        if (!open())
            return hx_CouldNotWriteFile;
        return mFile.Write(data, n) == n ? 0 : int(hx_CouldNotWriteFile);
    }

    // Closes the file, made executable first when asked: on the open file, as its name may
    // lead elsewhere by now.
    int finish(bool executable)
    {
        // An entry without bytes never reached write(), so its empty file is made here.
        if (!open())
            return hx_CouldNotWriteFile;
        if (executable && mFile.setExecutableFlag() != NoError)
            return hx_CouldNotWriteFile;
        return mFile.Close() ? 0 : int(hx_CouldNotWriteFile);
    }

    // Removes the file this entry made.
    void discard()
    {
        // A file that could not be opened was not made by this entry and must not be removed.
        if (!mMade)
            return;
        if (mFile.isOpen())
            mFile.Close();
        std::remove(mPath.c_str());
    }

private:
    bool open()
    {
        // mMade stays set after the file is closed, so discard() still removes it when closing
        // reports a failure.
        if (!mFile.isOpen() && mFile.Open(mPath, "wb"))
            mMade = true;
        return mFile.isOpen();
    }

    std::string mPath;
    io::File mFile;
    bool mMade = false;
};

int writeEntry(void* archive, const unz_file_info& info, const std::string& path, bool executable)
{
    EntryFile file(path);
    const int read = ZipEntryReader::read(archive, info, [&file](const unsigned char* data, uint32_t n) {
        return file.write(data, n);
    });
    // finish() runs after the reader has confirmed size and CRC, so a damaged entry is never made
    // executable. The reader's code, which includes a failed write passed on from the sink, is
    // answered first.
    const int result = read != 0 ? read : file.finish(executable);
    // A file cut short (a full disk, a broken entry) would pass for the whole entry later.
    if (result != 0)
        file.discard();
    return result;
}

tm_zip dosDateOf(io::Path& path)
{
    struct tm utc = path.getModificationDate();
    // The modification date is taken as UTC and turned into local time: 12:00 UTC is stored as
    // 14:00 in a zone two hours ahead.
    const time_t seconds = timegm(&utc);
    struct tm local {};
    localtime_r(&seconds, &local);
    tm_zip date{};
    date.tm_sec = local.tm_sec;
    date.tm_min = local.tm_min;
    date.tm_hour = local.tm_hour;
    date.tm_mday = local.tm_mday;
    date.tm_mon = local.tm_mon;
    // The DOS date counts years from 1980 in seven bits.
    date.tm_year = std::clamp(local.tm_year + 1900, 1980, 2107);
    return date;
}

// Copies the opened file into the open entry; 0, hx_CouldNotReadFile or minizip's code.
int copyIntoEntry(io::File& file, void* archive)
{
    std::vector<unsigned char> piece(kPieceSize);
    for (;;) {
        const size_t n = file.Read(piece.data(), piece.size());
        if (n > 0) {
            const int written = zipWriteInFileInZip(archive, piece.data(), static_cast<unsigned>(n));
            if (written != ZIP_OK)
                return written;
        }
        // A short read means the end or an error, and Error() tells which. A file of exactly 128
        // KiB takes three reads: two full ones and one of 0 bytes.
        if (n < piece.size())
            return file.Error() ? int(hx_CouldNotReadFile) : ZIP_OK;
    }
}

} // namespace

int unzipFile(mem::MemoryAtomList& out, void* const& archive)
{
    unz_file_info info{};
    const int result = unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK)
        return result;
    // Collected apart from out, because a wrong size or CRC may show only after the last piece has
    // arrived.
    mem::MemoryAtomList bytes;
    const int read = ZipEntryReader::read(archive, info, [&bytes](const unsigned char* data, uint32_t n) {
        bytes.push_back(data, n);
        return 0;
    });
    if (read != 0)
        return read;
    out.push_back(bytes);
    return 0;
}

int unzipFile(const std::string& folder, void* const& archive, bool createFolders, bool overwrite)
{
    Entry entry;
    const int result = readCurrentEntry(archive, entry);
    if (result != UNZ_OK)
        return result;
    // Checked before the name is joined to the folder. The refusal of empty names also makes the
    // call of back() below valid.
    if (!entry.nameComplete || !isSafeEntryName(entry.name) || isSymbolicLink(entry.info))
        return hx_WrongFormat;
    const bool isFolderEntry = entry.name.back() == '/';
    io::Path target(withSeparator(folder) + entry.name, !isFolderEntry);
    const std::string targetText = target.GetCanonicalPath_wo_Separator();
    // The name check sees only text; this one also catches a folder link already on disk that
    // leads elsewhere. It must come before CreatePath, which would otherwise make folders through
    // that link.
    if (!staysInsideFolder(io::Path(folder, false).GetCanonicalPath(), targetText))
        return hx_WrongFormat;
    if (!overwrite && target.existsAsFileOrFolder())
        return 0;
    if (createFolders) {
        const ErrorID created = target.CreatePath();
        if (created != NoError)
            return created;
    }
    // A folder entry has no data to write; without createFolders it succeeds and makes nothing.
    if (isFolderEntry)
        return 0;
    // Opening for writing follows a link, wherever it points.
    if (isLink(targetText))
        return hx_WrongFormat;
    return writeEntry(archive, entry.info, targetText, isExecutable(entry.info));
}

int unzip(const std::string& folder, void* const& archive, bool, bool overwrite)
{
    unz_global_info global{};
    // An empty archive has no first entry to go to, so it is answered before the walk starts.
    if (unzGetGlobalInfo(archive, &global) == UNZ_OK && global.number_entry == 0)
        return 0;
    int step = unzGoToFirstFile(archive);
    while (step == UNZ_OK) {
        const int result = unzipFile(folder, archive, true, overwrite);
        if (result != 0)
            return result;
        step = unzGoToNextFile(archive);
    }
    // Running out of entries is the normal end of the walk; other codes are real failures. Files
    // extracted before a failure stay on disk.
    return step == UNZ_END_OF_LIST_OF_FILE ? 0 : step;
}

// Walks from the first entry and does not restore the entry that was current before. Names too
// long for the buffer are passed over, and an unreadable entry ends the search with false.
bool contains(void* const& archive, const std::string& name)
{
    for (int step = unzGoToFirstFile(archive); step == UNZ_OK; step = unzGoToNextFile(archive)) {
        Entry entry;
        if (readCurrentEntry(archive, entry) != UNZ_OK)
            return false;
        if (entry.nameComplete && entry.name == name)
            return true;
    }
    return false;
}

std::string getCommentString(void* const& archive)
{
    if (!archive)
        return std::string();
    char comment[kCommentBuffer] = {};
    if (unzGetGlobalComment(archive, comment, kCommentBuffer) < 0)
        return std::string();
    // A comment that fills the buffer may leave no terminating zero, so the search for one is
    // bounded.
    return std::string(comment, strnlen(comment, kCommentBuffer));
}

bool isZipContainer(const std::string& bytes)
{
    // An archive without entries starts with its end record instead and is answered false.
    return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0;
}

bool isExecutable(unz_file_info& info)
{
    // One bit of user, group or others is enough: 0755 leaves 0111, while 0644 leaves 0.
    return (unixMode(info) & kExecuteBits) != 0;
}

int zipFile(void* const& archive, const std::string& prefix, const std::string& filePath)
{
    io::Path path(filePath, true);
    if (!(path.getAttributes() & io::ATTRIBUTE_FILE))
        return hx_FileDoesNotExists;
    // Entries are written without the 64-bit extension.
    if (path.Length() >= kMaxZipFileSize)
        return hx_NotSupportedFormat;
    zip_fileinfo info{};
    info.tmz_date = dosDateOf(path);
    const std::string name = prefix + path.GetFile();
    // The file is opened first, so that a file that cannot be read adds no empty entry.
    io::File file;
    if (!file.Open(path.GetCanonicalPath_wo_Separator(), "rb"))
        return hx_CouldNotOpenFile;
    const int opened = zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_DEFAULT_COMPRESSION);
    if (opened != ZIP_OK)
        return opened;
    const int copied = copyIntoEntry(file, archive);
    const int closed = zipCloseFileInZip(archive);
    // The entry is closed even after a failed copy, as it would otherwise stay open in the
    // archive; the copy's code then takes precedence over that of closing.
    return copied != ZIP_OK ? copied : closed;
}

} // namespace hx::deflate

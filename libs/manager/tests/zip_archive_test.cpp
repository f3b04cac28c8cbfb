/*
 * Checks the zip reading and writing of hx::deflate against outside programs: archives come from
 * zip or from Python's zipfile, and written ones are judged by unzip and zipfile. An ArchiveFolder
 * runs the embedded script to write an archive of a given kind, a MemoryArchive opens the bytes
 * read back from it, and its handle goes to the functions under test. A handle has a current
 * entry: contains() or unzGoToFirstFile() selects it and unzipFile() extracts that one, while
 * unzip() goes through the archive from its start. Results are compared as error codes and as what
 * is, or is not, left on disk. The machine needs sh, touch, zip, unzip and /usr/bin/python3.
 */
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "deflate/ZipEntryReader.h"
#include "ErrorID.h"
#include "mem/MemoryAtomList.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using hx::deflate::MemUnZip;
using test_support::existsNoFollow;
using test_support::modeOf;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;

namespace {

// Builds the archives of the tests with Python's zipfile: `make.py KIND OUT [NAME]`, and lists
// an archive checked by zipfile with `make.py list ARCHIVE LISTING`.
const char* const kArchiveMaker = R"PY(
import struct, sys, zipfile

def entry(name, mode=0o644, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
    info.create_system = 3
    info.external_attr = mode << 16
    info.compress_type = method
    return info

# Offsets of a field of the first entry in its local header and in the central directory.
CRC, SIZE = (14, 16), (22, 24)

def patch(path, field, value):
    data = bytearray(open(path, 'rb').read())
    struct.pack_into('<I', data, field[0], value)
    struct.pack_into('<I', data, data.find(b'PK\x01\x02') + field[1], value)
    open(path, 'wb').write(data)

kind, out = sys.argv[1], sys.argv[2]
payload = bytes(range(256)) * 40
if kind == 'list':
    with zipfile.ZipFile(out) as z, open(sys.argv[3], 'w') as listing:
        assert z.testzip() is None
        for i in z.infolist():
            listing.write('%s|%d|%s|%s\n' % (i.filename, i.file_size, '-'.join(map(str, i.date_time)),
                                             z.read(i).decode('latin-1')))
        listing.write('comment|%s\n' % z.comment.decode('latin-1'))
    sys.exit(0)
if kind == 'bomb':
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open('bomb', 'w') as f:
            zeros = bytes(1 << 20)
            for _ in range(1024):
                f.write(zeros)
    open(out + '.lying', 'wb').write(open(out, 'rb').read())
    patch(out + '.lying', SIZE, 4096)
    sys.exit(0)
with zipfile.ZipFile(out, 'w') as z:
    if kind == 'tree':
        z.writestr(entry('a/', 0o40755), b'')
        z.writestr(entry('a/b.txt'), b'below a\n' * 100)
        z.writestr(entry('run', 0o755, zipfile.ZIP_STORED), b'#!/bin/sh\n')
        z.writestr(entry('plain'), b'plain')
        z.writestr(entry('setuid', 0o4755), b'suid')
        z.writestr(entry('empty'), b'')
        z.comment = bytes(range(1, 201)) * 10
    elif kind == 'named':
        z.writestr(entry(sys.argv[3]), b'payload')
    elif kind == 'link':
        z.writestr(entry('link', 0o120777, zipfile.ZIP_STORED), b'/etc/passwd')
    elif kind == 'good-bad-good':
        z.writestr(entry('first'), b'1')
        z.writestr(entry('../bad'), b'2')
        z.writestr(entry('third'), b'3')
    elif kind in ('declared-smaller', 'declared-larger', 'crc'):
        z.writestr(entry('data'), payload)
    elif kind == 'stored-declared-larger':
        z.writestr(entry('data', method=zipfile.ZIP_STORED), payload)
if kind == 'declared-smaller':
    patch(out, SIZE, 1000)
elif kind in ('declared-larger', 'stored-declared-larger'):
    patch(out, SIZE, len(payload) + 1)
elif kind == 'crc':
    patch(out, CRC, 12345)
)PY";

// Debian's own interpreter: quick to start, with zipfile in its standard library.
const std::string kPython = "/usr/bin/python3";

// True only when the shell reports exit status 0, so a program that is not installed counts as a
// failure too. The redirection is appended to the text, so in a chain of commands it applies to
// the last one alone.
bool runs(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes make the shell pass blanks and backslashes on unchanged, which entry names such as
// "\x" or "C:\x" need. The text must not hold a single quote itself, as that would end the
// quoting.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// A test folder with the archive maker in it.
class ArchiveFolder : public TempFolder {
public:
    ArchiveFolder() { writeFile(*this / "make.py", kArchiveMaker); }

    // Runs the maker; the archive's path.
    std::string make(const std::string& kind, const std::string& name = std::string()) const
    {
        // The file is named by the kind alone, so a second archive of the same kind replaces the
        // first. Loops over "named" archives therefore read the bytes of each before making the
        // next.
        const std::string out = *this / (kind + ".zip");
        // The script reads its third argument only for kinds that need one, so an empty name is
        // left out instead of being passed as ''.
        const std::string extra = name.empty() ? std::string() : " " + quoted(name);
        if (!runs(kPython + " " + quoted(*this / "make.py") + " " + kind + " " + quoted(out) + extra))
            throw std::runtime_error("the archive maker failed for " + kind);
        // Reached only when the script succeeded; throwing above makes the test fail at the cause
        // instead of at a file that cannot be read.
        return out;
    }

    // The lines "name|size|date|content" and "comment|text" of an archive zipfile accepts.
    std::string listing(const std::string& archive) const
    {
        // The script asserts that testzip() finds no bad entry before it lists anything, so a
        // checksum error ends in "rejected", just like a file zipfile cannot open. No expected
        // listing equals that word, so the comparison fails.
        const std::string out = *this / "listing.txt";
        if (!runs(kPython + " " + quoted(*this / "make.py") + " list " + quoted(archive) + " " + quoted(out)))
            return "rejected";
        return readFile(out);
    }
};

// An archive read from memory through its own handle.
class MemoryArchive {
public:
    // unzOpen2 gives a null handle when the bytes are no archive, which is why tests may assert on
    // the handle first and the destructor checks it.
    explicit MemoryArchive(const std::string& bytes) : mMemory(bytes), mHandle(unzOpen2("fromMemory", &mMemory)) {}
    ~MemoryArchive()
    {
        if (mHandle)
            unzClose(mHandle);
    }
    void* const& handle() const { return mHandle; }

private:
    // Must stay declared before the handle: members are initialised in this order, and unzOpen2
    // already reads through this object. It also has to live until unzClose has run in the
    // destructor.
    MemUnZip mMemory;
    void* mHandle;
};

// Gives the list's content as a string, so that a test can compare it with a literal.
std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
    std::string text;
    list.peek(text);
    return text;
}

// The current entry extracted to a buffer; its result through `result`.
std::string entryText(void* const& archive, int* result = nullptr)
{
    // Starts empty, so the returned text is what this one extraction delivered. The caller must
    // have made the wanted entry current, usually with contains().
    hx::mem::MemoryAtomList out;
    const int code = hx::deflate::unzipFile(out, archive);
    if (result)
        *result = code;
    return bytesOf(out);
}

// One execute bit is enough, whether for owner, group or others: 0755 & 0111 is 0111, while 0644 &
// 0111 is 0.
bool isExecutableFile(const std::string& path)
{
    return (modeOf(path) & 0111) != 0;
}

// Lists files, folders and links with paths relative to the folder. The iterator does not enter
// linked folders, so a link shows up as a single name. It throws when the folder does not exist.
std::vector<std::string> entriesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(item.path(), folder).string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Drives the minizip callbacks directly, without an archive. They are static and find their object
// through the pointers they are given; since open_file returns the object itself as the stream,
// one pointer serves for both arguments below.
TEST(MemUnZip, ReadsSeeksAndWritesWithinItsBytes)
{
    hx::mem::MemoryAtomList list("0123456789", 10);
    MemUnZip archive(list);
    EXPECT_EQ(archive.opaque, &archive);
    void* stream = MemUnZip::open_file(archive.opaque, "ignored", 0);
    EXPECT_EQ(stream, &archive);

    char buffer[16] = {};
    EXPECT_EQ(MemUnZip::seek_file(stream, stream, 7, ZLIB_FILEFUNC_SEEK_SET), 0);
    // Ten bytes with the position at 7 leave three, although sixteen are asked for; the next read
    // finds nothing left and returns 0.
    EXPECT_EQ(MemUnZip::read_file(stream, stream, buffer, sizeof buffer), 3u); // only what exists
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(MemUnZip::read_file(stream, stream, buffer, sizeof buffer), 0u);

    // One step and what is expected after it: the callback's return value and the position that
    // tell_file then gives.
    struct Seek {
        long offset;
        int origin;
        long answer;
        long position;
    };
    // The rows build on each other, as the position carries over: set to 2, 3 further is 5, the
    // end is 10, and 4 beyond the end is 14. That last step answers -1 and still moves.
    const Seek seeks[] = {
        {2, ZLIB_FILEFUNC_SEEK_SET, 0, 2},  {3, ZLIB_FILEFUNC_SEEK_CUR, 0, 5}, {0, ZLIB_FILEFUNC_SEEK_END, 0, 10},
        {4, ZLIB_FILEFUNC_SEEK_END, -1, 14}, // taken even past the end
        {1, 7, -1, 14},                      // an unknown origin leaves the position
    };
    for (const Seek& seek : seeks) {
        SCOPED_TRACE(seek.offset);
        EXPECT_EQ(MemUnZip::seek_file(stream, stream, seek.offset, seek.origin), seek.answer);
        EXPECT_EQ(MemUnZip::tell_file(stream, stream), seek.position);
    }
    // The position is still 14 from the table, beyond the ten bytes, so there is nothing to read.
    EXPECT_EQ(MemUnZip::read_file(stream, stream, buffer, sizeof buffer), 0u);

    // Writing past the end grows the bytes.
    EXPECT_EQ(MemUnZip::write_file(stream, stream, "ab", 2), 2u);
    // Writing at 14 fills the gap from 10 to 13 with zero bytes: 10 + 4 + 2 = 16. The expected
    // string needs its explicit length because of the zeros inside it.
    EXPECT_EQ(std::string(archive.bytes().begin(), archive.bytes().end()), std::string("0123456789\0\0\0\0ab", 16));
    EXPECT_EQ(MemUnZip::close_file(stream, stream), 0);
    EXPECT_EQ(MemUnZip::testerror_file(stream, stream), 0);

    // Parenthesised, or the statement declares a variable named like the type.
    EXPECT_THROW((MemUnZip(std::string())), std::out_of_range);
}

// An archive without entries starts with its end record instead of a local header, so it gets the
// same answer as bytes too short to hold the signature.
TEST(ZipContainer, RecognisedByTheLocalHeaderSignature)
{
    const struct {
        std::string bytes;
        bool isZip;
    } cases[] = {
        {std::string("PK\x03\x04", 4), true},
        {std::string("PK\x03\x04rest", 8), true},
        {std::string("PK\x03", 3), false},
        {std::string("PK\x05\x06", 4), false}, // an empty archive
        {std::string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hx::deflate::isZipContainer(c.bytes), c.isZip) << c.bytes.size();
}

// Covers deflated, stored and empty entries in one archive, first entry by entry into memory and
// then as a whole into a folder.
TEST(ZipArchive, ReadsAnArchiveWrittenByZip)
{
    TempFolder folder;
    const std::string source = folder / "src";
    std::filesystem::create_directories(source + "/a");
    const std::string below(3000, 'b');
    writeFile(source + "/a/b.txt", below);
    writeFile(source + "/run", "#!/bin/sh\n");
    writeFile(source + "/plain", "plain");
    writeFile(source + "/empty", "");
    writeFile(source + "/stored.bin", "stored bytes");
    chmod((source + "/run").c_str(), 0755);
    chmod((source + "/plain").c_str(), 0644);
    const std::string archivePath = folder / "info.zip";
    // Changing into the source folder first keeps the stored names relative, such as "a/b.txt".
    // The first call packs the tree, the second adds one entry with -0, which means uncompressed,
    // and the third reads the archive comment from its standard input.
    ASSERT_TRUE(runs("cd " + quoted(source) + " && zip -q -r -X ../info.zip a run plain empty && zip -q -0 -X " +
                     "../info.zip stored.bin && printf 'made by zip' | zip -q -z ../info.zip"));

    MemoryArchive archive(readFile(archivePath));
    ASSERT_NE(archive.handle(), nullptr);
    EXPECT_EQ(hx::deflate::getCommentString(archive.handle()), "made by zip");
    // A name has to match in case and in full; the beginning of a stored path is not a match.
    EXPECT_FALSE(hx::deflate::contains(archive.handle(), "A/B.TXT"));
    EXPECT_FALSE(hx::deflate::contains(archive.handle(), "a/b"));
    const struct {
        const char* name;
        std::string text;
    } entries[] = {{"a/b.txt", below}, {"run", "#!/bin/sh\n"}, {"empty", ""}, {"stored.bin", "stored bytes"}};
    for (const auto& entry : entries) {
        ASSERT_TRUE(hx::deflate::contains(archive.handle(), entry.name)) << entry.name;
        // Starts at a value that is not success, so a result that was never set cannot pass for
        // one.
        int result = -1;
        EXPECT_EQ(entryText(archive.handle(), &result), entry.text) << entry.name;
        EXPECT_EQ(result, 0) << entry.name;
    }

    // The folder flag has no effect: the folders are made anyway.
    const std::string target = folder / "out/x/";
    // The loop above left the last entry current, yet "a/b.txt" is expected among the extracted
    // files: unzip() does not begin at the current entry. Neither "out" nor "out/x" exists
    // beforehand.
    ASSERT_EQ(hx::deflate::unzip(target, archive.handle(), false, true), 0);
    EXPECT_TRUE(std::filesystem::is_directory(target + "a"));
    EXPECT_EQ(readFile(target + "a/b.txt"), below);
    EXPECT_EQ(readFile(target + "stored.bin"), "stored bytes");
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "empty"));
    EXPECT_EQ(std::filesystem::file_size(target + "empty"), 0u);
    EXPECT_EQ(modeOf(target + "run"), 0755u);
    EXPECT_FALSE(isExecutableFile(target + "plain"));
}

// The archive of kind "tree" carries Unix modes in its entries, a folder entry of its own and a
// comment longer than what getCommentString returns.
TEST(ZipArchive, ReadsModesFoldersAndCommentOfAPythonArchive)
{
    ArchiveFolder folder;
    MemoryArchive archive(readFile(folder.make("tree")));
    ASSERT_NE(archive.handle(), nullptr);

    std::string comment;
    // Repeats the script's comment bytes, 1 to 200 ten times over. The expected 1024 bytes are
    // five full rounds and the first 24 bytes of the sixth.
    for (int i = 0; i < 10; ++i)
        for (int c = 1; c <= 200; ++c)
            comment += char(c);
    EXPECT_EQ(hx::deflate::getCommentString(archive.handle()), comment.substr(0, 1024)); // of 2000 bytes

    ASSERT_TRUE(hx::deflate::contains(archive.handle(), "empty"));
    // Prefilled to show that extracting an empty entry succeeds and leaves earlier content of the
    // list in place.
    hx::mem::MemoryAtomList out("kept", 4);
    EXPECT_EQ(hx::deflate::unzipFile(out, archive.handle()), 0);
    EXPECT_EQ(bytesOf(out), "kept");

    const struct {
        const char* name;
        bool executable;
    } modes[] = {{"run", true}, {"plain", false}, {"setuid", true}};
    for (const auto& mode : modes) {
        ASSERT_TRUE(hx::deflate::contains(archive.handle(), mode.name));
        // isExecutable judges the entry's recorded attributes, where the script puts the Unix mode
        // into the upper 16 bits; no file is written for this check.
        unz_file_info info{};
        ASSERT_EQ(unzGetCurrentFileInfo(archive.handle(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
        EXPECT_EQ(hx::deflate::isExecutable(info), mode.executable) << mode.name;
    }

    const std::string target = folder / "x/";
    ASSERT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), 0);
    // "a" appears beside "a/b.txt" because folders are listed as well.
    EXPECT_EQ(entriesBelow(target), (std::vector<std::string>{"a", "a/b.txt", "empty", "plain", "run", "setuid"}));
    EXPECT_EQ(modeOf(target + "run"), 0755u);
    EXPECT_EQ(modeOf(target + "setuid"), 0755u); // never set-user-id
    EXPECT_FALSE(isExecutableFile(target + "plain"));
    EXPECT_EQ(readFile(target + "empty"), "");
}

// The first flag of unzipFile allows missing folders to be made, the second allows an existing
// target to be replaced.
TEST(ZipArchive, OverwriteFalseSkipsExistingTargets)
{
    ArchiveFolder folder;
    MemoryArchive archive(readFile(folder.make("tree")));
    const std::string target = folder / "x/";
    std::filesystem::create_directories(target);
    writeFile(target + "plain", "mine");

    ASSERT_TRUE(hx::deflate::contains(archive.handle(), "plain"));
    // Skipping counts as success, so the content has to be checked to tell it from writing. The
    // entry stays current, and the next call extracts it without another contains().
    EXPECT_EQ(hx::deflate::unzipFile(target, archive.handle(), true, false), 0);
    EXPECT_EQ(readFile(target + "plain"), "mine");
    EXPECT_EQ(hx::deflate::unzipFile(target, archive.handle(), true, true), 0);
    EXPECT_EQ(readFile(target + "plain"), "plain");

    // Without createFolders a file below a missing folder cannot be written.
    ASSERT_TRUE(hx::deflate::contains(archive.handle(), "a/b.txt"));
    EXPECT_EQ(hx::deflate::unzipFile(target, archive.handle(), false, true), int(hx::hx_CouldNotWriteFile));
}

// The archive holds "first", "../bad" and "third", in this order.
TEST(ZipArchive, UnzipStopsAtTheFirstFailingEntry)
{
    ArchiveFolder folder;
    MemoryArchive archive(readFile(folder.make("good-bad-good")));
    const std::string target = folder / "x/";
    EXPECT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), int(hx::hx_WrongFormat));
    // What was written before the failure stays, and "third" is never reached. From "x/", the name
    // "../bad" would have landed directly in the test folder, which the next line looks at.
    EXPECT_EQ(entriesBelow(target), std::vector<std::string>{"first"});
    EXPECT_FALSE(existsNoFollow(folder / "bad"));
}

// Each name is packed into an archive of its own, so one refusal cannot hide the outcome for
// another name.
TEST(ZipArchive, HostileEntriesWriteNothing)
{
    ArchiveFolder folder;
    // Names that climb out with either kind of slash, absolute names, drive letters, names ending
    // in "..", and names longer than the 255 bytes a single file name may have.
    const std::string names[] = {"../x", "/x", "\\x", "C:\\x", "c:x", "a/../../x", "a\\..\\..\\x", "..", "a/..",
                                 std::string(256, 'n'), std::string(300, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        MemoryArchive archive(readFile(folder.make("named", name)));
        // The target lies one level below "out", so a name that climbs one step, such as "../x" or
        // "a/../../x", would leave its file in "out", where the count below would notice it.
        const std::string target = folder / "out/in/";
        std::filesystem::create_directories(target);
        EXPECT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), int(hx::hx_WrongFormat));
        EXPECT_TRUE(entriesBelow(folder / "out").size() == 1); // only "in", empty
        // Cleared on every round, so that a stray file is reported for the name that caused it.
        std::filesystem::remove_all(folder / "out");
    }
    // The longest name that fits is an ordinary name.
    MemoryArchive longest(readFile(folder.make("named", std::string(255, 'n'))));
    EXPECT_EQ(hx::deflate::unzip(folder / "out/", longest.handle(), true, true), 0);
    EXPECT_EQ(readFile(folder / ("out/" + std::string(255, 'n'))), "payload");

    // An entry whose mode marks it as a symbolic link, with the link's destination as its content.
    MemoryArchive link(readFile(folder.make("link")));
    EXPECT_EQ(hx::deflate::unzip(folder / "links/", link.handle(), true, true), int(hx::hx_WrongFormat));
    // Looks at the name itself without following it, so a link would be found whatever it points
    // to.
    EXPECT_FALSE(existsNoFollow(folder / "links/link"));
}

// The entry names here are ordinary; it is the links already present in the target folder that
// would carry a write elsewhere.
TEST(ZipArchive, LinksInTheFolderDoNotLeadOutside)
{
    ArchiveFolder folder;
    const std::string target = folder / "x/";
    const std::string outside = folder / "outside";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(outside);
    writeFile(outside + "/f", "outside");

    // A folder link that leaves the folder, and a file link at the target name.
    std::filesystem::create_directory_symlink(outside, target + "away");
    std::filesystem::create_symlink(outside + "/f", target + "f");
    // Nothing exists at the far end of this link, so a plain existence check would call the name
    // free, and opening it for writing would create "outside/new".
    std::filesystem::create_symlink(outside + "/new", target + "dangling");
    // In turn: replacing a file through a folder link, making a new folder behind it, writing
    // through a link to an existing file, and creating a file through a dangling link.
    for (const char* name : {"away/f", "away/sub/g", "f", "dangling"}) {
        SCOPED_TRACE(name);
        MemoryArchive archive(readFile(folder.make("named", name)));
        EXPECT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), int(hx::hx_WrongFormat));
    }
    // Neither "sub" nor "new" has appeared, and the next line shows that the existing file kept
    // its content.
    EXPECT_EQ(entriesBelow(outside), std::vector<std::string>{"f"});
    EXPECT_EQ(readFile(outside + "/f"), "outside");

    // A link that stays inside the folder is followed.
    std::filesystem::create_directories(target + "real");
    // What counts for a folder link is where it leads: the entry "inside/g" ends up as "real/g".
    std::filesystem::create_directory_symlink(target + "real", target + "inside");
    MemoryArchive archive(readFile(folder.make("named", "inside/g")));
    EXPECT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), 0);
    EXPECT_EQ(readFile(target + "real/g"), "payload");
}

TEST(ZipArchive, DeclaredSizeAndChecksumMustMatchTheData)
{
    ArchiveFolder folder;
    // The data is 256 * 40 = 10240 bytes. The headers are patched to claim 1000 or 10241, so the
    // data runs over the claim or ends one byte short of it. In the "crc" case the sizes agree,
    // and minizip's own checksum error is handed on unchanged.
    const struct {
        const char* kind;
        int result;
    } cases[] = {
        {"declared-smaller", int(hx::dl_CompressionError)},
        {"declared-larger", int(hx::dl_CompressionError)},
        {"stored-declared-larger", int(hx::dl_CompressionError)},
        {"crc", UNZ_CRCERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        MemoryArchive archive(readFile(folder.make(c.kind)));
        ASSERT_EQ(unzGoToFirstFile(archive.handle()), UNZ_OK);
        // Still holding just "kept" after the failure shows that no part of a refused entry is
        // added to the caller's list.
        hx::mem::MemoryAtomList out("kept", 4);
        EXPECT_EQ(hx::deflate::unzipFile(out, archive.handle()), c.result);
        EXPECT_EQ(bytesOf(out), "kept");
        // The failed entry was closed.
        EXPECT_EQ(unzCloseCurrentFile(archive.handle()), UNZ_PARAMERROR);

        // A folder for each kind, so a file left by one case cannot be taken for the result of
        // another.
        const std::string target = folder / (std::string(c.kind) + "/");
        EXPECT_EQ(hx::deflate::unzip(target, archive.handle(), true, true), c.result);
        // minizip answers UNZ_PARAMERROR when no entry is open, so this checks that the extraction
        // to disk closed its entry as well.
        EXPECT_EQ(unzCloseCurrentFile(archive.handle()), UNZ_PARAMERROR);
        // A half-written entry would pass for a whole one later.
        EXPECT_FALSE(existsNoFollow(target + "data"));
    }
}

// Runs the same entry through the reader, into memory and into a file; none of the three may
// deliver more than its bound before refusing.
TEST(ZipArchive, AnEntryInflatingToGigabytesStopsAtItsBound)
{
    ArchiveFolder folder;
    const std::string bomb = folder.make("bomb"); // 1 GiB of zeros in a few MiB
    // The first archive states its 1 GiB truthfully and is to be refused all the same; the
    // ".lying" copy claims 4096 bytes for the same data.
    for (const std::string& path : {bomb, bomb + ".lying"}) {
        SCOPED_TRACE(path);
        MemoryArchive archive(readFile(path));
        ASSERT_TRUE(hx::deflate::contains(archive.handle(), "bomb"));
        unz_file_info info{};
        ASSERT_EQ(unzGetCurrentFileInfo(archive.handle(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);

        // Nothing beyond the declared size reaches a target, not even on the way to the refusal.
        uint64_t delivered = 0;
        EXPECT_EQ(hx::deflate::ZipEntryReader::read(archive.handle(), info,
                                                    [&](const unsigned char*, uint32_t n) {
                                                        // Only counts the bytes. It returns 0 every time, so
                                                        // the error comes from the reader and not from this
                                                        // target.
                                                        delivered += n;
                                                        return 0;
                                                    }),
                  int(hx::dl_CompressionError));
        EXPECT_LE(delivered, info.uncompressed_size);

        hx::mem::MemoryAtomList out;
        // Works on the same entry once more without selecting it again, so the refused read must
        // have left it current and closed.
        EXPECT_EQ(hx::deflate::unzipFile(out, archive.handle()), int(hx::dl_CompressionError));
        EXPECT_EQ(out.length(), 0u);
        const std::string target = folder / "x/";
        EXPECT_EQ(hx::deflate::unzipFile(target, archive.handle(), true, true), int(hx::dl_CompressionError));
        // This call may leave no file or a partial one; both pass, as long as the size keeps to
        // the bound. A missing file counts as 0 because file_size would throw.
        const uint64_t written = existsNoFollow(target + "bomb") ? std::filesystem::file_size(target + "bomb") : 0;
        // The smaller limit applies: at most 4096 bytes for the ".lying" copy, and no more than
        // kMaxEntrySize however much an entry claims.
        EXPECT_LE(written, std::min<uint64_t>(info.uncompressed_size, hx::deflate::ZipEntryReader::kMaxEntrySize));
    }
}

TEST(ZipFile, WritesArchivesThatUnzipAndPythonAccept)
{
    ArchiveFolder folder;
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary += char('a' + i % 26);
    writeFile(folder / "one.txt", "first file");
    writeFile(folder / "two.txt", binary);
    // Local times; the entries carry them as written.
    ASSERT_TRUE(runs("touch -d '2021-06-15 10:20:30' " + quoted(folder / "one.txt")));
    // Both times have even seconds because a zip entry's time counts in steps of two seconds; an
    // odd second would not come back as written.
    ASSERT_TRUE(runs("touch -d '1999-12-31 23:59:58' " + quoted(folder / "two.txt")));

    const std::string archivePath = folder / "made.zip";
    void* archive = zipOpen(archivePath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    // The prefix is put before the bare file name, not before its whole path: the entry becomes
    // "pre/one.txt".
    EXPECT_EQ(hx::deflate::zipFile(archive, "pre/", folder / "one.txt"), ZIP_OK);
    EXPECT_EQ(hx::deflate::zipFile(archive, "pre/", folder / "missing.txt"), int(hx::hx_FileDoesNotExists));
    // A folder gets the same answer as a missing file. Neither refusal spoils the open archive:
    // the next file is still added, and the listing below has just the two good entries.
    EXPECT_EQ(hx::deflate::zipFile(archive, "pre/", folder.path()), int(hx::hx_FileDoesNotExists));
    EXPECT_EQ(hx::deflate::zipFile(archive, "", folder / "two.txt"), ZIP_OK);
    // Closing writes the central directory and the comment, so the archive can be read only from
    // here on.
    ASSERT_EQ(zipClose(archive, "the comment"), ZIP_OK);

    EXPECT_TRUE(runs("unzip -tq " + quoted(archivePath)));
    // The script joins the date numbers without padding them, hence "2021-6-15" instead of
    // "2021-06-15".
    EXPECT_EQ(folder.listing(archivePath), "pre/one.txt|10|2021-6-15-10-20-30|first file\n"
                                           "two.txt|70000|1999-12-31-23-59-58|" +
                                               binary + "\ncomment|the comment\n");
}

TEST(ZipFile, WritesAnArchiveIntoMemory)
{
    ArchiveFolder folder;
    writeFile(folder / "one.txt", "in memory");
    // An empty list is a valid start for writing, whereas constructing from an empty string
    // throws.
    MemUnZip memory{hx::mem::MemoryAtomList()};
    // minizip writes through the callbacks of this object, and the name is only a label. It goes
    // back to fill in the checksum and sizes of a local header once the entry is done, so this
    // covers seeking back and overwriting as well as appending.
    void* archive = zipOpen2("toMemory", APPEND_STATUS_CREATE, nullptr, &memory);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::zipFile(archive, "", folder / "one.txt"), ZIP_OK);
    ASSERT_EQ(zipClose(archive, nullptr), ZIP_OK);

    // Taken only after zipClose, since the end of the archive is written there.
    const std::string bytes(memory.bytes().begin(), memory.bytes().end());
    EXPECT_TRUE(hx::deflate::isZipContainer(bytes));
    writeFile(folder / "memory.zip", bytes);
    EXPECT_TRUE(runs("unzip -tq " + quoted(folder / "memory.zip")));
    // Reads the bytes back through the same kind of memory object, after unzip has accepted them
    // from disk.
    MemoryArchive reread(bytes);
    ASSERT_TRUE(hx::deflate::contains(reread.handle(), "one.txt"));
    EXPECT_EQ(entryText(reread.handle()), "in memory");
}

} // namespace

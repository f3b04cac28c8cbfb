// Session recordings as whole files: every movie written here is read back by programs that
// share nothing with the writer (Debian's swfparser, `file`, and a Python reader written from
// the SWF, AMF3 and ABC format descriptions, tests/support/swf_recording_check.py).

#include "recording/flash/SWF_Movie.h"
#include "recording/flash/SetupCommand.h"

#include "SerializationLifetime.h"
#include "command_line/CommandLine.h"
#include "presentation/SerialScatterGather.h"
#include "support/CommandOutput.h"
#include "support/ConsoleLog.h"
#include "support/FilesUpTo.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QJsonArray>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that do not compress.
Bytes noiseBytes(size_t n, std::mt19937_64& random)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, n - i));
    }
    return bytes;
}

// The block's size moves every offset behind it; the layout's figures are for 5940 bytes.
const int64_t kSetupShift = static_cast<int64_t>(flash::mEncodeSetupCommandLength) - 5940;

QJsonObject swfCheck(const std::string& command, const std::string& path)
{
    return test_support::commandJson(std::string("python3 ") + MELKO_SWF_CHECK + " " + command + " '" + path + "'");
}

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes slice(const Bytes& bytes, uint64_t from, uint64_t n)
{
    from = std::min<uint64_t>(from, bytes.size());
    n = std::min<uint64_t>(n, bytes.size() - from);
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(n));
}

SmartPtr<sl::SerialScatterGather> message(const std::string& text, const Bytes& appendix = {})
{
    SmartPtr<sl::SerialScatterGather> m(new sl::SerialScatterGather);
    m->textPart().push_back(text.data(), static_cast<uint32_t>(text.size()));
    if (!appendix.empty())
        m->binaryPart().push_back(appendix.data(), static_cast<uint32_t>(appendix.size()));
    return m;
}

QStringList tagNames(const QJsonObject& check)
{
    QStringList names;
    for (const QJsonValue& v : check["tags"].toArray())
        names << v.toString();
    return names;
}

// The checks every recording passes: the readers walk it to End, the length field is the
// file's size, `file` knows it.
void expectReadable(const QJsonObject& check, const std::string& path)
{
    ASSERT_FALSE(check.contains("error")) << check["error"].toString().toStdString();
    ASSERT_TRUE(check.contains("header")) << "the reader gave no answer for " << path;
    const QJsonObject header = check["header"].toObject();
    EXPECT_EQ(header["signature"].toString(), "FWS");
    EXPECT_EQ(header["version"].toInt(), 10);
    EXPECT_EQ(header["length_field"].toDouble(), header["file_size"].toDouble());
    EXPECT_EQ(header["tail"].toInt(), 0) << "nothing behind End";
    EXPECT_EQ(header["rate"].toInt(), 20);
    EXPECT_EQ(header["frames"].toInt(), 1);
    // swfparser walks the chain up to End and names the tags before it.
    QStringList parsed;
    for (const QJsonValue& v : check["swfparser"].toArray())
        parsed << v.toString();
    QStringList own = tagNames(check);
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(own.takeLast(), "End");
    EXPECT_EQ(parsed, own);
    for (const char* tag : {"FileAttributes", "SetBackgroundColor", "Metadata", "DoABC", "DefineBinaryData",
                            "SymbolClass", "ShowFrame"})
        EXPECT_TRUE(parsed.contains(tag)) << tag << " missing from swfparser's list";
    EXPECT_TRUE(check["file"].toString().contains("Macromedia Flash data, version 10"))
        << check["file"].toString().toStdString();
    EXPECT_TRUE(check["metadata_zero"].toBool());
    EXPECT_EQ(check["metadata_text"].toString().toUtf8().size(), 1024);
    EXPECT_EQ(check["metadata_offset"].toInt(), 38);
}

class SwfMovieFile : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }

    std::string player(size_t size)
    {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + 1);
        std::ofstream(mFolder / "recording_player.swf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        return mFolder / "recording_player.swf";
    }

    test_support::TempFolder mFolder;
};

TEST_F(SwfMovieFile, AMovieStartedAndStoppedAtOnceHasTheFixedLayout)
{
    const uint64_t P = 3000;
    struct Case {
        bool withPlayer;
        int binaryTags;
        std::vector<std::pair<int, QString>> links;
    };
    const Case cases[] = {
        {true, 3,
         {{0, "dodov_uzoder_uvedovur"}, {1, "dodov_uzoder_uvedovur_RawBytes2"}, {2, "dodov_uzoder_uvedovur_RawBytes3"},
          {3, "dodov_uzoder_uvedovur_RawBytes1"}}},
        {false, 2,
         {{0, "dodov_uzoder_uvedovur"},
          {1, "dodov_uzoder_uvedovur_RawBytes3"},
          {2, "dodov_uzoder_uvedovur_RawBytes1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withPlayer ? "with player" : "without player");
        const std::string path = mFolder / (c.withPlayer ? "with.swf" : "without.swf");
        // The player tag (12 + P) and its link (34 bytes of SymbolClass) come and go together.
        const uint64_t p = c.withPlayer ? P + 12 : 0;
        const uint64_t links = c.withPlayer ? 34 : 0;
        const std::string playerPath = c.withPlayer ? player(P) : mFolder / "absent.swf";
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
        ASSERT_EQ(movie->start(path, playerPath, "DefaultDesktop"), hx::NoError);
        EXPECT_EQ(movie->start(path, playerPath, "DefaultDesktop"), hx::sl_WrongState);
        ASSERT_EQ(movie->stop(), hx::NoError);

        const Bytes bytes = fileBytes(path);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), static_cast<int64_t>(107161 + p + links) + kSetupShift);
        const uint64_t metaStart = 7015 + p + kSetupShift;
        const uint64_t dataStart = 107047 + p + kSetupShift;
        EXPECT_EQ(movie->getMetaDataLocation(), std::make_pair(uint32_t(metaStart), uint32_t(11)));
        EXPECT_EQ(movie->getStreamDataLocation(), std::make_pair(uint32_t(dataStart), uint32_t(10)));
        const Bytes emptyChunk = {0x0C, 0x11, 0x68, 0x43, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        Bytes metaHead = emptyChunk;
        metaHead.push_back(0x01);
        EXPECT_EQ(slice(bytes, metaStart, 11), metaHead);
        EXPECT_EQ(slice(bytes, dataStart, 10), emptyChunk);
        EXPECT_EQ(slice(bytes, metaStart - 12, 6), Bytes({0xFF, 0x15, 0xBA, 0x86, 0x01, 0x00})) << "length 100026";

        const QJsonObject check = swfCheck("movie", path);
        expectReadable(check, path);
        EXPECT_EQ(tagNames(check).count("DefineBinaryData"), c.binaryTags);
        const QJsonArray symbols = check["symbols"].toArray();
        ASSERT_EQ(symbols.size(), static_cast<int>(c.links.size()));
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(symbols[int(i)].toArray()[0].toInt(), c.links[i].first);
            EXPECT_EQ(symbols[int(i)].toArray()[1].toString(), c.links[i].second);
        }
        const QJsonObject meta = check["metadata"].toObject();
        EXPECT_EQ(meta["StreamData"].toObject()["size"].toString(), "10");
        EXPECT_EQ(meta["StreamData"].toObject()["offset"].toString(), QString::number(dataStart));
        EXPECT_EQ(meta["MetaData"].toObject()["size"].toString(), "11");
        EXPECT_EQ(meta["MetaData"].toObject()["rootObj"].toString(), "DefaultDesktop");
        EXPECT_EQ(meta["PlayerLocation"].toObject()["path"].toString(),
                  c.withPlayer ? "recording_player.swf" : "absent.swf");
        EXPECT_EQ(meta["RecorderVersion"].toObject()["info"].toString(), "macOsX");
        EXPECT_TRUE(meta["Date"].toObject()["startDate"].toString().endsWith("\n"));
        EXPECT_GE(meta["Date"].toObject()["durationMs"].toString().toLongLong(), 0);
        EXPECT_TRUE(check["meta_end_marker"].toBool());
        EXPECT_EQ(check["meta_chunks"].toArray().size(), 1);
        EXPECT_EQ(check["data_chunks"].toArray().size(), 1);
        if (c.withPlayer) {
            const QJsonObject playerTag = check["binaries"].toObject()["1"].toObject();
            EXPECT_EQ(playerTag["length"].toInt(), static_cast<int>(P));
            Bytes expected = fileBytes(playerPath);
            EXPECT_EQ(slice(bytes, uint64_t(playerTag["offset"].toInt()), P), expected);
        }
    }
}

// The player is taken from the working folder, which may be one that others write to (/tmp): a
// pipe put at its name holds no start, waiting for a writer, and another user's link there is not
// followed (the person's file it points to would be copied into a recording others may read), so
// neither is embedded. The person's own link is followed, as he may keep the player elsewhere.
TEST_F(SwfMovieFile, APipeOrAnotherUsersLinkAtThePlayersNameIsNotEmbeddedButTheirOwnLinkIs)
{
    const std::string kept = player(64);
    const auto linkOwnedBy = [&kept](uid_t owner) {
        return [&kept, owner](const std::string& at) {
            return symlink(kept.c_str(), at.c_str()) == 0 ? lchown(at.c_str(), owner, gid_t(-1)) : -1;
        };
    };
    struct Case {
        const char* title;
        std::function<int(const std::string&)> put;
        int binaryTags;
    };
    std::vector<Case> cases = {{"a pipe", [](const std::string& at) { return mkfifo(at.c_str(), 0600); }, 2},
                               {"the person's own link", linkOwnedBy(::geteuid()), 3}};
    // Only root can give a link to another user; the tests run as root.
    if (::geteuid() == 0)
        cases.push_back({"another user's link", linkOwnedBy(65534), 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string at = mFolder / "planted_player.swf";
        ::unlink(at.c_str());
        ASSERT_EQ(c.put(at), 0);
        const std::string path = mFolder / "planted.swf";
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
        std::future<hx::ErrorID> started =
            std::async(std::launch::async, [&] { return movie->start(path, at, "DefaultDesktop"); });
        const bool waited = started.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
        // A writer that closes at once lets a held open go on.
        const int writer = waited ? ::open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (writer >= 0)
            ::close(writer);
        EXPECT_FALSE(waited) << "the start waits on the pipe";
        ASSERT_EQ(started.get(), hx::NoError);
        ASSERT_EQ(movie->stop(), hx::NoError);
        const QJsonObject check = swfCheck("movie", path);
        expectReadable(check, path);
        EXPECT_EQ(tagNames(check).count("DefineBinaryData"), c.binaryTags);
    }
}

TEST_F(SwfMovieFile, RecordsReadBackWithTheirDatesTextsAndAppendicesAndCachesMirrorTheAreas)
{
    const std::string path = mFolder / "records.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    movie->setCaching(true);
    ASSERT_EQ(movie->start(path, "", "root"), hx::NoError);
    const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(movie->addMetaContent(*message("<meta/>"), 7), hx::NoError);
    EXPECT_EQ(movie->addStreamContent(*message("<plain/>"), 1500), hx::NoError);
    EXPECT_EQ(movie->addStreamContent(*message("<image/>", image), 1600), hx::NoError);
    movie->fullSync(false);
    EXPECT_EQ(movie->addStreamContent(*message("<after-key-frame/>"), -1), hx::NoError);

    // Output beyond 512 KiB is written as a chunk at once.
    std::mt19937_64 random(5);
    const Bytes noise = noiseBytes(600 * 1024, random);
    const uint32_t before = movie->getStreamDataLocation().second;
    EXPECT_EQ(movie->addStreamContent(*message("<noise/>", noise), 1700), hx::NoError);
    EXPECT_GT(movie->getStreamDataLocation().second, before + 600 * 1024);
    ASSERT_EQ(movie->stop(), hx::NoError);

    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    const QJsonArray meta = check["meta_records"].toArray();
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta[0].toObject()["xml"].toString(), "<meta/>");
    EXPECT_EQ(meta[0].toObject()["ms"].toDouble(), 7);
    const QJsonArray data = check["data_records"].toArray();
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[0].toObject()["xml"].toString(), "<plain/>");
    EXPECT_EQ(data[0].toObject()["ms"].toDouble(), 1500);
    EXPECT_FALSE(data[0].toObject().contains("bin_len")) << "no appendix, no byte array";
    EXPECT_EQ(data[1].toObject()["bin_len"].toInt(), 8);
    EXPECT_EQ(data[1].toObject()["bin_crc"].toDouble(), double(crc32(0, image.data(), 8)));
    EXPECT_GE(data[2].toObject()["ms"].toDouble(), 0);
    EXPECT_EQ(data[3].toObject()["bin_crc"].toDouble(), double(crc32(0, noise.data(), uInt(noise.size()))));
    EXPECT_GE(check["data_chunks"].toArray().size(), 3);

    // The appendix lies stored, unchanged, in the file.
    const Bytes bytes = fileBytes(path);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), noise.begin(), noise.begin() + 4096), bytes.end());

    // The caches mirror the areas; the meta one is padded to the capacity.
    const auto metaArea = movie->getMetaDataLocation();
    const auto dataArea = movie->getStreamDataLocation();
    Bytes cachedMeta(movie->cachedMeta().length()), cachedStream(movie->cachedStream().length());
    movie->cachedMeta().copy(cachedMeta.data());
    movie->cachedStream().copy(cachedStream.data());
    EXPECT_EQ(cachedMeta.size(), 100000u);
    EXPECT_EQ(slice(cachedMeta, 0, metaArea.second), slice(bytes, metaArea.first, metaArea.second));
    EXPECT_EQ(cachedStream, slice(bytes, dataArea.first, dataArea.second));
    uint64_t chunks = 0;
    for (const QJsonValue& chunk : check["meta_chunks"].toArray())
        chunks += uint64_t(chunk.toObject()["length"].toInt());
    EXPECT_EQ(metaArea.second, chunks + 1) << "the end marker counts";
}

TEST_F(SwfMovieFile, ALongRecordingThroughTheWriterThreadReadsBackRecordByRecord)
{
    const std::string path = mFolder / "long.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(path, player(2000), "DefaultDesktop"), hx::NoError);
    std::mt19937_64 random(80);
    std::vector<uint32_t> crcs;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        std::string text = "<update n=\"" + std::to_string(i) + "\">";
        while (text.size() < 4096 - 9)
            text += char('a' + random() % 26);
        text += "</update>";
        const Bytes appendix = noiseBytes(64 * 1024, random);
        ASSERT_EQ(movie->addStreamContent(*message(text, appendix), i * 10), hx::NoError);
        crcs.push_back(crc32(0, appendix.data(), uInt(appendix.size())));
        texts.push_back(text);
        if (i % 250 == 0) {
            ASSERT_EQ(movie->addMetaContent(*message("<keyframe at=\"" + std::to_string(i) + "\"/>"), i * 10),
                      hx::NoError);
            movie->fullSync(false);
        }
    }
    ASSERT_EQ(movie->stop(), hx::NoError);

    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    const QJsonArray data = check["data_records"].toArray();
    ASSERT_EQ(data.size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        const QJsonObject record = data[i].toObject();
        ASSERT_EQ(record["xml"].toString().toStdString(), texts[size_t(i)]) << i;
        ASSERT_EQ(record["ms"].toDouble(), i * 10) << i;
        ASSERT_EQ(record["bin_len"].toInt(), 64 * 1024) << i;
        ASSERT_EQ(record["bin_crc"].toDouble(), double(crcs[size_t(i)])) << i;
    }
    EXPECT_EQ(check["meta_records"].toArray().size(), 4);
}

TEST_F(SwfMovieFile, FileErrorsReachTheCallerOfStop)
{
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(mFolder / "full.swf", "", "root"), hx::NoError);
    {
        // Written on a disk that is full past the first bytes.
        const test_support::FilesUpTo disk(1000);
        movie->addStreamContent(*message("<x/>", Bytes(300000, 1)), 1);
        EXPECT_EQ(movie->stop(), hx::hx_CouldNotWriteFile);
    }

    SmartPtr<service::SWF_Movie> nowhere(new service::SWF_Movie);
    EXPECT_EQ(nowhere->start(mFolder / "no/such/folder/x.swf", "", "root"), hx::hx_CouldNotCreateFile);
    EXPECT_FALSE(nowhere->isRunning());
}

// Every place noted at a key frame or pause is where one of the data area's chunks begins.
void expectChunksAt(const QJsonObject& check, const std::vector<uint64_t>& keyFrames)
{
    std::set<uint64_t> starts;
    uint64_t end = 0;
    for (const QJsonValue& chunk : check["data_chunks"].toArray()) {
        starts.insert(end);
        end += uint64_t(chunk.toObject()["length"].toInt());
    }
    for (const uint64_t at : keyFrames)
        ASSERT_EQ(starts.count(at), 1u) << "a key frame at " << at << " of " << end << " bytes starts no chunk";
}

// A recording on a small disk of its own, with the records it took.
struct DiskRecording {
    service::SWF_Movie& movie;
    std::string folder;
    std::mt19937_64 random{32};
    int taken = 0;
    std::vector<uint64_t> keyFrames{};

    bool add(size_t appendix)
    {
        const bool added =
            movie.addStreamContent(*message("<frame/>", noiseBytes(appendix, random)), taken) == hx::NoError;
        taken += added;
        return added;
    }

    // A key frame or pause: the recording server notes the data's length after the sync as the
    // place a player starts from.
    void keyFrame()
    {
        movie.fullSync(false);
        keyFrames.push_back(movie.getStreamDataLocation().second);
    }

    // Another writer on the disk takes all but about `room` bytes of what the recording may
    // still grow by, once the writer thread has written what it was given.
    void leaveRoom(uint64_t room)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (movie.fileBacklog() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(movie.fileBacklog(), 0) << "the writer thread did not finish";
        struct statvfs disk {};
        struct stat file {};
        ASSERT_EQ(::statvfs(folder.c_str(), &disk), 0);
        ASSERT_EQ(::stat((folder + "/full.swf").c_str(), &file), 0);
        const uint64_t unwritten = movie.currentLen() - uint64_t(file.st_size);
        const uint64_t keep = (room + unwritten + disk.f_frsize - 1) / disk.f_frsize;
        ASSERT_GE(disk.f_bavail, keep);
        const Bytes filler((disk.f_bavail - keep) * disk.f_frsize, 5);
        std::ofstream(folder + "/filler", std::ios::binary)
            .write(reinterpret_cast<const char*>(filler.data()), std::streamsize(filler.size()));
    }
};

// Records until the disk refuses one, with a key frame after each or none until then, then
// small ones with a key frame each: none is taken. A session goes on for hours after its disk
// filled: its key frames add nothing either.
void fillTheDisk(DiskRecording& r, bool keyFrames)
{
    bool added = true;
    for (int i = 0; i < 100 && added; ++i) {
        added = r.add(30000);
        if (keyFrames)
            r.keyFrame();
    }
    EXPECT_FALSE(added);
    EXPECT_GT(r.taken, 5);
    const int before = r.taken;
    for (int i = 0; i < 1000; ++i) {
        r.add(10);
        r.keyFrame();
    }
    EXPECT_EQ(r.taken, before) << "nothing is taken after the first refusal";
    for (int i = 0; i < 10000; ++i)
        r.keyFrame();
}

// One record, then key frames on a disk left with less room than their empty chunks take.
void keyFramesUntilTheDiskHasNoRoom(DiskRecording& r)
{
    EXPECT_TRUE(r.add(30000));
    r.keyFrame();
    r.leaveRoom(1500);
    for (int i = 0; i < 1000; ++i)
        r.keyFrame();
}

// A recording that fills its disk would end inside a record, without the tail a player needs,
// and take what it recorded before with it: from the first record the disk has no room for
// on, the movie takes no more records and its key frames add no chunks, so that it stops
// whole, with every record taken before, also those still waiting in a chunk at the refusal,
// and its stop still reports the failed write. Small records taken after the refusal would
// leave a hole that later screen updates build over.
// The disk is asked about the file by the name it was made with, also when the name given
// passes through a folder that is not there. Key frames and pauses without records ask the
// disk too, as their chunks would eat the tail's room, but one the disk has no room for is
// only left out: it holds no record, and the stop reports no failed write for it. Every
// record asks the disk, as another writer may fill it between two of them. The place noted
// at each key frame, for a player to start from, is where a chunk begins, also after the last
// record was taken.
TEST_F(SwfMovieFile, ARecordingThatFillsItsDiskTakesNothingAfterItsFirstRefusalAndStaysPlayable)
{
    const struct {
        const char* disk;
        const char* size;
        const char* name;
        std::function<void(DiskRecording&)> record;
        hx::ErrorID stopped;
        uint64_t limit = service::SWF_Movie::cSwfMaxFileLength;
    } cases[] = {
        {"plain", "512k", "full.swf", [](DiskRecording& r) { fillTheDisk(r, true); }, hx::hx_CouldNotWriteFile},
        {"detour", "512k", "no-such-folder/../full.swf", [](DiskRecording& r) { fillTheDisk(r, true); },
         hx::hx_CouldNotWriteFile},
        {"one chunk", "512k", "full.swf", [](DiskRecording& r) { fillTheDisk(r, false); },
         hx::hx_CouldNotWriteFile},
        // The disk has no room for the empty chunks of the last key frames, but every record
        // is in the file.
        {"key frames", "512k", "full.swf",
         [](DiskRecording& r) {
             for (int i = 0; i < 4; ++i) {
                 EXPECT_TRUE(r.add(30000));
                 r.keyFrame();
             }
             r.leaveRoom(1500);
             EXPECT_TRUE(r.add(10));
             for (int i = 0; i < 1000; ++i)
                 r.keyFrame();
         },
         hx::NoError},
        {"record after key frames", "512k", "full.swf",
         [](DiskRecording& r) {
             keyFramesUntilTheDiskHasNoRoom(r);
             EXPECT_FALSE(r.add(10));
             r.keyFrame();
         },
         hx::hx_CouldNotWriteFile},
        // A disk full for a moment, as with a download's temporary file, loses nothing: the
        // record after the room came back is taken.
        {"room again", "512k", "full.swf",
         [](DiskRecording& r) {
             keyFramesUntilTheDiskHasNoRoom(r);
             ::unlink((r.folder + "/filler").c_str());
             EXPECT_TRUE(r.add(10));
             r.keyFrame();
         },
         hx::NoError},
        // A record refused later for the length limit leaves the disk the cause: what the disk
        // refused is lost all the same.
        {"longer than the limit after", "512k", "full.swf",
         [](DiskRecording& r) {
             fillTheDisk(r, true);
             EXPECT_FALSE(r.add(600000));
         },
         hx::hx_CouldNotWriteFile, 1000000},
        {"another writer", "64m", "full.swf",
         [](DiskRecording& r) {
             EXPECT_TRUE(r.add(30000));
             r.keyFrame();
             r.leaveRoom(100 * 1024);
             for (int i = 0; i < 11; ++i)
                 r.add(30000);
         },
         hx::hx_CouldNotWriteFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        const std::string folder = mFolder / c.disk;
        const test_support::SmallDisk disk(folder, c.size);
        if (!disk.mounted())
            GTEST_SKIP() << "this process may not mount a file system";
        const std::string path = folder + "/" + c.name;
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie(c.limit));
        ASSERT_EQ(movie->start(path, player(500), "root"), hx::NoError);
        DiskRecording recording{*movie, folder};
        c.record(recording);
        EXPECT_EQ(movie->stop(), c.stopped);
        const QJsonObject check = swfCheck("movie", folder + "/full.swf");
        expectReadable(check, path);
        EXPECT_EQ(check["data_records"].toArray().size(), recording.taken);
        expectChunksAt(check, recording.keyFrames);
    }
}

// A quota reached, a disk turned read-only or one that fails its writes refuses a write
// although the disk still shows room (here the file-size limit: EFBIG). The movie went on taking
// records into a file that had lost one, which later screen updates build over, and each of its
// writes from then on put a line in the log for as long as the session went on: from the first
// failed write on it takes no more records, and the log names the failure once.
TEST_F(SwfMovieFile, AWriteTheDiskRefusesDespiteItsRoomEndsTheRecordsAndIsLoggedOnce)
{
    test_support::ConsoleLog log;
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(mFolder / "refused.swf", "", "root"), hx::NoError);
    std::mt19937_64 random{7};
    int taken = 0;
    hx::ErrorID stopped = hx::NoError;
    {
        const test_support::FilesUpTo disk(300000);
        for (int i = 0; i < 200; ++i) {
            taken += movie->addStreamContent(*message("<frame/>", noiseBytes(30000, random)), i) == hx::NoError;
            movie->fullSync(false);
            while (movie->fileBacklog() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopped = movie->stop();
    }
    const std::string written = log.stop();
    EXPECT_EQ(stopped, hx::hx_CouldNotWriteFile);
    EXPECT_LT(taken, 12) << "records were taken after a write failed";
    std::size_t lines = 0;
    for (std::size_t at = written.find("Write error on file"); at != std::string::npos;
         at = written.find("Write error on file", at + 1))
        ++lines;
    EXPECT_LE(lines, 3u) << written.substr(0, 3000);
}

// The recording lies below the session-log base folder, whose name the company's settings may
// give a line break and a terminal control for every supporter: the lines about a write the
// disk refused named the movie as it was, and so wrote lines of their own into the log.
TEST_F(SwfMovieFile, TheLinesAboutARefusedWriteNameTheMovieOnOneLine)
{
    const std::string folder = mFolder / "base\nforged line \x1b[2J";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    test_support::ConsoleLog log;
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(folder + "/refused.swf", "", "root"), hx::NoError);
    std::mt19937_64 random{9};
    {
        const test_support::FilesUpTo disk(100000);
        for (int i = 0; i < 20; ++i) {
            movie->addStreamContent(*message("<frame/>", noiseBytes(30000, random)), i);
            movie->fullSync(false);
            while (movie->fileBacklog() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        movie->stop();
    }
    const std::string written = log.stop();
    EXPECT_NE(written.find("base\\nforged line \\x1b[2J/refused.swf"), std::string::npos) << written;
    EXPECT_EQ(written.find("\nforged line"), std::string::npos) << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
}

// A disk without room for a movie's fixed part (header, bootstrap, player and meta area, about
// 105 KB) took the start as a success: the recording went on as started while its file was cut
// inside the meta area, and each later recording on that disk left one such file more. The
// start now fails with hx_CouldNotWriteFile and leaves no file behind.
TEST_F(SwfMovieFile, AMovieItsDiskHasNoRoomForIsNotStartedAndLeavesNoFile)
{
    const std::string folder = mFolder / "tiny";
    const test_support::SmallDisk disk(folder, "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    const std::string path = folder + "/tiny.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    test_support::ConsoleLog log;
    const hx::ErrorID started = movie->start(path, player(500), "root");
    const std::string written = log.stop();
    EXPECT_EQ(started, hx::hx_CouldNotWriteFile);
    EXPECT_FALSE(movie->isRunning());
    struct stat left {};
    EXPECT_NE(::lstat(path.c_str(), &left), 0) << "a cut movie of " << left.st_size << " bytes was left";
    EXPECT_EQ(movie->addStreamContent(*message("<x/>"), 1), hx::sl_WrongState);
    EXPECT_EQ(movie->stop(), hx::sl_WrongState);
    EXPECT_NE(written.find(path + " not started: its disk has no room for it"), std::string::npos) << written;
}

// Some disks cannot tell their room, as some FUSE mounts report no blocks at all: such a disk
// sets no limit, and the recording takes its records as on any other.
TEST_F(SwfMovieFile, ADiskThatReportsNoBlocksSetsNoLimit)
{
    const std::string folder = mFolder / "unsized";
    // A memory file system without a size reports no blocks.
    const test_support::SmallDisk disk(folder, "0");
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    const std::string path = folder + "/unsized.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(path, player(500), "root"), hx::NoError);
    std::mt19937_64 random(33);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(movie->addStreamContent(*message("<frame/>", noiseBytes(30000, random)), i), hx::NoError) << i;
        movie->fullSync(false);
    }
    ASSERT_EQ(movie->stop(), hx::NoError);
    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    EXPECT_EQ(check["data_records"].toArray().size(), 10);
}

TEST_F(SwfMovieFile, AMovieDestroyedWhileRecordingLeavesAPlayableFile)
{
    const std::string path = mFolder / "teardown.swf";
    {
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
        ASSERT_EQ(movie->start(path, player(500), "root"), hx::NoError);
        movie->addStreamContent(*message("<before-teardown/>", Bytes(100, 9)), 42);
    }
    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    const QJsonArray data = check["data_records"].toArray();
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].toObject()["xml"].toString(), "<before-teardown/>");
}

TEST_F(SwfMovieFile, TheMetaAreaNeverOverflowsAndRefusedRecordsAreLeftOut)
{
    const std::string path = mFolder / "fullmeta.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(path, "", "root"), hx::NoError);
    std::mt19937 random(30);
    int accepted = 0;
    hx::ErrorID result = hx::NoError;
    for (int i = 0; i < 200 && result == hx::NoError; ++i) {
        std::string text(1500, ' ');
        for (char& ch : text)
            ch = char('!' + random() % 90);
        result = movie->addMetaContent(*message(text), i);
        if (result == hx::NoError)
            ++accepted;
        if (i % 10 == 0)
            movie->fullSync(false);
    }
    EXPECT_EQ(result, hx::hx_OutOfRessource);
    EXPECT_GT(accepted, 50);
    // Many key frames with nothing new: their empty chunks stop once the area is full.
    for (int i = 0; i < 500; ++i)
        movie->fullSync(false);
    EXPECT_EQ(movie->addMetaContent(*message(std::string(2000, 'x')), 1), hx::hx_OutOfRessource);
    ASSERT_EQ(movie->stop(), hx::NoError);
    EXPECT_LE(movie->getMetaDataLocation().second, service::SWF_Movie::cMetaAreaLen);

    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    EXPECT_EQ(check["meta_records"].toArray().size(), accepted);
    EXPECT_TRUE(check["meta_end_marker"].toBool());
}

// Many key frames with nothing new, as a long pause gives them, then the stop: their empty
// chunks stop before the limit, and the file holds the records taken with a chunk at every key
// frame.
void pauseThenStopWithin(service::SWF_Movie& movie, const std::string& path, uint64_t limit, int keyFrameCount,
                         int records)
{
    std::vector<uint64_t> keyFrames{};
    for (int i = 0; i < keyFrameCount; ++i) {
        movie.fullSync(false);
        keyFrames.push_back(movie.getStreamDataLocation().second);
    }
    ASSERT_EQ(movie.stop(), hx::NoError);
    EXPECT_LE(fileBytes(path).size(), limit);
    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    EXPECT_EQ(check["data_records"].toArray().size(), records);
    expectChunksAt(check, keyFrames);
}

TEST_F(SwfMovieFile, AMovieStopsGrowingBeforeItsLengthLimit)
{
    const std::string path = mFolder / "limit.swf";
    const uint64_t limit = 400000;
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie(limit));
    ASSERT_EQ(movie->start(path, "", "root"), hx::NoError);
    int accepted = 0;
    hx::ErrorID result = hx::NoError;
    std::mt19937_64 random(31);
    while (result == hx::NoError) {
        const Bytes appendix = noiseBytes(30000, random);
        result = movie->addStreamContent(*message("<frame/>", appendix), accepted);
        accepted += result == hx::NoError;
    }
    EXPECT_EQ(result, hx::hx_NotSupportedFormat);
    // Smaller records would still fit, but would leave a hole that later screen updates build over.
    int takenAfterRefusal = 0;
    for (const size_t appendix : {0, 100, 1000}) {
        const auto small = message("<small/>", noiseBytes(appendix, random));
        takenAfterRefusal += movie->addStreamContent(*small, 1) == hx::NoError;
    }
    EXPECT_EQ(takenAfterRefusal, 0);
    pauseThenStopWithin(*movie, path, limit, 1000, accepted);
}

// A long pause near the limit adds an empty chunk at every key frame while no record was
// refused yet: those chunks stop before the limit too.
TEST_F(SwfMovieFile, ALongPauseNearTheLengthLimitEndsWithinIt)
{
    const std::string path = mFolder / "pause.swf";
    const uint64_t limit = 200000;
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie(limit));
    ASSERT_EQ(movie->start(path, "", "root"), hx::NoError);
    std::mt19937_64 random(34);
    ASSERT_EQ(movie->addStreamContent(*message("<frame/>", noiseBytes(30000, random)), 0), hx::NoError);
    pauseThenStopWithin(*movie, path, limit, 20000, 1);
}

TEST_F(SwfMovieFile, AnOverlongRootNameLeavesTheTagsBehindTheMetadataTextAlone)
{
    const std::string path = mFolder / "longname.swf";
    SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
    ASSERT_EQ(movie->start(path, "", std::string(3000, 'r')), hx::NoError);
    movie->addStreamContent(*message("<x/>"), 1);
    ASSERT_EQ(movie->stop(), hx::NoError);
    const QJsonObject check = swfCheck("movie", path);
    expectReadable(check, path);
    const QJsonObject meta = check["metadata"].toObject();
    EXPECT_EQ(meta["MetaData"].toObject()["rootObj"].toString(), "") << "the outside name is left out";
    EXPECT_EQ(meta["StreamData"].toObject()["size"].toString().toUInt(), movie->getStreamDataLocation().second);
    EXPECT_EQ(check["data_records"].toArray().size(), 1);
}

TEST(SwfBootstrapBlock, TheBlockDefinesTheDocumentClassAndItsAssetClasses)
{
    sl::InitializeSerialization();
    test_support::TempFolder folder;
    const std::string path = folder / "bootstrap.swf";
    {
        SmartPtr<service::SWF_Movie> movie(new service::SWF_Movie);
        ASSERT_EQ(movie->start(path, "", "root"), hx::NoError);
        movie->stop();
    }
    sl::ReleaseSerialization();
    const QJsonObject abc = swfCheck("abc", path);
    ASSERT_FALSE(abc.contains("error")) << abc["error"].toString().toStdString();
    EXPECT_EQ(abc["minor"].toInt(), 16);
    EXPECT_EQ(abc["major"].toInt(), 46);
    EXPECT_EQ(abc["flags"].toInt(), 1);
    EXPECT_EQ(abc["name"].toString(), "frame1");
    EXPECT_EQ(abc["left"].toInt(), 0) << "the tables fill the block exactly";

    QMap<QString, QJsonObject> classes;
    for (const QJsonValue& c : abc["classes"].toArray())
        classes[c.toObject()["name"].toString()] = c.toObject();
    ASSERT_TRUE(classes.contains("dodov_uzoder_uvedovur"));
    EXPECT_EQ(classes["dodov_uzoder_uvedovur"]["super"].toString(), "flash.display:MovieClip");
    for (int n = 0; n < 4; ++n) {
        const QString name = QString("dodov_uzoder_uvedovur_RawBytes%1").arg(n);
        ASSERT_TRUE(classes.contains(name)) << name.toStdString();
        EXPECT_EQ(classes[name]["super"].toString(), "mx.core:ByteArrayAsset");
    }
    EXPECT_EQ(classes["mx.core:ByteArrayAsset"]["super"].toString(), "flash.utils:ByteArray");
    EXPECT_EQ(classes["mx.core:ByteArrayAsset"]["interfaces"].toArray().first().toString(), "mx.core:IFlexAsset");

    QStringList members;
    for (const QJsonValue& t : classes["dodov_uzoder_uvedovur"]["traits"].toArray())
        members << t.toObject()["name"].toString().section(':', -1);
    for (const char* name : {"checkPlayerEnvironment", "loadFromOtherLocation", "createErrorInfoTextBox",
                             "onErrorTextFieldClicked", "onResize", "onTick", "onPlayerLoadedCompleteEvent",
                             "onIOPlayerLoadErrorEvent", "playerLocations", "recordingUrl"})
        EXPECT_TRUE(members.contains(name)) << name;
    QStringList statics;
    for (const QJsonValue& t : classes["dodov_uzoder_uvedovur"]["class_traits"].toArray())
        statics << t.toObject()["name"].toString();
    EXPECT_TRUE(statics.contains("LANG_ID_DE") && statics.contains("LANG_ID_EN"));
    QStringList strings;
    for (const QJsonValue& s : abc["strings"].toArray())
        strings << s.toString();
    EXPECT_TRUE(strings.contains("4.5.1.21328"));
    // The names the class loads the player with and hands it the recording by.
    for (const char* name : {"recording_player.swf", "loadBytes", "loadMovie", "URLStream", "Loader", "FAQs"})
        EXPECT_TRUE(strings.contains(name) || !strings.filter(name).isEmpty()) << name;
    EXPECT_EQ(abc["bad_branches"].toInt(), 0) << "every branch lands on an instruction";
    EXPECT_EQ(abc["bodies"].toArray().size(), abc["methods"].toInt() - 1) << "all but the interface's constructor";
    QStringList scriptClasses;
    for (const QJsonValue& t : abc["scripts"].toArray().first().toObject()["traits"].toArray())
        scriptClasses << t.toObject()["name"].toString();
    EXPECT_TRUE(scriptClasses.contains("dodov_uzoder_uvedovur"));
}

} // namespace

namespace {

std::string readText(const std::string& path)
{
    const Bytes bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

hx::mem::MemoryAtomList listOfText(const std::string& text)
{
    return hx::mem::MemoryAtomList(text.data(), static_cast<uint32_t>(text.size()));
}

// The process-wide debug state starts empty, whatever an earlier case of the process left.
TEST(SwfDebugOutput, CopiesGoToAPrivateFolderPerStartSecondAndTheAreasAreDecodedAtStop)
{
    sl::InitializeSerialization();
    service::SWF_Movie::forgetDebugOutput();
    test_support::TempFolder home, recordings, outside;
    test_support::EnvGuard runtimeGuard("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    const hx::mem::MemoryAtomList first = listOfText("PNG-HEAD"), second = listOfText("-PNG-TAIL");

    hx::commandLineInterface::globalInstance("");
    EXPECT_FALSE(service::SWF_Movie::isDebugEnabled());
    EXPECT_EQ(service::SWF_Movie::savePng(first, second), "");
    {
        SmartPtr<service::SWF_Movie> quiet(new service::SWF_Movie);
        ASSERT_EQ(quiet->start(recordings / "quiet.swf", "", "root"), hx::NoError);
        quiet->stop();
        EXPECT_EQ(quiet->ownDebugFolder(), "");
    }
    EXPECT_EQ(service::SWF_Movie::debugFolder(), "") << "no folder without the option";

    hx::commandLineInterface::globalInstance("--debugRecording");
    ASSERT_TRUE(service::SWF_Movie::isDebugEnabled());
    EXPECT_EQ(service::SWF_Movie::savePng(first, second), "") << "no recording started yet";

    // Two recordings started in one second share a folder; the second start empties it. A
    // start that falls into the next second is tried again.
    SmartPtr<service::SWF_Movie> a, b;
    for (int attempt = 0; attempt < 3; ++attempt) {
        a = SmartPtr<service::SWF_Movie>(new service::SWF_Movie);
        ASSERT_EQ(a->start(recordings / "a.swf", "", "root"), hx::NoError);
        EXPECT_EQ(service::SWF_Movie::savePng(first, second), "file" + std::to_string(attempt) + ".png");
        const std::string folder = a->ownDebugFolder();
        ASSERT_FALSE(folder.empty());
        symlink(outside.path().c_str(), (folder + "/link").c_str());
        b = SmartPtr<service::SWF_Movie>(new service::SWF_Movie);
        ASSERT_EQ(b->start(recordings / "b.swf", "", "root"), hx::NoError);
        if (b->ownDebugFolder() == folder)
            break;
        a->stop();
        b->stop();
    }
    const std::string folder = b->ownDebugFolder();
    ASSERT_EQ(a->ownDebugFolder(), folder);
    EXPECT_EQ(service::SWF_Movie::debugFolder(), folder);
    EXPECT_FALSE(test_support::existsNoFollow(folder + "/file0.png")) << "the second start empties the folder";
    EXPECT_FALSE(test_support::existsNoFollow(folder + "/link"));
    EXPECT_TRUE(test_support::existsNoFollow(outside.path())) << "removal does not follow links";

    // Private: a mkdtemp folder of mode 0700 below the user's runtime folder.
    const std::string base = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(base.substr(0, home.path().size() + 11), home.path() + "/SWF_Movie.");
    EXPECT_EQ(test_support::modeOf(base) & 0777, 0700u);
    EXPECT_EQ(test_support::modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(folder.find(':'), std::string::npos);

    const std::string png = service::SWF_Movie::savePng(first, second);
    const std::string jpg = service::SWF_Movie::saveJpg(first, second);
    EXPECT_EQ(service::SWF_Movie::savePng(first, second),
              service::SWF_Movie::createFileName(std::stoul(png.substr(4)) + 1, "png"));
    EXPECT_EQ(jpg, "file0.jpg") << "each kind counts on its own";
    EXPECT_EQ(readText(folder + "/" + png), "PNG-HEAD-PNG-TAIL");
    EXPECT_EQ(test_support::modeOf(folder + "/" + png) & 0777, 0600u);

    // A link put at the next copy's name leads the copy nowhere: the file it points to keeps
    // its bytes.
    const std::string kept = outside / "kept";
    test_support::writeFile(kept, "the user's own");
    const std::string next = service::SWF_Movie::createFileName(std::stoul(png.substr(4)) + 2, "png");
    ASSERT_EQ(symlink(kept.c_str(), (folder + "/" + next).c_str()), 0);
    EXPECT_EQ(service::SWF_Movie::savePng(first, second), next);
    EXPECT_EQ(readText(kept), "the user's own");

    ASSERT_EQ(b->addStreamContent(*message("abc"), 5), hx::NoError);
    ASSERT_EQ(b->addMetaContent(*message("<meta/>"), 5), hx::NoError);
    ASSERT_EQ(b->stop(), hx::NoError);
    const auto area = b->getStreamDataLocation();
    EXPECT_EQ(readText(folder + "/stream.xml"), "<root src='" + recordings / "b.swf" + "' offset='" +
                                                     std::to_string(area.first) + "' len='" +
                                                     std::to_string(area.second) + "'>\nabc</root>");
    const std::string meta = readText(folder + "/meta.xml");
    EXPECT_EQ(meta.substr(meta.find('\n') + 1), "<meta/></root>");
    a->stop();
    hx::commandLineInterface::globalInstance("");
    sl::ReleaseSerialization();
}

// The recordings' folder may be one that others write to: a pipe put at the finished movie's
// name before its areas are read back holds no decode, waiting for a writer; nothing is decoded.
TEST(SwfDebugOutput, APipeAtTheMoviesNameHoldsNoDecode)
{
    test_support::TempFolder folder;
    const std::string movie = folder / "movie.swf";
    ASSERT_EQ(mkfifo(movie.c_str(), 0600), 0);
    std::future<bool> decoded = std::async(std::launch::async, [&] {
        return service::SWF_Movie::decodeSerializedByteArray(folder / "stream.xml", movie, {0, 10});
    });
    const bool waited = decoded.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    // A writer that closes at once lets a held open go on.
    const int writer = waited ? ::open(movie.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (writer >= 0)
        ::close(writer);
    EXPECT_FALSE(waited) << "the decode waits on the pipe";
    EXPECT_TRUE(decoded.get());
    EXPECT_EQ(readText(folder / "stream.xml"), "<root src='" + movie + "' offset='0' len='10'>\n</root>");
}

TEST(SwfDebugOutput, DecodingStopsAtTheEndMarkerAndRefusesDamagedChunks)
{
    // One chunk: a zlib stream of a date and the XML text "abc".
    hx::mem::MemoryAtomList records;
    records.push_back("\x08\x01\x40\x97\x70\x00\x00\x00\x00\x00\x0B\x07" "abc", 15);
    Bytes raw(15), packed(64);
    records.copy(raw.data());
    z_stream z{};
    deflateInit2(&z, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    const size_t packedLength = z.total_out;
    deflateEnd(&z);
    Bytes area = {0x0C, static_cast<uint8_t>(packedLength * 2 + 1)};
    area.insert(area.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
    area.push_back(0x01);
    area.insert(area.end(), {0x0C, 0x7F, 0xEE});

    hx::mem::MemoryAtomList data(area.data(), static_cast<uint32_t>(area.size()));
    std::vector<std::string> texts;
    std::vector<hx::mem::MemoryAtomList> binaries;
    EXPECT_EQ(service::SWF_Movie::decodeByteArray(texts, binaries, data), hx::NoError);
    EXPECT_EQ(texts, std::vector<std::string>{"abc"});
    EXPECT_EQ(data.length(), 4u) << "the marker and what follows it are not read";

    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    for (const Damage& d : {Damage{"length beyond the area", 1, 0x7F}, Damage{"not zlib", 2, 0x00},
                            Damage{"record cut short", 4, 0x00}}) {
        Bytes broken(area.begin(), area.end() - 4);
        broken[d.at] = d.value;
        hx::mem::MemoryAtomList brokenList(broken.data(), static_cast<uint32_t>(broken.size()));
        texts.clear();
        EXPECT_EQ(service::SWF_Movie::decodeByteArray(texts, binaries, brokenList), hx::sl_DataContentError)
            << d.what;
    }
}

} // namespace

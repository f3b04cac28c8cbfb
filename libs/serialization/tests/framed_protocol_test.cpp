// Frames, message bodies, reassembly and the per-priority streams of the framed channel.

#include "presentation/SerialScatterGather.h"
#include "transport/Channels/CompressionStreams.h"
#include "transport/Channels/FrameReader.h"
#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/MessageAssembler.h"
#include "transport/Channels/MessageBody.h"

#include "tools/ByteOrder.h"

#include "support/FramedTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using hx::mem::MemoryAtomList;
using sl::CompressionStreams;
using sl::FramedProtocol;
using sl::FrameReader;
using sl::FrameWriter;
using sl::MessageAssembler;
using sl::MessageBody;
using sl::SerialScatterGather;
using test_support::bytesOf;
using test_support::messageOf;
using test_support::textOf;

namespace {

// Gives the bytes as upper-case pairs parted by blanks. The blank is part of the format for later
// bytes, so the text neither starts nor ends with one.
std::string hex(const MemoryAtomList& list)
{
    std::string out;
    for (unsigned char c : bytesOf(list)) {
        // Holds a blank, two digits and the terminator. The loop variable is unsigned because a
        // negative char would print as eight digits and be cut here.
        char two[4];
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", c);
        out += two;
    }
    return out;
}

// Passes the length on, so texts with zero bytes keep their full size.
MemoryAtomList listOf(const std::string& s)
{
    return MemoryAtomList(s.data(), static_cast<uint32_t>(s.size()));
}

struct Decoded {
    hx::ErrorID error;
    std::string text;
    std::string appendix;
};

// Null streams stand for a channel without compression. With streams, bodies of one priority must
// come in the order they were encoded, since they continue one deflate stream. The texts are
// filled in on failure too, so look at the error first.
Decoded decode(MemoryAtomList body, CompressionStreams* streams)
{
    SerialScatterGather out;
    const hx::ErrorID error = MessageBody::decode(body, streams, out);
    return {error, bytesOf(out.textPart()), bytesOf(out.binaryPart())};
}

// The bytes a peer has sent and the channel not yet read; read all or nothing.
struct Buffered {
    MemoryAtomList bytes;
    // The returned source points back at this object, which must outlive it.
    FrameReader::Source source()
    {
        return [this](uint32_t n, MemoryAtomList& to) {
            // Too few bytes gives an error and takes nothing, which the reader has to treat as
            // waiting for more: readInSegments goes on after such a call with the next segment.
            return n > bytes.length() ? hx::sl_WrongState : bytes.pop_front(to, n);
        };
    }
};

// Keeps the body as a string of its own, so whole sequences of frames can be compared with ==.
struct SeenFrame {
    int command;
    int packageId;
    std::string body;
    bool operator==(const SeenFrame& o) const
    {
        return command == o.command && packageId == o.packageId && body == o.body;
    }
};

// Hands the stream to a reader in segments of the given size; every frame read, or the
// first failure.
std::vector<SeenFrame> readInSegments(const std::string& stream, size_t segment, hx::ErrorID* failure = nullptr)
{
    // One reader and one buffer serve all segments, because a header or body may be split between
    // two calls and is finished by a later one.
    FrameReader reader;
    Buffered buffered;
    std::vector<SeenFrame> seen;
    auto handler = [&seen](FrameReader::Frame& frame) {
        seen.push_back({frame.command, frame.packageId, bytesOf(frame.body)});
        return hx::NoError;
    };
    // The segment size must not be zero, or the position would not move. The last segment may be
    // shorter, as substr stops at the end.
    for (size_t at = 0; at < stream.size(); at += segment) {
        buffered.bytes.write(stream.substr(at, segment));
        const hx::ErrorID error = reader.readFrames(buffered.source(), handler);
        if (error) {
            if (failure)
                *failure = error;
            break;
        }
    }
    return seen;
}

// 1700000000 is 0x6553F100 and 250 is 0xFA, so on the wire the time shows as 00 F1 53 65 00 00 00
// 00 and FA 00, lowest byte first.
hx::time::DateTime exampleTime()
{
    hx::time::DateTime t;
    t.seconds = 1700000000;
    t.milliseconds = 250;
    return t;
}

} // namespace

TEST(FramedProtocol, ControlFramesAndVersion0HeaderHaveTheirExactBytes)
{
    // Version-1 header: the version, the command, a two-byte body length and a two-byte package
    // id, both with the high byte first.
    EXPECT_EQ(hex(FrameWriter::greetingRequest(7)), "01 02 00 00 00 07");
    // The length 00 0C is 12: two bytes for the acknowledged id, eight for the seconds and two for
    // the milliseconds. The id is 00 11 in the header but 05 00 in the body, where the low byte
    // comes first.
    EXPECT_EQ(hex(FrameWriter::acknowledge(0x11, 5, exampleTime())),
              "01 06 00 0C 00 11 05 00 00 F1 53 65 00 00 00 00 FA 00");
    // One byte longer than an acknowledgement, 13 in all: a single byte 01 stands between the id
    // and the time.
    EXPECT_EQ(hex(FrameWriter::greetingResponse(0x12, 4, exampleTime())),
              "01 03 00 0D 00 12 04 00 01 00 F1 53 65 00 00 00 00 FA 00");

    MemoryAtomList body = listOf(textOf(300));
    MemoryAtomList frame;
    ASSERT_EQ(FrameWriter::fullMessage(body, frame), hx::NoError);
    // The version-0 header is four bytes with neither command nor package id, just the length: 300
    // is 0x012C.
    EXPECT_EQ(hex(frame).substr(0, 11), "00 00 01 2C");
    EXPECT_EQ(bytesOf(frame).substr(4), textOf(300));
}

TEST(FramedProtocol, Version0BodiesBelowTheVersion1MarkOnly)
{
    MemoryAtomList largest(FramedProtocol::kMaxVersion0Body);
    MemoryAtomList frame;
    EXPECT_EQ(FrameWriter::fullMessage(largest, frame), hx::NoError);
    EXPECT_EQ(frame.length(), FramedProtocol::kMaxVersion0Body + 4);

    // A refusal must leave the frame empty and the caller's body whole, which the two length
    // checks below hold fast.
    MemoryAtomList tooLarge(FramedProtocol::kVersion1Mark);
    MemoryAtomList refused;
    EXPECT_EQ(FrameWriter::fullMessage(tooLarge, refused), hx::sl_DataContentError);
    EXPECT_EQ(refused.length(), 0u);
    EXPECT_EQ(tooLarge.length(), FramedProtocol::kVersion1Mark);
}

TEST(FramedProtocol, BodiesAreCutIntoPiecesOfAtMost2048Bytes)
{
    struct Case {
        uint32_t body;
        std::vector<std::pair<int, uint32_t>> pieces; // command, body bytes
    };
    // The piece that empties the body is the final one, so 2048 bytes make a single final piece
    // and no empty one follows. 5000 bytes give 2048 + 2048 + 904.
    const Case cases[] = {
        {9, {{FramedProtocol::FinalMessage, 9}}},
        {2048, {{FramedProtocol::FinalMessage, 2048}}},
        {2049, {{FramedProtocol::PartlyMessage, 2048}, {FramedProtocol::FinalMessage, 1}}},
        {5000,
         {{FramedProtocol::PartlyMessage, 2048}, {FramedProtocol::PartlyMessage, 2048}, {FramedProtocol::FinalMessage, 904}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string original = textOf(c.body);
        MemoryAtomList body = listOf(original);
        std::string joined;
        uint16_t id = 40;
        for (const auto& [command, size] : c.pieces) {
            ASSERT_FALSE(body.empty());
            // Takes the piece off the front of the body, so calling it until the body is empty
            // sends the whole message. The id is the caller's to count up.
            const std::string frame = bytesOf(FrameWriter::nextPiece(body, id));
            ASSERT_EQ(frame.size(), size + 6);
            EXPECT_EQ(frame[0], 1);
            EXPECT_EQ(frame[1], command);
            // The casts keep bytes from 0x80 up positive where char is signed: 904 is 03 88, and
            // 0x88 would otherwise spoil the sum.
            EXPECT_EQ((unsigned char)frame[2] << 8 | (unsigned char)frame[3], int(size));
            EXPECT_EQ((unsigned char)frame[4] << 8 | (unsigned char)frame[5], id);
            joined += frame.substr(6);
            ++id;
        }
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(joined, original);
    }
}

TEST(FramedProtocol, TextsLongerThan35BytesAreCompressedAndComeBack)
{
    // 35 and 36 are the two sides of the compression limit; 0 and 5000 are an empty text and one
    // longer than a single piece.
    for (const uint32_t length : {0u, 35u, 36u, 5000u}) {
        SCOPED_TRACE(length);
        CompressionStreams sender(7);
        CompressionStreams receiver(7);
        MemoryAtomList body;
        ASSERT_EQ(MessageBody::encode(*messageOf(textOf(length), "appendix"), 3, &sender, body), hx::NoError);
        // The head is nine bytes: the text length and the stored length, four bytes each with the
        // low byte first, then the priority. The stored text and the appendix follow.
        const std::string head = bytesOf(body).substr(0, 9);
        EXPECT_EQ(hx::readLe32(reinterpret_cast<const unsigned char*>(head.data())), length);
        const uint32_t stored = hx::readLe32(reinterpret_cast<const unsigned char*>(head.data() + 4));
        EXPECT_EQ(head[8], 3);
        // Up to 35 bytes the text is stored as it is and both lengths agree. Above that the stored
        // part is deflate data, which opens with the zlib header when its stream is new.
        const bool compressed = length > 35;
        if (compressed)
            EXPECT_EQ(bytesOf(body).substr(9, 2), "\x68\xDE");
        else
            EXPECT_EQ(stored, length);
        // A stream is set up by the first text that needs it, so short texts leave both sides
        // untouched.
        EXPECT_EQ(sender.state(3), compressed ? CompressionStreams::SetUp : CompressionStreams::NotSetUp);
        // The last 8 are the bytes of "appendix", which are not compressed and not counted in the
        // stored length.
        EXPECT_EQ(body.length(), 9 + stored + 8);

        const Decoded decoded = decode(body, &receiver);
        EXPECT_EQ(decoded.error, hx::NoError);
        EXPECT_EQ(decoded.text, textOf(length));
        EXPECT_EQ(decoded.appendix, "appendix");
        EXPECT_EQ(receiver.state(3), compressed ? CompressionStreams::SetUp : CompressionStreams::NotSetUp);
    }
}

// Both lengths are zero and the priority, here the highest accepted, still takes its byte. This is
// also the smallest body a peer may send.
TEST(FramedProtocol, AnEmptyMessageIsANineByteBody)
{
    MemoryAtomList body;
    ASSERT_EQ(MessageBody::encode(SerialScatterGather(), 8, nullptr, body), hx::NoError);
    EXPECT_EQ(hex(body), "00 00 00 00 00 00 00 00 08");
    const Decoded decoded = decode(body, nullptr);
    EXPECT_EQ(decoded.error, hx::NoError);
    EXPECT_EQ(decoded.text, "");
    EXPECT_EQ(decoded.appendix, "");
}

TEST(FramedProtocol, PrioritiesKeepTheirOwnStreamsAndAResetStartsAfresh)
{
    CompressionStreams sender(7);
    CompressionStreams receiver(7);
    const std::string zlibHeader = "\x68\xDE";
    std::vector<MemoryAtomList> bodies;
    for (int round = 0; round < 3; ++round) {
        for (sl::PriorityLevel priority : {1, 2}) {
            MemoryAtomList body;
            ASSERT_EQ(MessageBody::encode(*messageOf(textOf(100 + round, char('a' + priority))), priority, &sender, body),
                      hx::NoError);
            // The zlib header comes once, at the start of a stream. Each priority shows it in
            // round 0, and its later texts continue the same stream without it.
            EXPECT_EQ(bytesOf(body).substr(9, 2) == zlibHeader, round == 0) << round << " " << priority;
            bodies.push_back(body);
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Decoded decoded = decode(bodies[i], &receiver);
        ASSERT_EQ(decoded.error, hx::NoError);
        // Undoes the order of the loops above: body 3 is round 1, priority 2, so 101 bytes made
        // with 'c'.
        EXPECT_EQ(decoded.text, textOf(100 + i / 2, char('a' + 1 + i % 2)));
    }

    // The next text of priority 1 opens a new stream, header included. The receiver still stands
    // in the old stream, so this body is checked by its bytes alone.
    sender.reset();
    EXPECT_EQ(sender.state(1), CompressionStreams::NotSetUp);
    MemoryAtomList body;
    ASSERT_EQ(MessageBody::encode(*messageOf(textOf(100)), 1, &sender, body), hx::NoError);
    EXPECT_EQ(bytesOf(body).substr(9, 2), zlibHeader);
}

TEST(FramedProtocol, BodiesThatDoNotFitTheirHeadAreRefused)
{
    CompressionStreams sender(7);
    MemoryAtomList compressed;
    ASSERT_EQ(MessageBody::encode(*messageOf(textOf(40)), 0, &sender, compressed), hx::NoError);
    // The message has no appendix, so what follows the nine-byte head is deflate data and nothing
    // else.
    const std::string deflated = bytesOf(compressed).substr(9);

    // Writes a head that need not match what follows it.
    auto body = [](uint32_t textLength, uint32_t stored, unsigned char priority, const std::string& rest) {
        unsigned char head[9];
        hx::putLe32(head, textLength);
        hx::putLe32(head + 4, stored);
        head[8] = priority;
        return std::string(reinterpret_cast<char*>(head), 9) + rest;
    };
    struct Case {
        const char* what;
        std::string body;
        bool compression;
    };
    // "abc" is below the compression limit, so its two lengths must agree even on a compressing
    // channel. The deflate data makes 40 bytes, and announcing 41 or 39 must both fail.
    const Case cases[] = {
        {"shorter than its head", std::string(8, '\0'), false},
        {"priority above 8", body(3, 3, 9, "abc"), false},
        {"stored length beyond the body", body(4, 4, 0, "abc"), false},
        {"plain text whose lengths differ", body(3, 2, 0, "abc"), false},
        {"short text whose lengths differ", body(3, 2, 0, "abc"), true},
        {"text announced beyond 64 MiB", body(FramedProtocol::kMaxMessageBytes + 1, 3, 0, "abc"), true},
        {"text that does not inflate", body(40, 40, 0, textOf(40)), true},
        {"text that inflates shorter", body(41, uint32_t(deflated.size()), 0, deflated), true},
        {"text that inflates longer", body(39, uint32_t(deflated.size()), 0, deflated), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh receiver per case keeps a half-read stream of one case from deciding the next.
        CompressionStreams receiver(7);
        EXPECT_EQ(decode(listOf(c.body), c.compression ? &receiver : nullptr).error, hx::sl_DataContentError);
    }
    // Bytes beyond the stored length are no error: they are the appendix.
    CompressionStreams receiver(7);
    EXPECT_EQ(decode(listOf(body(40, uint32_t(deflated.size()), 0, deflated) + "tail"), &receiver).appendix, "tail");

    // A few kilobytes of deflate data make any length: a real text one byte beyond the bound is
    // refused although it inflates to exactly what its head announces.
    for (const uint32_t length : {FramedProtocol::kMaxMessageBytes, FramedProtocol::kMaxMessageBytes + 1}) {
        SCOPED_TRACE(length);
        CompressionStreams longSender(7);
        MemoryAtomList longBody;
        // Encoding takes both lengths; the bound is kept on the decoding side.
        ASSERT_EQ(MessageBody::encode(*messageOf(std::string(length, '\0')), 0, &longSender, longBody), hx::NoError);
        CompressionStreams longReceiver(7);
        EXPECT_EQ(decode(longBody, &longReceiver).error,
                  length > FramedProtocol::kMaxMessageBytes ? hx::sl_DataContentError : hx::NoError);
    }
}

TEST(FramedProtocol, FramesReadAlikeInEverySegmentation)
{
    MemoryAtomList message = listOf(textOf(3000));
    std::string stream = bytesOf(FrameWriter::greetingRequest(1));
    stream += bytesOf(FrameWriter::nextPiece(message, 2));
    stream += bytesOf(FrameWriter::acknowledge(3, 9, exampleTime()));
    stream += bytesOf(FrameWriter::greetingResponse(4, 1, exampleTime()));
    MemoryAtomList version0Body = listOf(textOf(20));
    MemoryAtomList version0;
    ASSERT_EQ(FrameWriter::fullMessage(version0Body, version0), hx::NoError);
    stream += bytesOf(version0);
    stream += bytesOf(FrameWriter::nextPiece(message, 5));

    // The 3000 bytes arrive as 2048 and 952 with other frames in between, and the reader hands
    // frames on in stream order without joining pieces. The version-0 frame has no id of its own,
    // so it carries kNoPackageId.
    const std::vector<SeenFrame> expected = {
        {FramedProtocol::GreetingRequest, 1, ""},
        {FramedProtocol::PartlyMessage, 2, textOf(3000).substr(0, 2048)},
        {FramedProtocol::Acknowledge, 3, bytesOf(FrameWriter::acknowledge(3, 9, exampleTime())).substr(6)},
        {FramedProtocol::GreetingResponse, 4, bytesOf(FrameWriter::greetingResponse(4, 1, exampleTime())).substr(6)},
        {FramedProtocol::FullMessage, FramedProtocol::kNoPackageId, textOf(20)},
        {FramedProtocol::FinalMessage, 5, textOf(3000).substr(2048)},
    };
    // 5 is one byte short of a version-1 header, and 2053 one short of a full piece with its
    // header (6 + 2048). The whole stream at once makes one call read several frames.
    for (size_t segment : {size_t(1), size_t(5), size_t(2053), stream.size()}) {
        SCOPED_TRACE(segment);
        EXPECT_EQ(readInSegments(stream, segment), expected);
    }
}

TEST(FramedProtocol, HeadersOutsideTheProtocolAreRefusedUntilReset)
{
    struct Case {
        const char* what;
        std::string header;
    };
    // The lengths are given because the headers hold zero bytes. The wrong sizes lie just beside
    // the right ones: 8 below the nine-byte head, 11 and 13 around 12, and 12 below 13.
    const Case cases[] = {
        {"first byte 2", std::string("\x02\x02\x00\x00\x00\x01", 6)},
        {"first byte FF", std::string("\xFF\x00\x00\x09", 4)},
        {"command 1", std::string("\x01\x01\x00\x00\x00\x01", 6)},
        {"command 7", std::string("\x01\x07\x00\x00\x00\x01", 6)},
        {"command 0 in a version-1 header", std::string("\x01\x00\x00\x09\x00\x01", 6)},
        {"version-0 body shorter than a message head", std::string("\x00\x00\x00\x08", 4)},
        {"greeting request with a body", std::string("\x01\x02\x00\x01\x00\x01", 6)},
        {"acknowledgement of 11 bytes", std::string("\x01\x06\x00\x0B\x00\x01", 6)},
        {"acknowledgement of 13 bytes", std::string("\x01\x06\x00\x0D\x00\x01", 6)},
        {"greeting response of 12 bytes", std::string("\x01\x03\x00\x0C\x00\x01", 6)},
    };
    const std::string valid = bytesOf(FrameWriter::greetingRequest(9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader;
        Buffered buffered;
        // Enough bytes follow that the reader cannot merely be waiting for more. The valid frame
        // at the end shows that it does not search for a new start after a refusal.
        buffered.bytes.write(c.header + std::string(20, '\0') + valid);
        int frames = 0;
        auto count = [&frames](FrameReader::Frame&) {
            ++frames;
            return hx::NoError;
        };
        EXPECT_EQ(reader.readFrames(buffered.source(), count), hx::sl_DataContentError);
        EXPECT_TRUE(reader.refused());
        EXPECT_EQ(reader.readFrames(buffered.source(), count), hx::sl_DataContentError);
        EXPECT_EQ(frames, 0);

        // The reset concerns the reader alone. The rest of the bad stream is still buffered and
        // has to be dropped separately, or its zeros would be read as the next header.
        reader.reset();
        buffered.bytes.clear();
        buffered.bytes.write(valid);
        EXPECT_EQ(reader.readFrames(buffered.source(), count), hx::NoError);
        EXPECT_EQ(frames, 1);
    }
}

TEST(FramedProtocol, AFailingHandlerStopsTheReader)
{
    FrameReader reader;
    Buffered buffered;
    buffered.bytes.write(bytesOf(FrameWriter::greetingRequest(1)) + bytesOf(FrameWriter::greetingRequest(2)));
    int frames = 0;
    auto failing = [&frames](FrameReader::Frame&) {
        ++frames;
        return hx::dl_CompressionError;
    };
    // The handler's own error comes back once. After it the reader counts as refused, so the
    // second call gives sl_DataContentError and the second request stays undelivered.
    EXPECT_EQ(reader.readFrames(buffered.source(), failing), hx::dl_CompressionError);
    EXPECT_EQ(reader.readFrames(buffered.source(), failing), hx::sl_DataContentError);
    EXPECT_EQ(frames, 1);
}

TEST(FramedProtocol, ReassemblyStopsAt64MiB)
{
    const MemoryAtomList mebibyte(1u << 20);
    MessageAssembler assembler;
    for (int i = 0; i < 63; ++i) {
        // addPiece takes a list it may change, so each round hands it a new one.
        MemoryAtomList piece(mebibyte);
        ASSERT_EQ(assembler.addPiece(piece), hx::NoError);
    }
    MemoryAtomList last(mebibyte);
    MemoryAtomList whole;
    // 63 pieces and the last make exactly 64 MiB, which is still allowed. Finishing also ends the
    // message, so the next one counts from zero.
    ASSERT_EQ(assembler.finish(last, whole), hx::NoError);
    EXPECT_EQ(whole.length(), FramedProtocol::kMaxMessageBytes);
    EXPECT_FALSE(assembler.assembling());

    // Fills the assembler to the bound without finishing, so that a single byte is too many for
    // either call.
    for (int i = 0; i < 64; ++i) {
        MemoryAtomList piece(mebibyte);
        ASSERT_EQ(assembler.addPiece(piece), hx::NoError);
    }
    MemoryAtomList oneMore = listOf("x");
    EXPECT_EQ(assembler.addPiece(oneMore), hx::sl_DataContentError);
    EXPECT_EQ(assembler.finish(oneMore, whole), hx::sl_DataContentError);
    // Drops the pieces gathered so far; the one byte is then a whole message by itself.
    assembler.reset();
    EXPECT_EQ(assembler.finish(oneMore, whole), hx::NoError);
}

#include "mem/Base64.h"
#include "mem/Crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kCheckInput = "123456789";

std::string encode(const std::string& bytes, int lineLength)
{
    std::string out(static_cast<size_t>(hx::mem::Base64::estimate_encoded_size(static_cast<int>(bytes.size()), lineLength)), '\0');
    hx::mem::Base64 coder;
    out.resize(static_cast<size_t>(coder.encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), lineLength)));
    return out;
}

// Runs coreutils base64 with the arguments, feeding input on its standard input.
std::string coreutilsBase64(const std::vector<std::string>& args, const std::string& input)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> argv{const_cast<char*>("base64")};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp("base64", argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    // The inputs are far below the pipe's capacity, so writing all first cannot block.
    EXPECT_EQ(write(toChild[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(toChild[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(fromChild[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}

std::vector<std::string> comparisonInputs()
{
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= 7; ++n) // every padding case, twice over
        inputs.push_back(std::string("foobarx").substr(0, n));
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.push_back(static_cast<char>(b));
    inputs.push_back(allBytes);
    for (size_t n : {53u, 54u, 55u, 108u, 1000u}) {
        std::string repeated;
        while (repeated.size() < n)
            repeated += allBytes;
        inputs.push_back(repeated.substr(0, n));
    }
    return inputs;
}

} // namespace

TEST(Crc16, PublishedCheckValueAndTable)
{
    hx::Crc16 crc;
    EXPECT_EQ(crc.crc16_update(kCheckInput.data(), kCheckInput.size()), 0xB4C8);
    EXPECT_EQ(crc.crc16_update(kCheckInput.data(), 0), 0xB4C8);
    EXPECT_EQ(hx::Crc16::crc16tab[1], 0xC0C1);
    EXPECT_EQ(hx::Crc16::crc16tab[128], 0xA001);
}

TEST(Crc16, FeedingInPiecesAndCopyingGiveTheSameValue)
{
    hx::Crc16 pieces;
    pieces.crc16_update(kCheckInput.data(), 4);
    pieces.crc16_update(kCheckInput.data() + 4, 5);
    EXPECT_EQ(pieces.value(), 0xB4C8);

    hx::Crc16 copying;
    unsigned char copy[9] = {};
    copying.crc16_update_and_copy(copy, reinterpret_cast<const unsigned char*>(kCheckInput.data()), 9);
    EXPECT_EQ(copying.value(), 0xB4C8);
    EXPECT_EQ(std::memcmp(copy, kCheckInput.data(), 9), 0);
}

TEST(Crc32, PublishedCheckValueChainedAndBigEndianForm)
{
    hx::Crc32 crc;
    crc.crc32_update(kCheckInput.data(), 0);
    EXPECT_EQ(crc.value(), 0u);
    crc.crc32_update(kCheckInput.data(), 2);
    crc.crc32_update(kCheckInput.data() + 2, 7);
    EXPECT_EQ(crc.value(), 0xCBF43926u);
    EXPECT_EQ(crc.crc32_final_big(), 0x2639F4CBu);
}

TEST(Base64, EncodesGroupsPaddingAndClosingLineFeed)
{
    struct Case {
        std::string bytes;
        int lineLength;
        std::string text;
    };
    const Case cases[] = {
        {"abc", -1, "YWJj\n"},
        {"a", -1, "YQ==\n"},
        {"ab", -1, "YWI=\n"},
        {"", -1, ""},
        {"abcdefg", 8, "YWJjZGVm\nZw==\n"}, // two groups per line
        {"abcdef", 3, "YWJjZGVm\n"},        // below one group: no line breaks
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.bytes, c.lineLength), c.text) << c.bytes << " / " << c.lineLength;
}

TEST(Base64, FullLineEndsWithTwoLineFeeds)
{
    const std::string text = encode(std::string(54, 'x'), 72);
    ASSERT_EQ(text.size(), 74u);
    EXPECT_EQ(text.find('\n'), 72u);
    EXPECT_EQ(text.substr(72), "\n\n");
}

TEST(Base64, EstimatedSizeHoldsTheText)
{
    EXPECT_EQ(hx::mem::Base64::estimate_encoded_size(3, -1), 8);
    EXPECT_EQ(hx::mem::Base64::estimate_encoded_size(54, 72), 80);
    for (int n = 0; n < 300; n += 7)
        for (int lineLength : {-1, 4, 5, 7, 72, 76})
            EXPECT_LE(static_cast<int>(encode(std::string(static_cast<size_t>(n), 'q'), lineLength).size()),
                      hx::mem::Base64::estimate_encoded_size(n, lineLength));
}

TEST(Base64, DecoderSkipsEverythingOutsideTheAlphabet)
{
    EXPECT_EQ(hx::mem::Base64::decodeText("YWJj"), "abc");
    EXPECT_EQ(hx::mem::Base64::decodeText("YW\nJ j=Zm=9v"), "abcfoo");
    EXPECT_EQ(hx::mem::Base64::decodeText("{"), "");
    EXPECT_EQ(hx::mem::Base64::decodeText("~"), "");
    EXPECT_EQ(hx::mem::Base64::decodeText("YWJjZ"), "abc"); // an incomplete byte never appears
    EXPECT_EQ(base64_decode_value('='), -2);
    EXPECT_EQ(base64_decode_value('\n'), -1);
    EXPECT_EQ(base64_encode_value(64), '=');
}

TEST(Base64, StateCarriesOpenGroupsAcrossCalls)
{
    const std::string bytes = "The quick brown fox jumps over the lazy dog";
    base64_encodestate encoder;
    base64_init_encodestate(&encoder);
    std::string text(200, '\0');
    int written = 0;
    for (size_t i = 0; i < bytes.size(); i += 5)
        written += base64_encode_block(bytes.data() + i, static_cast<int>(std::min<size_t>(5, bytes.size() - i)),
                                       text.data() + written, &encoder, 16);
    written += base64_encode_blockend(text.data() + written, &encoder);
    text.resize(static_cast<size_t>(written));
    EXPECT_EQ(text, encode(bytes, 16));

    base64_decodestate decoder;
    base64_init_decodestate(&decoder);
    std::string decoded(200, '\0');
    int produced = 0;
    for (size_t i = 0; i < text.size(); i += 3)
        produced += base64_decode_block(text.data() + i, static_cast<int>(std::min<size_t>(3, text.size() - i)),
                                        decoded.data() + produced, &decoder);
    decoded.resize(static_cast<size_t>(produced));
    EXPECT_EQ(decoded, bytes);
}

TEST(Base64, MatchesCoreutilsInBothDirections)
{
    for (const std::string& input : comparisonInputs()) {
        const std::string unwrapped = coreutilsBase64({"-w", "0"}, input);
        EXPECT_EQ(encode(input, -1), input.empty() ? "" : unwrapped + "\n") << "length " << input.size();

        // coreutils ends a full last line with one line feed; this coder writes a second one.
        const bool fullLastLine = !input.empty() && input.size() % 54 == 0;
        const std::string wrapped = coreutilsBase64({"-w", "72"}, input);
        EXPECT_EQ(encode(input, 72), fullLastLine ? wrapped + "\n" : wrapped) << "length " << input.size();

        EXPECT_EQ(hx::mem::Base64::decodeText(wrapped), input) << "length " << input.size();
        EXPECT_EQ(coreutilsBase64({"-d"}, encode(input, 72)), input) << "length " << input.size();
    }
}

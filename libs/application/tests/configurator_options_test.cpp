// What the Rareri-Doza set-up reads from its command line: secrets only from standard input or
// from a private file of the caller (a literal is refused and never logged).
#include "startup/SecretOption.h"
#include "support/ConsoleLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QTextCodec>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace {

using application::controller::SecretOption;

TEST(ConfiguratorSecretOption, ReadsStandardInputOrAPrivateFileOfTheCaller)
{
    test_support::TempFolder temp;
    const std::string privateFile = temp / "private";
    test_support::writeFile(privateFile, "from file\nsecond line\n");
    ::chmod(privateFile.c_str(), 0600);
    const std::string readOnly = temp / "read-only";
    test_support::writeFile(readOnly, "read only");
    ::chmod(readOnly.c_str(), 0400);
    const std::string empty = temp / "empty";
    test_support::writeFile(empty, "");
    ::chmod(empty.c_str(), 0600);

    struct Row {
        std::string value;
        std::string input;
        hx::ErrorID result;
        std::string secret;
    };
    const std::vector<Row> rows = {
        {"-", "typed\nnext\n", hx::NoError, "typed"},
        {"-", "typed\r\n", hx::NoError, "typed"},
        {"-", "no newline", hx::NoError, "no newline"},
        {"-", "\n", hx::NoError, ""}, // an empty line is the empty secret
        {"-", "", hx::melko_InvalidParameter, ""}, // nothing to read
        {"-", std::string(SecretOption::cMaxLength + 1, 'x') + "\n", hx::melko_InvalidParameter, ""},
        {privateFile, "", hx::NoError, "from file"},
        {readOnly, "", hx::NoError, "read only"},
        {empty, "", hx::melko_InvalidParameter, ""},
        {"", "typed\n", hx::melko_InvalidParameter, ""},
        {"geheim", "typed\n", hx::melko_InvalidParameter, ""}, // a literal secret
        {temp / "missing", "", hx::melko_InvalidParameter, ""},
        {temp.path(), "", hx::melko_InvalidParameter, ""}, // a folder
    };
    for (const Row& row : rows) {
        std::istringstream input(row.input);
        std::string secret = "left over";
        EXPECT_EQ(SecretOption(input).read("setAccessPassword", row.value, &secret), row.result) << row.value;
        EXPECT_EQ(secret, row.secret) << row.value;
    }
}

// The locale's character set for the life of the object.
class LocaleCodec {
public:
    explicit LocaleCodec(const char* name) : mFormer(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~LocaleCodec() { QTextCodec::setCodecForLocale(mFormer); }
    LocaleCodec(const LocaleCodec&) = delete;
    LocaleCodec& operator=(const LocaleCodec&) = delete;

private:
    QTextCodec* mFormer;
};

// The first line is taken only as text of the locale's character set, in whichever of its
// spellings: Shift_JIS writes "\u2252" as 81 E0 and reads it from 87 90 too, which NEC
// keyboards write.
TEST(ConfiguratorSecretOption, TakesAFirstLineThatReadsAsTextOfTheLocale)
{
    struct Row {
        const char* codec;
        std::string line;
        bool taken;
    };
    const Row rows[] = {
        {"UTF-8", "p\xc3\xa4ssw\xc3\xb6rt \xf0\x9f\x94\x91", true},
        {"UTF-8", "p\xe4ssw\xf6rt", false},  // Latin-1
        {"UTF-8", "passw\xc3", false},         // cut within a character
        {"UTF-8", "pass\xed\xa0\x80", false}, // a surrogate
        {"UTF-8", std::string("gehe\0im", 7), false},
        {"ISO-8859-1", "p\xe4ssw\xf6rt", true},
        {"Shift_JIS", "pass\x81\xe0", true},
        {"Shift_JIS", "pass\x87\x90", true},
        {"Shift_JIS", "pass\x81", false},
        {"Shift_JIS", "pass\x81 x", false}, // no second byte of a character
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.codec) + ": " + row.line);
        const LocaleCodec codec(row.codec);
        std::istringstream input(row.line + "\n");
        std::string secret;
        EXPECT_EQ(SecretOption(input).read("setAccessPassword", "-", &secret),
                  row.taken ? hx::NoError : hx::melko_InvalidParameter);
        EXPECT_EQ(secret, row.taken ? row.line : std::string());
    }
}

TEST(ConfiguratorSecretOption, RefusesFilesOthersMayReadOrWriteAndLinks)
{
    test_support::TempFolder temp;
    const std::string target = temp / "target";
    test_support::writeFile(target, "secret\n");
    ::chmod(target.c_str(), 0600);
    const std::string link = temp / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (const mode_t mode : {0640, 0604, 0620, 0602, 0660}) {
        const std::string file = temp / ("mode" + std::to_string(mode));
        test_support::writeFile(file, "secret\n");
        ::chmod(file.c_str(), mode);
        std::istringstream none;
        std::string secret;
        EXPECT_EQ(SecretOption(none).read("setSettingsDialogPassword", file, &secret), hx::melko_InvalidParameter)
            << std::oct << mode;
        EXPECT_EQ(secret, "");
    }
    std::istringstream none;
    std::string secret;
    EXPECT_EQ(SecretOption(none).read("setSettingsDialogPassword", link, &secret), hx::melko_InvalidParameter);

    // Root may read any user's private file, but it is not the caller's own password.
    if (::geteuid() == 0) {
        const std::string foreign = temp / "foreign";
        test_support::writeFile(foreign, "secret\n");
        ::chmod(foreign.c_str(), 0600);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(SecretOption(none).read("setSettingsDialogPassword", foreign, &secret), hx::melko_InvalidParameter);
        EXPECT_EQ(secret, "");
    }
}

TEST(ConfiguratorSecretOption, TheRefusalNamesTheOptionButNotTheValue)
{
    test_support::ConsoleLog log;
    std::istringstream none;
    std::string secret;
    EXPECT_EQ(SecretOption(none).read("setAccessPassword", "Sommer2026!", &secret), hx::melko_InvalidParameter);
    const std::string written = log.take();
    EXPECT_NE(written.find("setAccessPassword"), std::string::npos) << written;
    EXPECT_NE(written.find("melko_InvalidParameter"), std::string::npos) << written;
    EXPECT_EQ(written.find("Sommer2026!"), std::string::npos) << written;
}

} // namespace

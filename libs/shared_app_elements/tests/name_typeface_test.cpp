// The build's font renaming program: a copy under the interface's family name that differs from
// its source only in its names, and a clear refusal of files that are no TrueType font.
#include "support/OffscreenQt.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRawFont>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An exitCode of -1 stands for a run that gave no exit code of its own, so it matches none of the
// codes the tests expect (0, 1, 2).
struct RenameRun {
    int exitCode = -1;
    QString errors;
};

// Blocks until the program ends. If it does not start or takes longer than 30 seconds, the default
// result comes back, and QProcess's destructor kills a program still running.
RenameRun renamed(const QString& input, const QString& output, const QString& family)
{
    QProcess program;
    program.start(MELKO_NAME_TYPEFACE, {input, output, family});
    if (!program.waitForFinished(30000))
        return {};
    // After a crash the exit code means nothing, so the exit status is asked first.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardError())};
}

// A file that cannot be opened and an empty one both give an empty array; callers that need
// contents check for that.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so one path can serve case after case; the file is closed on
// return, before the program reads it.
bool written(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

TEST(NameTypeface, TheCopyKeepsEveryTableButTheNamesAndAnswersToTheNewFamily)
{
    test_support::offscreenApplication(); // the raw fonts need the font database
    const test_support::TempFolder folder;
    const QString output = QString::fromStdString(folder.path() + "/renamed.ttf");
    const RenameRun run = renamed(MELKO_SOURCE_TYPEFACE, output, "Interstate-Bold");
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QRawFont source(contentsOf(MELKO_SOURCE_TYPEFACE), 12), copy(contentsOf(output), 12);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.familyName(), "Interstate-Bold");
    EXPECT_EQ(copy.styleName(), source.styleName());
    // A table a font lacks reads as empty, so one absent from the source must be absent from the
    // copy too.
    for (const char* tag : {"glyf", "loca", "cmap", "hmtx", "GSUB", "GPOS", "kern", "OS/2", "post"})
        EXPECT_EQ(copy.fontTable(tag), source.fontTable(tag)) << tag;
    QByteArray head = copy.fontTable("head"), sourceHead = source.fontTable("head");
    ASSERT_EQ(head.size(), sourceHead.size());
    // Bytes 8 to 11 hold a checksum over the whole font file, which changes with the names.
    head.replace(8, 4, sourceHead.mid(8, 4)); // only the checksum adjustment differs
    EXPECT_EQ(head, sourceHead);
}

TEST(NameTypeface, RefusesWhatIsNoTrueTypeFontAndWritesNothing)
{
    const test_support::TempFolder folder;
    const QString broken = QString::fromStdString(folder.path() + "/broken.ttf");
    const QString output = QString::fromStdString(folder.path() + "/out.ttf");
    const QByteArray font = contentsOf(MELKO_SOURCE_TYPEFACE);
    // From an empty font the cut case below would be just the empty case again.
    ASSERT_FALSE(font.isEmpty());
    struct Case {
        const char* what;
        QByteArray contents;
        const char* message;
    };
    // A font file starts with 12 bytes and 16 more per table, so 400 bytes hold a directory of up
    // to 24 tables, but not the tables it points to.
    const Case cases[] = {
        {"empty", QByteArray(), "ends inside a table"},
        {"text", QByteArray("not a font at all, only some text"), "not a TrueType font"},
        {"cut after the directory", font.left(400), "outside the file"},
    };
    for (const Case& each : cases) {
        ASSERT_TRUE(written(broken, each.contents)) << each.what;
        const RenameRun run = renamed(broken, output, "Interstate-Bold");
        EXPECT_EQ(run.exitCode, 1) << each.what;
        EXPECT_TRUE(run.errors.contains(each.message)) << each.what << ": " << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << each.what;
    }
    const RenameRun missing = renamed(folder.path().c_str() + QString("/none.ttf"), output, "Interstate-Bold");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains("cannot read")) << missing.errors.toStdString();
    // An unusable family name ends with 2, unlike an input file that is refused, which ends with
    // 1.
    EXPECT_EQ(renamed(MELKO_SOURCE_TYPEFACE, output, "Two Words").exitCode, 2);
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace

// The two plain-text reports on the clipboard, with Qt's offscreen platform in this process:
// the support-case report of a read model, with its chat records split at stored line breaks
// under a 40-byte sender column and un-escaped, and the summary's text, which keeps every
// posting on one line as stored.
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryReportToClipboardService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/QtApplicationEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

const auto* const environment =
    testing::AddGlobalTestEnvironment(new test_support::QtApplicationEnvironment("clipboard reports test"));

std::string clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8().toStdString();
}

struct Line {
    std::string sender;
    std::string text;
    int64_t atMs;
};

ChatRecord recordOf(const std::vector<Line>& lines)
{
    ChatRecord record;
    for (const Line& line : lines) {
        SmartPtr<Posting> posting(new Posting);
        posting->senderName = line.sender;
        posting->postType = CHAT;
        posting->text = line.text;
        posting->tokens = {"-1"};
        posting->time = DateTime::fromISO8601("2026-12-16T10:00:00.000Z");
        posting->time.addMs(static_cast<long>(line.atMs));
        record.emplace(std::make_pair(posting->time, posting->senderName), posting);
    }
    return record;
}

// The column counts bytes: 40 bytes in 39 characters, and 45 bytes.
const std::string cName40 = "Jürgen Friedemann-Oberhollenzer, Berlin";
const std::string cName45 = "Jürgen Friedemann-Oberhollenzer, Berlin Süd";
const std::string cSpaces = std::string(40, ' ');

class ReportOfAReadModel : public testing::Test {
protected:
    ReportOfAReadModel()
        : services(new service::ServiceRepository),
          objects(application::service::DO_Repository::createIsolated_Repository(services.get())),
          model(new test_support::InquiryRdModelProjectionDouble)
    {
    }
    ~ReportOfAReadModel() override
    {
        model.reset();
        objects.reset();
    }

    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model;
};

TEST_F(ReportOfAReadModel, AnEmptyCaseGivesNineteenLinesWithAllSixLabels)
{
    QGuiApplication::clipboard()->setText("left over");
    InquiryReportToClipboardService::copyReportToClipboard(model, *objects);
    EXPECT_EQ(clipboardText(), "ID:\n0\n\n"
                               "Titel:\n\n\n"
                               "Kunde:\n\n\n\n\n"
                               "Supportfall-Beschreibung:\n\n\n"
                               "Notizen:\n\n\n"
                               "Chat:\n\n");
}

TEST_F(ReportOfAReadModel, SectionsTakeTheNotesAndTheChatButNotTheHistory)
{
    model->answers.inquiryId = 4711;
    model->answers.title = "Drucker";
    model->answers.clientCompanyName = "Müller GmbH";
    model->answers.clientName = "Jana Müller";
    model->answers.clientPhone = "+49 30 1234";
    model->answers.descriptionContent = "druckt nicht &lt;leer&gt;\nseit Montag";
    model->answers.notesRecords = recordOf({{"Ben", "Treiber prüfen", 0}});
    model->answers.chatRecords = recordOf({{"Jana", "Hallo", 0}, {"Ben", "Moment", 1000}});
    model->answers.historyRecords = recordOf({{"System", "Sitzung beendet", 0}});

    InquiryReportToClipboardService service(model, *objects);
    service.copyReport();
    EXPECT_EQ(clipboardText(), "") << "no report made yet";
    service.createReport();
    service.createReport(); // replaces, never appends
    const std::string expected = "ID:\n4711\n\n"
                                 "Titel:\nDrucker\n\n"
                                 "Kunde:\nMüller GmbH\nJana Müller\n+49 30 1234\n\n"
                                 "Supportfall-Beschreibung:\ndruckt nicht &lt;leer&gt;\nseit Montag\n\n"
                                 "Notizen:\n" +
                                 ("Ben" + cSpaces.substr(3) + "Treiber prüfen\n") + "\n\n" + "Chat:\n" +
                                 ("Jana" + cSpaces.substr(4) + "Hallo\n") + ("Ben" + cSpaces.substr(3) + "Moment\n") +
                                 "\n";
    EXPECT_EQ(service.report(), expected);
    service.copyReport();
    EXPECT_EQ(clipboardText(), expected);
}

TEST(ChatRecordAsText, SplitsAtStoredLineBreaksUnderTheSenderColumnAndUnescapes)
{
    ASSERT_EQ(cName40.size(), 40u);
    ASSERT_EQ(cName45.size(), 45u);
    struct Case {
        std::vector<Line> lines;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { {}, "" },
        { { { "Ann", "", 0 } }, "Ann" + cSpaces.substr(3) + "\n" },
        { { { "Ann", "eins&#xA;&#xA;zwei", 0 } },
            "Ann" + cSpaces.substr(3) + "eins\n" + "Ann" + cSpaces.substr(3) + "\n" + "Ann" + cSpaces.substr(3)
                + "zwei\n" },
        { { { "Ann", "Ende&#xA;", 0 } }, "Ann" + cSpaces.substr(3) + "Ende\n" + "Ann" + cSpaces.substr(3) + "\n" },
        // The break is case-sensitive: "&#xa;" is no break and stays as written.
        { { { "Ann", "a&#xa;b", 0 } }, "Ann" + cSpaces.substr(3) + "a&#xa;b\n" },
        { { { cName40, "direkt", 0 } }, cName40 + "direkt\n" },
        { { { cName45, "direkt", 0 } }, cName45 + "direkt\n" },
        { { { "Ann", "a &lt; b &amp; c &quot;d&quot; &apos;e&apos; &gt;", 0 } },
            "Ann" + cSpaces.substr(3) + "a < b & c \"d\" 'e' >\n" },
        // An escaped escape is undone once, so a text that shows "&lt;" keeps showing it.
        { { { "Ann", "&amp;lt;", 0 } }, "Ann" + cSpaces.substr(3) + "&lt;\n" },
        // By time first, then by sender.
        { { { "Zoe", "drei", 2000 }, { "Bob", "zwei", 1000 }, { "Ann", "zwei b", 1000 } },
            "Ann" + cSpaces.substr(3) + "zwei b\n" + "Bob" + cSpaces.substr(3) + "zwei\n" + "Zoe" + cSpaces.substr(3)
                + "drei\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(InquiryReportToClipboardService::getChatRecordAsString(recordOf(c.lines)), c.expected)
            << (c.lines.empty() ? std::string("no posting") : c.lines.front().text);
}

TEST(SummaryAsText, AnEmptySummaryKeepsItsThreeLabelsAndTheirLineBreaks)
{
    const SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue);
    EXPECT_EQ(InquiryAbstractToClipboardService::createReport(summary), "Supporter:\n\n\n"
                                                                        "Nachrichten:\n\n\n"
                                                                        "Verlauf:\n\n\n");
}

TEST(SummaryAsText, EveryPostingTakesOneLineAsStoredUnderTheSenderColumn)
{
    const SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue);
    summary->supporterDisplayName = "Ben Berater";
    summary->chatRecord = recordOf({{cName45, "lang", 2000},
                                    {"Jana", "eins&#xA;zwei &lt;3 &amp;lt;", 0},
                                    {cName40, "genau", 1000}});
    summary->historyRecord = recordOf({{"System", "Sitzung beendet", 0}});
    QGuiApplication::clipboard()->setText("left over");
    InquiryAbstractToClipboardService::copyReportToClipboard(summary);
    EXPECT_EQ(clipboardText(), "Supporter:\nBen Berater\n\n"
                               "Nachrichten:\n" +
                                   ("Jana" + cSpaces.substr(4) + "eins&#xA;zwei &lt;3 &amp;lt;\n") +
                                   (cName40 + "genau\n") + (cName45 + "lang\n") + "\n\n" + "Verlauf:\n" +
                                   ("System" + cSpaces.substr(6) + "Sitzung beendet\n") + "\n\n");
}

} // namespace

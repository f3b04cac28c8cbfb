// The chat panels over the real chats of a support case, run as the command of the test
// connection server: client A, on a worker, is the supporter's side and writes into the case's
// chats; client B, on the main thread, is the customer taking part in the case's session, and
// his chat and history panels show his live read model of the case. The process clock, frozen
// by the test, drives the 5000 ms reading time and the server's time of both clients. Offscreen,
// or, with MELKO_DIALOG_SCREENSHOTS set, on an X display of its own, where the entries are
// saved as pictures and their colours read from the screen.
#include "e2e/LiveCaseClient.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "e2e/WindowShots.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "time/TestClock.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using test_support::LiveClient;
using test_support::LiveMeeting;

constexpr uint64_t cMicrosecondsPerMs = 1000;
constexpr int64_t cDayMs = 86400 * 1000;

bool underX() { return std::getenv("MELKO_DIALOG_SCREENSHOTS") != nullptr; }

// The texts of a chat record, in its order.
std::vector<std::string> texts(const dm::ChatRecord& record)
{
    std::vector<std::string> found;
    for (const auto& entry : record)
        if (entry.second)
            found.push_back(entry.second->text);
    return found;
}

// A panel's entries and the separators above them, top to bottom.
struct Output {
    std::vector<ChatRecordWidget*> entries;
    std::vector<QFrame*> separators;
};

Output outputOf(ChatBase& panel)
{
    Output output;
    QLayout* layout = panel.chatOutput()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* shown = layout->itemAt(i)->widget();
        if (auto* entry = qobject_cast<ChatRecordWidget*>(shown))
            output.entries.push_back(entry);
        else if (auto* separator = qobject_cast<QFrame*>(shown))
            output.separators.push_back(separator);
    }
    return output;
}

bool markerShown(const ChatRecordWidget* entry)
{
    return !entry->newMessageLabel()->pixmap(Qt::ReturnByValue).isNull();
}

class ChatPanelsE2E : public test_support::TwoClientsOnTheServer<LiveClient> {
protected:
    void SetUp() override
    {
        // The panels are widgets: B's objects live on the main thread with them.
        b.services.onMainThread = true;
        TwoClientsOnTheServer::SetUp();
    }
    void TearDown() override
    {
        hx::time::test_clock::freeze(false);
        history.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A's case with a supporter, a chat, a history and a session with its chat; B, a customer
    // taking part in the session, follows the case with his live read model.
    void prepare()
    {
        ASSERT_TRUE(a.record("Computer", "chat", true));
        a.inquiry = ::dynamic_pointer_cast<dm::Inquiry>(a.record("Inquiry", "chat", true));
        ASSERT_TRUE(a.inquiry);
        a.chats = {a.chat(), a.chat(), a.chat()};
        ASSERT_TRUE(a.chats[0] && a.chats[1] && a.chats[2]);
        std::vector<std::string> chats;
        a.run([&] {
            for (const auto& chat : a.chats)
                chats.push_back(chat->getIdentity());
            a.inquiry->set(std::string("Drucker"));
            a.supporter = a.objects->createDistributed<dm::Supporter>();
            a.supporter->companyAccountIdentity(dm::CompanyAccountIdentity("CompanyAccount~e2e"));
            a.inquiry->overtakeInquiryBySupporter(a.supporter);
            auto& users = *a.objects->distributedRepository();
            a.session = ::dynamic_pointer_cast<LiveMeeting>(users.resolve(LiveMeeting::type()));
            a.session->chat = chats[2];
            users.onCreationDone(SmartPtr<dm::DomainObject>(a.session.get()));
            a.inquiry->assignSession(a.session);
            supporterIdentity = a.supporter->userIdentity();
        });

        b.inquiry = ::dynamic_pointer_cast<dm::Inquiry>(b.record("Inquiry", "chat", false));
        ASSERT_TRUE(b.inquiry);
        b.chats = {b.chat(chats[0]), b.chat(chats[1])};
        ASSERT_TRUE(b.chats[0] && b.chats[1]);
        auto& users = *b.objects->distributedRepository();
        b.customer = ::dynamic_pointer_cast<test_support::TestLoggedOnUser>(users.resolve(test_support::TestLoggedOnUser::type()));
        b.customer->set(dm::ComputerIdentity("Computer~chat"));
        users.onCreationDone(SmartPtr<dm::DomainObject>(b.customer.get()));
        b.customer->alias("Kim");
        b.model = b.objects->createLocal_w_Name<dm::InquiryRdModelProjectionActive>(
            "InquiryRdModelProjection~chat", b.inquiry, dm::InquiryRdModelProjectionActive::Chats(b.chats[0], b.chats[1]));
        ASSERT_TRUE(b.model);
        ASSERT_TRUE(b.eventually([&] { return b.model->isAssigned() && b.model->hasAssignedSession(); }));
        static_cast<LiveMeeting*>(b.model->assignedSession().get())->everyoneTakesPart = true;
        ASSERT_TRUE(b.eventually([&] { return b.model->assignedSessionChat() && b.model->isConnectedToServer(); }));
        ASSERT_TRUE(b.model->isMySelfInteresstedInChat(SmartPtr<dm::User>(b.customer.get())));
    }
    // B's chat panel, shown and bound as the in-session view binds it.
    void bindChatPanel()
    {
        panel = std::make_unique<SingleChatView>();
        panel->resize(400, 500);
        amounts = std::make_unique<QSignalSpy>(panel.get(), &SingleChatView::amountChanged);
        panel->bindDataForClientWithInput(*b.objects, SmartPtr<dm::InquiryRdModelProjection>(b.model.get()),
                                          SmartPtr<dm::User>(b.customer.get()));
        panel->show();
        QApplication::setActiveWindow(panel.get());
        pump([] { return false; }, 1);
    }
    // The process clock stands still from here on; the first posting falls a second after the
    // start of a minute of the server's time.
    void freezeAtTheStartOfAMinute()
    {
        hx::time::test_clock::freeze(true);
        int64_t second = 0;
        a.run([&] { second = a.services.rpc->currentServerTime().seconds; });
        after(((60 - second % 60) % 60 + 1) * 1000);
    }
    void after(int64_t ms)
    {
        hx::time::test_clock::advance(static_cast<uint64_t>(ms) * cMicrosecondsPerMs);
        QCoreApplication::processEvents();
    }
    // A's supporter writes into the case's chat; B's panel shows it.
    void supporterWrites(const std::string& text, size_t entries)
    {
        a.run([&] { a.chats[0]->postChat("Max", supporterIdentity, text); });
        ASSERT_TRUE(pump([&] { return panel->lastPosting() && panel->lastPosting()->text == text; }))
            << text;
        EXPECT_EQ(outputOf(*panel).entries.size(), entries) << text;
    }
    bool pump(const std::function<bool()>& condition, int seconds = 20)
    {
        return test_support::eventuallyOnMainThread(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return condition();
            },
            seconds);
    }
    int lastAmount() const { return amounts->isEmpty() ? -1 : amounts->last().at(0).toInt(); }
    void enter()
    {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(panel.get(), &enter);
    }
    void leave()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(panel.get(), &leave);
    }
    // The panel as the screen shows it under X, else as it paints itself.
    QImage picture(ChatBase& shown, const char* name)
    {
        pump([] { return false; }, 1);
        return underX() ? window_shots::screenshot(shown, name) : shown.grab().toImage();
    }
    // The part of the picture that an entry covers, with the separator above it, saved beside
    // the program when shown on X.
    QImage entryPicture(const QImage& whole, ChatBase& shown, ChatRecordWidget* entry, const char* name)
    {
        const QRect area(entry->mapTo(&shown, QPoint(0, -2)), entry->size() + QSize(0, 2));
        const QImage part = whole.copy(area);
        if (underX())
            part.save(QCoreApplication::applicationDirPath() + "/dialog_screenshots/" + name);
        return part;
    }
    // The colours an entry shows: its background below the separator, the two separator rows,
    // and the name in the name colour.
    void expectEntryColours(const QImage& part, ChatRecordWidget* entry, const QColor& background, const QColor& separator)
    {
        EXPECT_TRUE(window_shots::near(part.pixelColor(part.width() - 3, part.height() - 3), background));
        for (int row : {0, 1})
            EXPECT_TRUE(window_shots::near(part.pixelColor(part.width() / 2, row), separator)) << "separator row " << row;
        EXPECT_TRUE(window_shots::near(part.pixelColor(part.width() / 2, 2), background)) << "2 pixels, no more";
        const QRect name(entry->nameLabel()->mapTo(entry, QPoint(0, 2)), entry->nameLabel()->size());
        EXPECT_GT(window_shots::count(part, name, QColor("#4f4e52"), 40), 5) << "the name in #4f4e52";
        EXPECT_TRUE(entry->nameLabel()->font().bold());
    }

    dm::UserIdentity supporterIdentity;
    std::unique_ptr<SingleChatView> panel;
    std::unique_ptr<SingleHistoryView> history;
    std::unique_ptr<QSignalSpy> amounts;
};

} // namespace

TEST_F(ChatPanelsE2E, TheSupportersPostingsGroupByMinuteAndAreReadFiveSecondsAfterTheMouseEnters)
{
    prepare();
    bindChatPanel();
    leave();
    freezeAtTheStartOfAMinute();
    supporterWrites("Hallo", 1);
    EXPECT_TRUE(pump([&] { return lastAmount() == 1; })) << "the mouse is away: the posting stays unread";
    after(2000);
    supporterWrites("Wie kann ich helfen?", 1);
    Output output = outputOf(*panel);
    EXPECT_EQ(output.entries[0]->textBrowser()->toPlainText(), "Hallo\nWie kann ich helfen?") << "one author, one minute";
    EXPECT_EQ(output.entries[0]->nameLabel()->text(), "Max");
    EXPECT_TRUE(markerShown(output.entries[0]));
    EXPECT_TRUE(pump([&] { return lastAmount() == 2; }));
    after(6000);
    EXPECT_EQ(lastAmount(), 2) << "nobody looked";

    enter();
    after(3000);
    leave();
    enter();
    after(3000);
    pump([] { return false; }, 1);
    EXPECT_EQ(lastAmount(), 2) << "leaving and entering starts the 5000 ms again";
    after(2100);
    EXPECT_TRUE(pump([&] { return lastAmount() == 0; })) << lastAmount();
    EXPECT_FALSE(markerShown(output.entries[0]));

    after(60000);
    supporterWrites("Noch da?", 2);
    output = outputOf(*panel);
    EXPECT_EQ(output.entries[1]->textBrowser()->toPlainText(), "Noch da?") << "the next minute opens an entry";
    const QImage whole = picture(*panel, "chat_grouped.png");
    expectEntryColours(entryPicture(whole, *panel, output.entries[0], "chat_grouped_entry.png"), output.entries[0],
                       QColor("#f7f7f7"), Qt::white);
}

TEST_F(ChatPanelsE2E, ALessThanSignTypedByTheCustomerReachesBothChatsEscaped)
{
    prepare();
    bindChatPanel();
    freezeAtTheStartOfAMinute();
    supporterWrites("Welche Version?", 1);
    panel->chatInput()->setFocus();
    QTest::keyClicks(panel->chatInput(), "Version < 3");
    QTest::keyClick(panel->chatInput(), Qt::Key_Return);
    EXPECT_TRUE(panel->chatInput()->toPlainText().isEmpty());
    ASSERT_TRUE(pump([&] { return outputOf(*panel).entries.size() == 2; }));
    ChatRecordWidget* own = outputOf(*panel).entries[1];
    EXPECT_EQ(own->textBrowser()->toPlainText(), "Version < 3") << "shown as it was written";
    EXPECT_FALSE(markerShown(own));

    dm::ChatRecord caseChat, sessionChat;
    ASSERT_TRUE(a.eventually([&] {
        caseChat = a.chats[0]->getChatRecord();
        sessionChat = a.chats[2]->getChatRecord();
        return caseChat.size() == 2 && sessionChat.size() == 1;
    }));
    EXPECT_EQ(texts(caseChat), (std::vector<std::string>{"Welche Version?", "Version &lt; 3"}));
    EXPECT_EQ(texts(sessionChat), std::vector<std::string>{"Version &lt; 3"});
    a.run([&] { EXPECT_EQ(sessionChat.rbegin()->second->senderName, "Kim"); });

    const QImage whole = picture(*panel, "chat_own_and_foreign.png");
    expectEntryColours(entryPicture(whole, *panel, own, "chat_own_entry.png"), own, Qt::white, QColor("#f7f7f7"));
}

// What a supporter writes in other scripts and shapes crosses the server whole and shows as
// written: right-to-left words beside Latin and digits, emoji with skin tone, a flag and a
// joiner, letters beyond the first 65536, markup, a NUL; a control that turns the direction of
// what follows shows as what it is.
TEST_F(ChatPanelsE2E, ASupportersTextsInOtherScriptsCrossTheServerWholeAndShowAsWritten)
{
    prepare();
    bindChatPanel();
    freezeAtTheStartOfAMinute();
    const std::string arabic = "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf";
    const std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
    const std::string shapes = "e\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa "
                               "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb \xf0\x90\x8c\xb0";
    const std::string markup = "<b>fett</b> <img src=\"/etc/x.png\"> <a href=\"http://x.example\">klick</a>";
    const struct {
        const char* what;
        std::string sent;
        std::string shown;
    } cases[] = {
        {"right to left", arabic + " 123 abc " + hebrew, arabic + " 123 abc " + hebrew},
        {"shapes", shapes, shapes},
        {"markup", markup, markup},
        {"a NUL", std::string("vor\0nach", 8), std::string("vor\0nach", 8)},
        {"a turned file name", "rechnung\xe2\x80\xae" "fdp.exe", "rechnung[U+202E]fdp.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        after(1000); // a posting's time and author are its key
        supporterWrites(c.sent, 1);
        QTextBrowser* browser = outputOf(*panel).entries.at(0)->textBrowser();
        EXPECT_EQ(browser->document()->lastBlock().text().toStdString(), c.shown);
        EXPECT_FALSE(browser->toHtml().contains("<img src=\"/etc")) << "no picture of the peer's";
        EXPECT_FALSE(browser->toHtml().contains("<a href")) << "no link of the peer's";
    }
    picture(*panel, "chat_peer_texts.png");
}

TEST_F(ChatPanelsE2E, APostingOfAnEarlierServerDayShowsItsDate)
{
    prepare();
    freezeAtTheStartOfAMinute();
    hx::time::DateTime written;
    a.run([&] {
        a.chats[0]->postChat("Max", supporterIdentity, "Gestern geschrieben");
        written = a.services.rpc->currentServerTime();
    });
    ASSERT_TRUE(b.eventually([&] { return texts(b.model->assignedChatRecords()).size() == 1; }));
    after(cDayMs);
    bindChatPanel();
    ChatRecordWidget* entry = outputOf(*panel).entries.at(0);
    const QString date = QDateTime::fromSecsSinceEpoch(written.seconds).toString("dd.MM.yyyy");
    EXPECT_EQ(entry->dateLabel()->text(), "<b>" + date + "</b>") << "the server's day has changed";
    const QImage whole = picture(*panel, "chat_earlier_day.png");
    expectEntryColours(entryPicture(whole, *panel, entry, "chat_earlier_day_entry.png"), entry, QColor("#f7f7f7"),
                       Qt::white);
}

TEST_F(ChatPanelsE2E, AFinishedCaseShowsItsSummaryAsFixedContentAndTheHistoryPanelItsHistory)
{
    prepare();
    bindChatPanel();
    history = std::make_unique<SingleHistoryView>();
    history->bindDate(*b.objects, SmartPtr<dm::InquiryRdModelProjection>(b.model.get()),
                      SmartPtr<dm::User>(b.customer.get()));
    a.run([&] {
        a.chats[1]->postChat("System", dm::UserIdentity(), "Sitzung gestartet");
        a.chats[0]->postChat("Max", supporterIdentity, "Erledigt");
    });
    ASSERT_TRUE(pump([&] { return outputOf(*history).entries.size() == 1 && outputOf(*panel).entries.size() == 1; }));
    EXPECT_FALSE(markerShown(outputOf(*history).entries[0])) << "the history marks nothing new";
    EXPECT_EQ(history->chatInput(), nullptr);
    history->copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Sitzung gestartet"));

    EXPECT_TRUE(panel->chatInput()->isEnabled());
    a.run([&] { a.inquiry->close(); });
    ASSERT_TRUE(b.eventually([&] { return b.model->isFinished(); }));
    EXPECT_TRUE(pump([&] { return !panel->chatInput()->isEnabled(); })) << "a finished case takes no more postings";

    auto summaries = std::make_shared<std::vector<SmartPtr<dm::InquiryAbstractValue>>>();
    dm::InquiryAbstractValue::createFrom(
        [summaries](const SmartPtr<dm::InquiryAbstractValue>& made) { summaries->push_back(made); }, b.objects,
        SmartPtr<dm::InquiryRdModelProjection>(b.model.get()));
    ASSERT_TRUE(pump([&] { return !summaries->empty(); }));
    panel = std::make_unique<SingleChatView>();
    panel->setupForShowingFixedContent(*b.objects, summaries->front());
    EXPECT_EQ(panel->chatInput(), nullptr);
    EXPECT_EQ(panel->lineDelim(), nullptr);
    ASSERT_EQ(outputOf(*panel).entries.size(), 1u);
    EXPECT_EQ(outputOf(*panel).entries[0]->textBrowser()->toPlainText(), "Erledigt");
    // A posting that still reaches the case's chat after its end (one on its way at the close)
    // joins the summary: its panel shows it and its copy holds it.
    a.run([&] { a.chats[0]->postChat("Max", supporterIdentity, "Nachtrag"); });
    ASSERT_TRUE(b.eventually([&] { return texts(b.model->assignedChatRecords()).size() == 2; }));
    // The same sender's postings of one minute share an entry.
    EXPECT_TRUE(pump([&] {
        return outputOf(*panel).entries.back()->textBrowser()->toPlainText().contains("Nachtrag");
    })) << outputOf(*panel).entries.back()->textBrowser()->toPlainText().toStdString();
    panel->copyButton()->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("Erledigt"));
    EXPECT_TRUE(copied.contains("Nachtrag"));
}

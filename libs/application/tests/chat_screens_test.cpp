// Screenshots of the chat panels on an X display of their own: a chat with own and foreign
// postings, a grouped entry and an entry of an earlier day; the chat button's badge at 5, 99
// and above 99; the emoticon picker opened near the lower right corner of the screen; texts of
// peers in other scripts, in the chat and in a summary's history. The
// colours, places and sizes the panels promise are read from the shots.
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/EmoticonsButtonGroup.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/QtApplicationEnvironment.h"
#include "support/ScriptedRpc.h"
#include "support/QtOnVirtualDisplay.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Gives the whole test program one X server and one Qt application. The tests reach it through
// `chatScreens`.
class ChatScreensEnvironment : public test_support::QtApplicationEnvironment {
public:
    ChatScreensEnvironment() : QtApplicationEnvironment("chat screens test") {}
    void SetUp() override
    {
        // The server is started and Qt pointed at it before the base's SetUp, because a
        // QApplication connects to its display when it is constructed and cannot be moved to
        // another one later.
        display = std::make_unique<test_support::VirtualDisplay>(
            std::vector<std::string>{"-screen", "0", "800x600x24"});
        test_support::pointQtAt(*display);
        QtApplicationEnvironment::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: Qt has to let go of the display while the X server still runs,
        // since a client that loses its connection is ended.
        QtApplicationEnvironment::TearDown();
        display.reset();
    }
    std::unique_ptr<test_support::VirtualDisplay> display;
};

// Registered during static initialisation, so it is known before the tests run. googletest owns
// and deletes the environment; this pointer only lets the fixture ask for the display.
auto* const chatScreens =
    static_cast<ChatScreensEnvironment*>(testing::AddGlobalTestEnvironment(new ChatScreensEnvironment));

// The window as the X server shows it, kept beside the program.
QImage chatScreenshot(QWidget& window, const std::string& name)
{
    // EXPECT and not ASSERT, as ASSERT needs a function returning void. After a timeout the
    // failure is recorded and the shot is taken all the same.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Exposure alone does not mean the final picture: layout, restyling and repaint are queued
    // events that can queue further ones, hence several turns.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    // Reads the pixels from the screen instead of rendering the widget anew. The shot's origin is
    // the window's top left corner, so coordinates from mapTo(&window, ...) index it directly.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/chat_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + QString::fromStdString(name));
    return shot;
}

// The whole screen, for the popup that is a window of its own.
QImage screenScreenshot(const std::string& name)
{
    // There is no widget here to wait for, so a fixed time passes with events being handled.
    QTest::qWait(200);
    // Window id 0 grabs the entire screen, which makes pixel positions in the shot equal to global
    // screen coordinates.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/chat_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + QString::fromStdString(name));
    return shot;
}

// Makes a new chat posting per call. The identity is derived from the name, so "Bo Berater"
// becomes "User~Bo Berater" and different names count as different people.
SmartPtr<application::dm::Posting> chatLine(const std::string& sender, int64_t seconds, const std::string& text)
{
    SmartPtr<application::dm::Posting> made(new application::dm::Posting);
    made->senderName = sender;
    made->time = application::dm::DateTime(seconds, 0);
    made->text = text;
    made->postType = application::dm::CHAT;
    made->senderIdentity = application::dm::UserIdentity("User~" + sender);
    made->tokens = {"-1"};
    return made;
}

// Takes a chat posting with empty text and turns it into a log entry. Its wording comes from the
// tokens: {"Bo", "4"}, for example, is shown as a line with "Fernwartung begonnen".
SmartPtr<application::dm::Posting> logLine(const std::string& sender, int64_t seconds, std::vector<std::string> tokens)
{
    SmartPtr<application::dm::Posting> made = chatLine(sender, seconds, "");
    made->postType = application::dm::LOG;
    made->tokens = std::move(tokens);
    return made;
}

// A case of Kim Kunde's whose server time is 2014-03-05 10:15 UTC.
class ChatScreens : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a display the test is skipped here, before any widget is made; the test body
        // does not run then and `objects` stays null.
        if (chatScreens->display->name().empty())
            GTEST_SKIP() << "no X display: " << chatScreens->display->failure();
        // The server's answer is fixed, so what counts as today or an earlier day does not depend
        // on the machine's clock.
        rpc->answerServerTime(hx::time::DateTime(application::dm::DateTime(now, 0)));
        // The scripted service is registered before the repository is created over the same
        // services.
        services.registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        me->alias("Kim Kunde");
    }
    void bind(SingleChatView& panel)
    {
        panel.bindDataForClientWithInput(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                                         SmartPtr<application::dm::User>(me.get()));
    }

    const int64_t now = 1394014500;
    // Whole minute at or before `now`; 1394014500 is a multiple of 60, so both are equal at
    // present. Postings are placed backwards from it, for example minute - 600 is 10:05:00.
    const int64_t minute = now - now % 60;
    // Declared before `objects`, which holds on to its address: members are destroyed in reverse
    // order, so the repository goes first.
    service::ServiceRepository services;
    SmartPtr<test_support::ScriptedRpc> rpc{new test_support::ScriptedRpc};
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<application::dm::LoggedOnUser> me{new application::dm::LoggedOnUser};
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model{new test_support::InquiryRdModelProjectionDouble};
};

TEST_F(ChatScreens, AChatWithOwnAndForeignPostingsInTheirColours)
{
    // Four postings give three entries: the one from two days before, the two of 10:05:00 and
    // 10:05:10 joined into one, and Kim's own of 10:10. The record is keyed by time and sender, so
    // a pair must not repeat.
    for (const auto& line : {chatLine("Bo Berater", minute - 86400 * 2, "Gestern ging es nicht (coffee)"),
                             chatLine("Bo Berater", minute - 600, "Guten Morgen!"),
                             chatLine("Bo Berater", minute - 590, "Ich sehe mir das an :-)"),
                             chatLine("Kim Kunde", minute - 300, "Danke, der Drucker druckt nicht.")})
        model->answers.chatRecords[{line->time, line->senderName}] = line;
    SingleChatView panel;
    panel.resize(420, 560);
    panel.show();
    bind(panel);
    const QImage shot = chatScreenshot(panel, "chat_panel.png");

    std::vector<QWidget*> shown;
    QLayout* layout = panel.chatOutput()->layout();
    // Layout items without a widget, such as spacers, return null and are passed over, which keeps
    // the separator and record pairs aligned.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            shown.push_back(widget);
    // Has to be an ASSERT: the loop below indexes up to shown[5].
    ASSERT_EQ(shown.size(), 6u) << "three entries, each below its separator";
    const QColor white(Qt::white), grey("#f7f7f7");
    // In order of time: two foreign entries, then the own one. Separators have the opposite colour
    // of their entry.
    const QColor backgrounds[] = {grey, grey, white};
    const QColor separators[] = {white, white, grey};
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entry);
        QWidget* separator = shown[2 * entry];
        QWidget* record = shown[2 * entry + 1];
        EXPECT_EQ(separator->height(), 2);
        const QPoint sep = separator->mapTo(&panel, QPoint(separator->width() / 2, 0));
        EXPECT_EQ(shot.pixelColor(sep), separators[entry]);
        EXPECT_EQ(shot.pixelColor(sep + QPoint(0, 1)), separators[entry]);
        // Close to the lower right corner, to hit the background and not a letter.
        const QPoint inside = record->mapTo(&panel, QPoint(record->width() - 3, record->height() - 3));
        EXPECT_EQ(shot.pixelColor(inside), backgrounds[entry]);
        auto* name = record->findChild<QLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->font().bold());
        // Smoothed glyph edges blend with the background, so one pixel of the exact colour
        // anywhere in the label is enough. The flag ends both loops.
        bool nameColour = false;
        const QRect area(name->mapTo(&panel, QPoint(0, 0)), name->size());
        for (int y = area.top(); y <= area.bottom() && !nameColour; ++y)
            for (int x = area.left(); x <= area.right() && !nameColour; ++x)
                nameColour = shot.pixelColor(x, y) == QColor("#4f4e52");
        EXPECT_TRUE(nameColour) << "the name is drawn in #4f4e52";
    }
}

TEST_F(ChatScreens, TheBadgeAtFiveNinetyNineAndAbove)
{
    QWidget window;
    window.resize(200, 150);
    std::vector<ButtonWithChatCounter*> buttons;
    for (int row = 0; row < 4; ++row) {
        auto* button = new ButtonWithChatCounter("Chat", &window);
        // A plain white button with its text on the left: any other colour near the right end can
        // only come from the badge.
        button->setStyleSheet("QPushButton { background: white; border: none; text-align: left; }");
        button->setGeometry(0, row * 36, 200, 34);
        button->setPixmapPath(":/shared/chat_notify_orange.png");
        buttons.push_back(button);
    }
    const int counts[] = {0, 5, 99, 100};
    for (int row = 0; row < 4; ++row)
        buttons[row]->setChatCount(counts[row]);
    window.show();
    const QImage shot = chatScreenshot(window, "chat_badges.png");
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(counts[row]);
        // Rows are 36 apart and buttons 34 high, so row 2 spans 72 to 105 with its middle at 89. A
        // centred badge of 20 leaves 7 pixels above it, which makes offset 6 the last white one.
        const int middle = row * 36 + 17;
        EXPECT_EQ(shot.pixelColor(169, middle), QColor(Qt::white)) << "the badge starts at x = 170";
        EXPECT_EQ(shot.pixelColor(190, middle), QColor(Qt::white)) << "and is 20 pixels wide";
        EXPECT_EQ(shot.pixelColor(179, row * 36 + 6), QColor(Qt::white)) << "and 20 pixels high, centred";
        // One pixel inside the badge's left edge; coloured for 5, 99 and 100, white for 0.
        EXPECT_EQ(shot.pixelColor(171, middle) != QColor(Qt::white), counts[row] != 0) << "no badge at 0";
    }
}

TEST_F(ChatScreens, ThePickerNearTheLowerRightCorner)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // bottomRight() is the last pixel inside the area: with all of 800x600 available it is (799,
    // 599) and the cursor goes to (795, 595). A picker opening from there to the right and down
    // would leave the screen.
    QCursor::setPos(available.bottomRight() - QPoint(4, 4));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EmoticonsButtonGroup* picker = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    const QImage shot = screenScreenshot("emoticon_picker.png");
    // Equality, not just "inside": the picker must lie flush with both edges, window frame
    // included.
    EXPECT_EQ(picker->frameGeometry().right(), available.right());
    EXPECT_EQ(picker->frameGeometry().bottom(), available.bottom());
    EXPECT_GE(shot.pixelColor(picker->geometry().topLeft() + QPoint(16, 7)).lightness(), 250)
        << "white between the emoticons";
}

// Texts of peers in other scripts and shapes, in the chat and in the summary's history: Arabic
// and Hebrew with Latin and digits, accents stacked on a letter, emoji with skin tone, a flag
// and joiners, letters beyond the first 65536, a word of 500 letters, markup, an empty posting,
// a NUL in a name and a posting, and log lines whose name or file name is Arabic or holds
// U+202E. Every entry stays within the window, the long word wraps, and the log lines read left
// to right.
TEST_F(ChatScreens, PeerTextsInOtherScriptsStayInTheWindowAndInTheirOrder)
{
    // UTF-8 written as bytes. A hex escape swallows every hex digit that follows, so a digit or a
    // letter from a to f must not come directly after one.
    const std::string arabic = "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf \xd8\xb9\xd9\x84\xd9\x8a";
    const std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";
    // Turns the text after it right to left: "a", this character and "txt.exe" would be displayed
    // as "aexe.txt", hiding the real ending.
    const std::string override = "\xe2\x80\xae";
    const std::string shapes = "e\xcc\x81\xcc\xa3 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa "
                               "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb \xf0\x90\x8c\xb0\xf0\x90\x8c\xb1 "
                               "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7";
    // Names and texts with a NUL need the explicit length (2 + 1 + 7 = 10 and 3 + 1 + 4 = 8),
    // otherwise the string would end at the NUL. The times all differ, so no posting replaces
    // another in the record.
    const std::vector<SmartPtr<application::dm::Posting>> lines = {
        chatLine(arabic, minute - 900, arabic + " 123 abc " + hebrew),
        chatLine("Bo Berater", minute - 800,
                 "<b>fett</b> &amp; <img src=\"/etc/x.png\"> <a href=\"http://x.example\">klick</a>"),
        chatLine("Bo Berater", minute - 700, std::string(500, 'W')),
        chatLine(std::string(500, 'N'), minute - 690, shapes),
        chatLine("Bo Berater", minute - 680, ""),
        chatLine(std::string("Bo\0Berater", 10), minute - 670, std::string("vor\0nach", 8)),
        logLine(arabic, minute - 600, {"/home/kim/rechnung" + override + "fdp.exe", "Kim Kunde", "0"}),
        logLine(arabic, minute - 500, {arabic, "4"}),
        logLine("Bo Berater", minute - 400, {"/home/kim/a" + override + "txt.exe", "2"}),
        logLine("Bo Berater", minute - 300, {"Bo" + override + "Berater", "4"}),
    };
    for (const auto& line : lines)
        model->answers.chatRecords[{line->time, line->senderName}] = line;
    SingleChatView panel;
    panel.resize(420, 560);
    panel.show();
    bind(panel);
    chatScreenshot(panel, "peer_texts_chat_end.png");
    // Scrolls to 200 pixels below the top, so that a second shot shows other entries than the
    // first.
    panel.scrollArea()->verticalScrollBar()->setValue(200);
    chatScreenshot(panel, "peer_texts_chat_middle.png");
    const QRect view = panel.scrollArea()->viewport()->rect();
    // Direct children only, because geometry() is relative to the parent and deeper widgets would
    // be measured from another origin.
    for (QWidget* entry : panel.chatOutput()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_LE(entry->geometry().right(), view.right()) << "no entry grows beyond the window";

    SmartPtr<application::dm::InquiryAbstractValue> summary(new application::dm::InquiryAbstractValue);
    // The same postings go into the summary, so both views are tried with identical content.
    for (const auto& line : lines)
        summary->historyRecord[{line->time, line->senderName}] = line;
    SingleHistoryView history;
    history.resize(420, 560);
    history.show();
    history.setupForShowingFixedContent(*objects, summary);
    chatScreenshot(history, "peer_texts_history.png");
    for (auto* entry : history.chatOutput()->findChildren<ChatRecordWidget*>()) {
        // The log sentence is looked for in the last block of an entry's document; the filter
        // below picks the entries made from token "4".
        const QTextBlock line = entry->textBrowser()->document()->lastBlock();
        if (line.text().contains(QString::fromUtf8("Fernwartung begonnen"))) {
            // Left to itself, Qt takes a block's direction from its first strong character, so a
            // line beginning with the Arabic name would run right to left.
            EXPECT_EQ(line.textDirection(), Qt::LeftToRight) << line.text().toStdString();
        }
    }
}

} // namespace

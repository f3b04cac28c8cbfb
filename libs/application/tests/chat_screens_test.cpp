// Screenshots of the chat panels on an X display of their own: a chat with own and foreign
// postings, a grouped entry and an entry of an earlier day; the chat button's badge at 5, 99
// and above 99; the emoticon picker opened near the lower right corner of the screen. The
// colours, places and sizes the panels promise are read from the shots.
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/EmoticonsButtonGroup.h"
#include "presentation/chat/SingleChatView.h"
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
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class ChatScreensEnvironment : public test_support::QtApplicationEnvironment {
public:
    ChatScreensEnvironment() : QtApplicationEnvironment("chat screens test") {}
    void SetUp() override
    {
        display = std::make_unique<test_support::VirtualDisplay>(
            std::vector<std::string>{"-screen", "0", "800x600x24"});
        test_support::pointQtAt(*display);
        QtApplicationEnvironment::SetUp();
    }
    void TearDown() override
    {
        QtApplicationEnvironment::TearDown();
        display.reset();
    }
    std::unique_ptr<test_support::VirtualDisplay> display;
};

auto* const chatScreens =
    static_cast<ChatScreensEnvironment*>(testing::AddGlobalTestEnvironment(new ChatScreensEnvironment));

// The window as the X server shows it, kept beside the program.
QImage chatScreenshot(QWidget& window, const std::string& name)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/chat_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + QString::fromStdString(name));
    return shot;
}

// The whole screen, for the popup that is a window of its own.
QImage screenScreenshot(const std::string& name)
{
    QTest::qWait(200);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/chat_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/" + QString::fromStdString(name));
    return shot;
}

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

class ChatScreens : public testing::Test {
protected:
    void SetUp() override
    {
        if (chatScreens->display->name().empty())
            GTEST_SKIP() << "no X display: " << chatScreens->display->failure();
    }
};

TEST_F(ChatScreens, AChatWithOwnAndForeignPostingsInTheirColours)
{
    service::ServiceRepository services;
    SmartPtr<test_support::ScriptedRpc> rpc(new test_support::ScriptedRpc);
    const int64_t now = 1394014500; // 2014-03-05 10:15 UTC
    rpc->answerServerTime(hx::time::DateTime(application::dm::DateTime(now, 0)));
    services.registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
    std::unique_ptr<application::service::DO_Repository> objects(
        application::service::DO_Repository::createIsolated_Repository(&services));
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    me->alias("Kim Kunde");
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model(new test_support::InquiryRdModelProjectionDouble);
    const int64_t minute = now - now % 60;
    for (const auto& line : {chatLine("Bo Berater", minute - 86400 * 2, "Gestern ging es nicht (coffee)"),
                             chatLine("Bo Berater", minute - 600, "Guten Morgen!"),
                             chatLine("Bo Berater", minute - 590, "Ich sehe mir das an :-)"),
                             chatLine("Kim Kunde", minute - 300, "Danke, der Drucker druckt nicht.")})
        model->answers.chatRecords[{line->time, line->senderName}] = line;
    SingleChatView panel;
    panel.resize(420, 560);
    panel.show();
    panel.bindDataForClientWithInput(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                                     SmartPtr<application::dm::User>(me.get()));
    const QImage shot = chatScreenshot(panel, "chat_panel.png");

    std::vector<QWidget*> shown;
    QLayout* layout = panel.chatOutput()->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            shown.push_back(widget);
    ASSERT_EQ(shown.size(), 6u) << "three entries, each below its separator";
    const QColor white(Qt::white), grey("#f7f7f7");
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
        const QPoint inside = record->mapTo(&panel, QPoint(record->width() - 3, record->height() - 3));
        EXPECT_EQ(shot.pixelColor(inside), backgrounds[entry]);
        auto* name = record->findChild<QLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->font().bold());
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
        const int middle = row * 36 + 17;
        EXPECT_EQ(shot.pixelColor(169, middle), QColor(Qt::white)) << "the badge starts at x = 170";
        EXPECT_EQ(shot.pixelColor(190, middle), QColor(Qt::white)) << "and is 20 pixels wide";
        EXPECT_EQ(shot.pixelColor(179, row * 36 + 6), QColor(Qt::white)) << "and 20 pixels high, centred";
        EXPECT_EQ(shot.pixelColor(171, middle) != QColor(Qt::white), counts[row] != 0) << "no badge at 0";
    }
}

TEST_F(ChatScreens, ThePickerNearTheLowerRightCorner)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(available.bottomRight() - QPoint(4, 4));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EmoticonsButtonGroup* picker = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    const QImage shot = screenScreenshot("emoticon_picker.png");
    EXPECT_EQ(picker->frameGeometry().right(), available.right());
    EXPECT_EQ(picker->frameGeometry().bottom(), available.bottom());
    EXPECT_GE(shot.pixelColor(picker->geometry().topLeft() + QPoint(16, 7)).lightness(), 250)
        << "white between the emoticons";
}

} // namespace

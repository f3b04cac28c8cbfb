// The chat panels of a support case, offscreen: the emoticon table and picker, the entry
// widget, the chat base's grouping, input and delimiter (through the chat panel), the unread
// counters and badge, and the chat and history panels bound to a scripted read model with the
// process clock stepped by the test.
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/ChatCounter.h"
#include "presentation/chat/ChatCounterContainer.h"
#include "presentation/chat/ChatDisplayText.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/ChatTimer.h"
#include "presentation/chat/EmoticonsButtonGroup.h"
#include "presentation/chat/EmoticonsProvider.h"
#include "presentation/chat/LineDelim.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ChatWithRecord.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/MessageTestSupport.h"
#include "support/QtApplicationEnvironment.h"
#include "support/ScriptedRpc.h"
#include "support/SteppedTimer.h"
#include "time/TestClock.h"
#include "tools/Escaping.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::ChatRecord;
using application::dm::DateTime;
using application::dm::Posting;
using application::dm::PostType;

class ChatPanelsEnvironment : public test_support::QtApplicationEnvironment {
public:
    ChatPanelsEnvironment() : QtApplicationEnvironment("chat panels test") {}
    void SetUp() override
    {
        if (!std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QtApplicationEnvironment::SetUp();
    }
};

const auto* const chatPanelsEnvironment = testing::AddGlobalTestEnvironment(new ChatPanelsEnvironment);

// 2014-03-05 10:15:00 UTC.
const int64_t cChatDay = 1394014500;

// A chat that records what it is asked to post.
class PostedChat : public test_support::ChatWithRecord {
public:
    void postChat(const std::string& sender, const application::dm::UserIdentity&, const std::string& text) override
    {
        posted.push_back(sender + ": " + text);
    }
    // One name for both identities, as a live chat has: the counter container files a chat's
    // counter under the one and the read model looks it up under the other.
    application::dm::ChatIdentity identity() const override { return name; }
    std::string getIdentity() const override { return name; }
    std::vector<std::string> posted;
    std::string name = "Chat~case";
};

SmartPtr<Posting> posting(const std::string& sender, int64_t seconds, const std::string& text,
                          PostType type = application::dm::CHAT, const std::string& identity = "")
{
    SmartPtr<Posting> made(new Posting);
    made->senderName = sender;
    made->time = DateTime(seconds, 0);
    made->text = text;
    made->postType = type;
    made->senderIdentity = application::dm::UserIdentity(identity.empty() ? "User~" + sender : identity);
    made->tokens = {"-1"};
    return made;
}

bool markerShown(const ChatRecordWidget* entry)
{
    return !entry->newMessageLabel()->pixmap(Qt::ReturnByValue).isNull();
}

QColor pixelOf(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

// The services with a scripted RPC whose server time is the chat day, and an isolated store.
class ChatPanelsTest : public testing::Test {
protected:
    ChatPanelsTest()
    {
        rpc = SmartPtr<test_support::ScriptedRpc>(new test_support::ScriptedRpc);
        rpc->answerServerTime(hx::time::DateTime(DateTime(cChatDay, 0)));
        services.registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
    }
    ~ChatPanelsTest() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objects.reset();
    }
    DateTime serverNow() const { return DateTime(rpc->currentServerTime()); }
    void afterMs(int ms)
    {
        hx::time::test_clock::advance(static_cast<uint64_t>(ms) * 1000);
        stepped.ticks(1);
        QCoreApplication::processEvents();
    }

    test_support::SteppedTimer stepped;
    service::ServiceRepository services;
    SmartPtr<test_support::ScriptedRpc> rpc;
    std::unique_ptr<application::service::DO_Repository> objects;
};

// ---- Emoticons

TEST(Emoticons, TheTableAndItsLookUps)
{
    struct Row {
        int index, row, column;
        const char* code;
        const char* file;
    };
    for (const Row& want : {Row{0, 1, 1, ":-D", "emoticon_joy.png"}, Row{4, 2, 2, "(coffee)", "emoticon_coffee.png"},
                            Row{8, 3, 3, "(p)", "emoticon_presentation.png"},
                            Row{14, 3, 5, ":-|", "emoticon_unsure.png"}}) {
        int row = 0, column = 0;
        QString path, code, text;
        ASSERT_TRUE(EmoticonsProvider::getEmoInfo(want.index, row, column, path, code, text));
        EXPECT_EQ(row, want.row);
        EXPECT_EQ(column, want.column);
        EXPECT_EQ(code, want.code);
        EXPECT_EQ(path, QString(":/emoticon/") + want.file);
        EXPECT_FALSE(QPixmap(path).isNull()) << want.file;
        EXPECT_EQ(EmoticonsProvider::imageName(want.index), QString("<img src=\":/emoticon/%1\"/>").arg(want.file));
    }
    for (int outside : {-1, 15}) {
        int row = 7, column = 8;
        QString path = "p", code = "c", text = "t";
        EXPECT_FALSE(EmoticonsProvider::getEmoInfo(outside, row, column, path, code, text));
        EXPECT_EQ(std::make_tuple(row, column, path, code, text), std::make_tuple(7, 8, QString("p"), QString("c"), QString("t")));
    }
    EXPECT_TRUE(EmoticonsProvider::shortcutName(15).isNull());
    EXPECT_TRUE(EmoticonsProvider::imageName(-1).isNull());
    EXPECT_EQ(EmoticonsProvider::shortcutName(QString("(coffee)")), "(coffee)");
    EXPECT_TRUE(EmoticonsProvider::shortcutName(QString("coffee")).isNull());
    EXPECT_EQ(EmoticonsProvider::imageName(QString("emoticon_surpise.png")), "emoticon_surpise.png");
}

TEST(Emoticons, CodesBecomePicturesCaseSensitivelyAndComeBack)
{
    const QString joy = EmoticonsProvider::imageName(0), p = EmoticonsProvider::imageName(8),
                  pause = EmoticonsProvider::imageName(7), no = EmoticonsProvider::imageName(6);
    struct Case {
        QString text, images;
    };
    for (const Case& c : {Case{"(y) und :-d", "(y) und :-d"}, Case{"(p)(pause)", p + pause},
                          Case{"a:-Db", "a" + joy + "b"}, Case{":-(N)", ":-" + no}}) {
        QString converted = c.text;
        EmoticonsProvider::toImage(converted);
        EXPECT_EQ(converted, c.images) << c.text.toStdString();
        EmoticonsProvider::toText(converted);
        EXPECT_EQ(converted, c.text);
    }
    std::string utf8 = "Kaffee? (coffee) ö";
    EmoticonsProvider::toImage(utf8);
    EXPECT_EQ(utf8, "Kaffee? " + EmoticonsProvider::imageName(4).toStdString() + " ö");
    QString otherForm = "<img src=':/emoticon/emoticon_joy.png'/>";
    EmoticonsProvider::toText(otherForm);
    EXPECT_EQ(otherForm, "<img src=':/emoticon/emoticon_joy.png'/>") << "only the exact form turns back";
}

TEST(Emoticons, ThePickerTypesTheChosenCodeAndDeletesItself)
{
    QWidget parent;
    auto* input = new QPlainTextEdit(&parent);
    parent.show();
    input->setPlainText("ab");
    QTextCursor between = input->textCursor();
    between.setPosition(1);
    input->setTextCursor(between);
    QPointer<EmoticonsButtonGroup> picker = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, input);
    ASSERT_EQ(picker->buttons().size(), 15);
    EmoticonPushButton* grin = picker->buttons().at(2);
    EXPECT_EQ(picker->buttons().at(0)->toolTip(), ":-D  :  LOL");
    EXPECT_EQ(grin->objectName(), "pushButton_3_1");
    EXPECT_EQ(grin->size(), QSize(14, 14));
    EXPECT_FALSE(grin->icon().isNull());
    EXPECT_EQ(picker->findChild<QWidget*>("pushButton_1_5")->toolTip(), ":-(  :  i'm gonna cry");
    QTest::mouseClick(grin, Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), "a:-)b");
    EXPECT_TRUE(input->hasFocus());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());

    QPointer<EmoticonsButtonGroup> bare = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    QTest::mouseClick(bare->buttons().at(0), Qt::LeftButton);
    EXPECT_FALSE(bare->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bare.isNull());
    EXPECT_EQ(input->toPlainText(), "a:-)b");
}

// The picker's buttons show only their pictures: a screen reader names each by the words its
// tool tip shows, and the buttons are reached by Tab and the arrow keys, a blank typing the code.
TEST(Emoticons, EachPickerButtonHasTheNameAScreenReaderReadsAndTheKeysChooseOne)
{
    QWidget parent;
    auto* input = new QPlainTextEdit(&parent);
    parent.show();
    QPointer<EmoticonsButtonGroup> picker = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, input);
    for (EmoticonPushButton* button : picker->buttons()) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), button->toolTip().toStdString());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker->buttons().at(0))->text(QAccessible::Name).toStdString(),
              ":-D  :  LOL");

    QTest::keyClick(picker, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), picker->findChild<QWidget*>("pushButton_1_1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(input->toPlainText().toStdString(), "(support)");
    EXPECT_FALSE(picker->isVisible());
}

TEST(Emoticons, ThePickerStaysInsideTheScreenNearItsLowerRightCorner)
{
    const QRect area(0, 0, 800, 600);
    const QSize size(100, 60);
    EXPECT_EQ(EmoticonsButtonGroup::placeWithin({790, 590}, size, area), QPoint(700, 540));
    EXPECT_EQ(EmoticonsButtonGroup::placeWithin({10, 10}, size, area), QPoint(10, 10));
    EXPECT_EQ(EmoticonsButtonGroup::placeWithin({790, 10}, size, area), QPoint(700, 10));
    EXPECT_EQ(EmoticonsButtonGroup::placeWithin({-20, 590}, size, area), QPoint(-20, 540)) << "the left is not corrected";

    QWidget parent;
    parent.show();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(available.bottomRight() - QPoint(3, 3));
    EmoticonsButtonGroup* corner = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    EXPECT_EQ(corner->geometry().right(), available.right());
    EXPECT_EQ(corner->geometry().bottom(), available.bottom());
    QCursor::setPos(available.topLeft() + QPoint(5, 5));
    EmoticonsButtonGroup* top = EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    EXPECT_EQ(top->pos(), available.topLeft() + QPoint(5, 5));
}

// ---- Entries

TEST(ChatDisplayText, ALongTextIsCutAndItsLongRunsBrokenBetweenWholeCharacters)
{
    const QChar zeroWidthSpace(0x200B), ellipsis(0x2026);
    const auto shown = [](const QString& text) { return chat_display::messageHtml(text.toStdString(), false); };
    const auto withoutBreaks = [&](QString text) { return text.remove(zeroWidthSpace); };
    const int ceiling = chat_display::cShownCharacters;

    const QString words = QString("ab ").repeated(ceiling);
    EXPECT_EQ(shown(words), words.left(ceiling) + ellipsis) << "words get no breaks";
    const QString run(1200, 'B');
    EXPECT_EQ(withoutBreaks(shown(run)), run);
    EXPECT_GE(shown(run).count(zeroWidthSpace), 1);

    // A letter of two UTF-16 units (mathematical bold A) and a letter with a combining accent.
    const QString twoUnits = QString::fromUtf8("\xF0\x9D\x90\x80");
    const QString accented = QString("e") + QChar(0x0301);
    const QString cutInLetter = QString(ceiling - 1, 'B') + twoUnits.repeated(2);
    EXPECT_EQ(withoutBreaks(shown(cutInLetter)), QString(ceiling - 1, 'B') + ellipsis) << "a character is never halved";
    for (const QString& unit : {twoUnits, accented}) {
        const QString broken = shown(unit.repeated(1000));
        EXPECT_GE(broken.count(zeroWidthSpace), 1);
        EXPECT_EQ(withoutBreaks(broken), unit.repeated(1000));
        for (const QString& piece : broken.split(zeroWidthSpace))
            EXPECT_EQ(piece, unit.repeated(piece.size() / unit.size())) << "breaks fall between whole characters";
    }
}

// The day of a moment on this machine's clock, as "dd.mm.yyyy": near the date line it is
// not the day the moment has in UTC.
QString localDate(int64_t seconds)
{
    const time_t moment = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&moment, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &local);
    return QString::fromLatin1(text);
}

TEST_F(ChatPanelsTest, AnEntryShowsLocalTimeTodayAndTheDateOfAnEarlierDay)
{
    DateTime today(cChatDay - 60, 0);
    EXPECT_EQ(ChatRecordWidget::dateText(today, serverNow()).toStdString(), today.ToSimpleTimeString(false));
    DateTime earlier(cChatDay - 86400 * 3, 0); // 2014-03-02
    DateTime fifth(cChatDay, 0);
    rpc->answerServerTime(hx::time::DateTime(DateTime(cChatDay + 86400 * 2, 0)));
    EXPECT_EQ(ChatRecordWidget::dateText(fifth, serverNow()), localDate(cChatDay)); // 05.03.2014 in UTC
    ChatRecordWidget entry(objects.get(), "Bo", "Hallo", earlier, 0x4f4e52, 0xff9900, 0xf7f7f7, false);
    EXPECT_EQ(entry.dateLabel()->text(), "<b>" + localDate(cChatDay - 86400 * 3) + "</b>");
}

// "Today" is the person's day: far from UTC a posting of the evening before falls on the UTC
// day of now, and one of this morning on the UTC day before.
TEST_F(ChatPanelsTest, AnEntryTellsTodayByTheLocalDay)
{
    struct Case {
        const char* zone;
        int64_t posted;
        int64_t now;
        const char* shown;
    };
    const Case cases[] = {
        // 2014-03-05 23:15 local, now 2014-03-06 00:15 local; both 2014-03-05 in UTC
        {"Pacific/Kiritimati", cChatDay - 3600, cChatDay, "05.03.2014"},
        // 2014-03-04 23:15 local, now 2014-03-05 02:15 local; both 2014-03-05 in UTC
        {"America/Los_Angeles", cChatDay - 3 * 3600, cChatDay, "04.03.2014"},
        // 2014-03-05 12:15 local, now 22:15 local; 2014-03-05 and 2014-03-06 in UTC
        {"America/Los_Angeles", cChatDay + 10 * 3600, cChatDay + 20 * 3600, "12:15"},
        // 2014-03-06 00:30 local, now 07:30 local; 2014-03-05 and 2014-03-06 in UTC
        {"Asia/Kolkata", cChatDay + 8 * 3600 + 2700, cChatDay + 15 * 3600 + 2700, "0:30"},
        {"UTC", cChatDay - 60, cChatDay, "10:14"},
    };
    for (const Case& c : cases) {
        test_support::ZoneScope zone(c.zone);
        EXPECT_EQ(ChatRecordWidget::dateText(DateTime(c.posted, 0), DateTime(c.now, 0)).toStdString(), c.shown)
            << c.zone << " at " << c.posted;
    }
}

// The summary and in-session pages paint every widget below them white; an entry of another
// author is grey behind its marker's place, whether a marker shows there or not, and behind its
// time.
TEST_F(ChatPanelsTest, AnEntryShowsItsOwnColourBehindItsMarkerAndTimeOnAWhitePage)
{
    DateTime time(cChatDay, 0);
    for (const bool isNew : {false, true}) {
        SCOPED_TRACE(isNew ? "with a marker, expired" : "never marked");
        QWidget page;
        page.setStyleSheet("background-color: rgb(255, 255, 255);");
        auto* entry =
            new ChatRecordWidget(objects.get(), "Bo", "Hallo", time, 0x4f4e52, 0xff9900, 0xf7f7f7, isNew, nullptr, &page);
        entry->resize(300, 100);
        page.resize(300, 100);
        page.show();
        entry->newExpired();
        QCoreApplication::processEvents();
        const QPoint marker = entry->newMessageLabel()->geometry().center();
        EXPECT_EQ(pixelOf(entry, marker), QColor("#f7f7f7"));
        const QPoint offTheTime = entry->dateLabel()->geometry().topLeft() + QPoint(1, 1);
        EXPECT_EQ(pixelOf(entry, offTheTime), QColor("#f7f7f7"));
    }
}

TEST_F(ChatPanelsTest, AnEntryIsAsTallAsItsTextAndKeepsItsMarkerUntilExpired)
{
    DateTime time(cChatDay, 0);
    ChatRecordWidget entry(objects.get(), "<b>Bo</b>", "eins", time, 0x4f4e52, 0xff9900, 0xf7f7f7, true);
    entry.resize(300, 100);
    entry.show();
    EXPECT_EQ(entry.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(entry.nameLabel()->text(), "<b>Bo</b>") << "an author name is never markup";
    EXPECT_TRUE(entry.nameLabel()->font().bold());
    EXPECT_TRUE(entry.nameLabel()->styleSheet().contains("color: #4f4e52"));
    EXPECT_TRUE(markerShown(&entry));
    EXPECT_FALSE(entry.textBrowser()->openLinks());
    for (int line = 0; line < 12; ++line)
        entry.appendMessage(QString("Zeile %1 mit etwas mehr Text, der umbrochen wird").arg(line), 0, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(markerShown(&entry)) << "a later message without the flag keeps the marker";
    EXPECT_EQ(entry.textBrowser()->verticalScrollBar()->maximum(), 0) << "the browser never scrolls inside";
    EXPECT_GT(entry.textBrowser()->height(), 200);
    EXPECT_EQ(pixelOf(&entry, QPoint(3, 3)), QColor("#f7f7f7"));
    entry.newExpired();
    EXPECT_FALSE(markerShown(&entry));
}

// A screen reader on a posting hears who wrote it and when, as the entry shows above it, and
// by the marker's name whether it is still unread.
TEST_F(ChatPanelsTest, APostingIsNamedByItsAuthorAndTimeAndItsMarkerByWhatItShows)
{
    DateTime time(cChatDay - 60, 0);
    ChatRecordWidget entry(objects.get(), "<b>Bo</b>", "eins", time, 0x4f4e52, 0xff9900, 0xf7f7f7, true);
    const auto heard = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(heard(entry.textBrowser()), "<b>Bo</b>, " + ChatRecordWidget::dateText(time, serverNow()).toStdString());
    EXPECT_EQ(heard(entry.newMessageLabel()), "Ungelesene Nachricht");
    entry.newExpired();
    EXPECT_EQ(heard(entry.newMessageLabel()), "");
    entry.appendMessage("zwei", 0, true);
    EXPECT_EQ(heard(entry.newMessageLabel()), "Ungelesene Nachricht");
}

// ---- Counters and badge

TEST_F(ChatPanelsTest, TheCounterCountsLaterPostingsOfOthersOnce)
{
    SmartPtr<PostedChat> chat(new PostedChat);
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    me->setAddress(service::middleware::Addr("H/LoggedOnUser~me"), true);
    const std::string myIdentity = me->userIdentity();
    auto counter = ChatCounter::create(*objects, SmartPtr<application::dm::Chat>(chat.get()),
                                       SmartPtr<application::dm::User>(me.get()));
    QSignalSpy amounts(counter.get(), &ChatCounter::amountChanged);
    const int64_t t = cChatDay;
    SmartPtr<Posting> atStart = posting("Bo", t, "zu früh");
    SmartPtr<Posting> later = posting("Bo", t, "gezählt");
    later->time = DateTime(t, 1);
    struct Case {
        SmartPtr<Posting> post;
        int countAfter;
    };
    for (const Case& c : {Case{atStart, 0}, Case{later, 1}, Case{posting("Ich", t + 1, "eigen", application::dm::CHAT, myIdentity), 1},
                          Case{posting("System", t + 2, "", application::dm::LOG), 1},
                          Case{posting("Bo", t + 3, "Notiz", application::dm::COMMENT), 2},
                          Case{posting("Bo", t + 4, "?", application::dm::UNKNOWN), 3}}) {
        chat->add(c.post);
        counter->updateModel();
        EXPECT_EQ(counter->size(), c.countAfter) << c.post->text;
    }
    chat->record.begin()->second = posting("Bo", t + 100, "ersetzt");
    counter->updateModel();
    EXPECT_EQ(counter->size(), 3) << "a change that keeps the size counts nothing";
    counter->removeFromList(later);
    EXPECT_EQ(counter->size(), 2);
    chat->add(posting("Bo", t + 50, "neu"));
    counter->updateModel();
    EXPECT_EQ(counter->size(), 4) << "the read posting is not counted again; the new and the replaced one are";
    amounts.clear();
    counter->clear();
    counter->clear();
    ASSERT_EQ(amounts.size(), 1) << "clear emits once, and nothing when empty";
    EXPECT_EQ(amounts.at(0).at(0).toInt(), 0);
    counter->forceUpdate();
    EXPECT_EQ(amounts.size(), 2);
}

// A counting run looks only at the postings it has not looked at before, so that a chat of
// thousands of postings costs each change the new ones alone: a posting once looked at is not
// judged again (shown here by one changed in place after it was read), until the counter
// counts for another user, for whom the earlier postings are judged anew.
TEST_F(ChatPanelsTest, TheCounterJudgesEachPostingOnceForItsUser)
{
    SmartPtr<PostedChat> chat(new PostedChat);
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    me->setAddress(service::middleware::Addr("H/LoggedOnUser~me"), true);
    auto counter = ChatCounter::create(*objects, SmartPtr<application::dm::Chat>(chat.get()),
                                       SmartPtr<application::dm::User>(me.get()));
    const int64_t t = cChatDay + 1;
    const SmartPtr<Posting> read = posting("Bo", t, "gelesen");
    chat->add(read);
    chat->add(posting("Ich", t + 1, "eigen", application::dm::CHAT, me->userIdentity()));
    counter->updateModel();
    ASSERT_EQ(counter->size(), 1);
    counter->removeFromList(read);
    read->text = "anders";
    chat->add(posting("Bo", t + 2, "neu"));
    counter->updateModel();
    EXPECT_EQ(counter->size(), 1) << "only the new posting is judged";

    SmartPtr<application::dm::LoggedOnUser> other(new application::dm::LoggedOnUser);
    other->setAddress(service::middleware::Addr("H/LoggedOnUser~other"), true);
    counter->setMySelf(SmartPtr<application::dm::User>(other.get()));
    chat->add(posting("Bo", t + 3, "noch eins"));
    counter->updateModel();
    EXPECT_EQ(counter->size(), 4) << "for another user the earlier postings are judged anew";
}

TEST_F(ChatPanelsTest, TheContainerSumsItsCountersAndDropsARemovedOne)
{
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    ChatCounterContainer container;
    QSignalSpy sums(&container, &ChatCounterContainer::overallCounterChanged);
    std::vector<SmartPtr<PostedChat>> chats;
    std::vector<ChatCounterContainerElement*> elements;
    for (int n : {2, 3}) {
        SmartPtr<PostedChat> chat(new PostedChat);
        chat->name = "Chat~" + std::to_string(n);
        auto counter = ChatCounter::create(*objects, SmartPtr<application::dm::Chat>(chat.get()),
                                           SmartPtr<application::dm::User>(me.get()));
        auto* element = new ChatCounterContainerElement(SmartPtr<application::dm::Chat>(chat.get()), counter);
        container.addElement(element);
        for (int i = 0; i < n; ++i)
            chat->add(posting("Bo", cChatDay + 1 + i, "x"));
        counter->updateModel();
        chats.push_back(chat);
        elements.push_back(element);
    }
    EXPECT_EQ(sums.last().at(0).toInt(), 5);
    ChatCounterContainerElement other(SmartPtr<application::dm::Chat>(chats[0].get()));
    container.completeElement(&other);
    EXPECT_EQ(other.mCounter, elements[0]->mCounter);
    container.addElement(&other);
    EXPECT_EQ(container.find("Chat~2"), elements[0]) << "a second element of the same chat is not taken";
    container.removeElement(elements[1]);
    EXPECT_EQ(sums.last().at(0).toInt(), 2);
    delete elements[1];
    EXPECT_EQ(container.find("Chat~3"), nullptr);
}

TEST(ChatBadge, TheBadgeShowsTheNumberAtTheRightEdge)
{
    ButtonWithChatCounter button;
    button.setPixmapPath(":/shared/chat_notify_orange.png");
    button.setFixedSize(200, 40);
    button.setStyleSheet("QPushButton { background: white; border: none; }");
    EXPECT_EQ(button.sizeHint(), QSize(0, 0));
    button.setChatCount(5);
    EXPECT_EQ(button.sizeHint(), QSize(20, 20));
    const QImage five = button.grab().toImage();
    EXPECT_NE(five.pixelColor(180, 20), QColor(Qt::white)) << "the badge covers x 170 to 189";
    EXPECT_EQ(five.pixelColor(168, 20), QColor(Qt::white));
    EXPECT_EQ(five.pixelColor(191, 20), QColor(Qt::white));
    EXPECT_EQ(five.pixelColor(180, 8), QColor(Qt::white)) << "centred vertically: rows 10 to 29";
    button.setChatCount(100);
    const QImage star = button.grab().toImage();
    button.setChatCount(99);
    EXPECT_NE(button.grab().toImage(), star) << "above 99 shows \"*\"";
    button.setChatCount(0);
    EXPECT_EQ(button.sizeHint(), QSize(0, 0));
    EXPECT_EQ(button.grab().toImage().pixelColor(180, 20), QColor(Qt::white));
}

// The badge is only painted: a screen reader hears the number of unread postings as the
// button's description, also above 99, where the badge shows "*".
TEST(ChatBadge, AScreenReaderHearsTheNumberOfUnreadPostings)
{
    ButtonWithChatCounter button("Chat");
    button.setPixmapPath(":/shared/chat_notify_orange.png");
    const struct {
        int count;
        const char* heard;
    } cases[] = {{5, "5 ungelesene Nachrichten"}, {1, "1 ungelesene Nachricht"},
                 {120, "120 ungelesene Nachrichten"}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        button.setChatCount(c.count);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&button);
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Chat");
        EXPECT_EQ(read->text(QAccessible::Description).toStdString(), c.heard);
    }
}

// ---- Panels

// A chat panel bound to a case with a chat, the user a customer taking part.
class ChatPanelTest : public ChatPanelsTest {
protected:
    ChatPanelTest()
    {
        me->alias("Kim");
        me->setAddress(service::middleware::Addr("H/LoggedOnUser~kim"), true);
        model->answers.interestedInChat = true;
        model->answers.connected = true;
        model->answers.active = true;
        model->mAssignedChat = SmartPtr<application::dm::Chat>(chat.get());
        model->mAssignedSessionChat = SmartPtr<application::dm::Chat>(sessionChat.get());
        panel->resize(400, 500);
    }
    ~ChatPanelTest() override { panel.reset(); }

    void bind()
    {
        panel->bindDataForClientWithInput(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                                          SmartPtr<application::dm::User>(me.get()));
        QCoreApplication::processEvents();
    }
    // The postings arrive as the read model announces them.
    void arrive(const SmartPtr<Posting>& post)
    {
        chat->add(post);
        model->answers.chatRecords = chat->record;
        model->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
        chat->getChangeEvent()();
        QCoreApplication::processEvents();
    }
    std::vector<ChatRecordWidget*> entries() const
    {
        std::vector<ChatRecordWidget*> shown;
        QLayout* layout = panel->chatOutput()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto* entry = qobject_cast<ChatRecordWidget*>(layout->itemAt(i)->widget()))
                shown.push_back(entry);
        return shown;
    }
    std::vector<QString> separatorStyles() const
    {
        std::vector<QString> styles;
        QLayout* layout = panel->chatOutput()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto* frame = qobject_cast<QFrame*>(layout->itemAt(i)->widget()))
                styles.push_back(frame->styleSheet());
        return styles;
    }
    void lookAt()
    {
        panel->show();
        QApplication::setActiveWindow(panel.get());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(panel.get(), &enter);
    }
    void leave()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(panel.get(), &leave);
    }

    SmartPtr<application::dm::LoggedOnUser> me{new application::dm::LoggedOnUser};
    SmartPtr<PostedChat> chat{new PostedChat};
    SmartPtr<PostedChat> sessionChat{new PostedChat};
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model{new test_support::InquiryRdModelProjectionDouble};
    std::unique_ptr<SingleChatView> panel{new SingleChatView};
};

TEST_F(ChatPanelTest, PostingsGroupByAuthorAndMinuteInTheirColours)
{
    bind();
    const int64_t t = cChatDay - cChatDay % 60 - 3600;
    arrive(posting("Bo", t + 1, "eins"));
    arrive(posting("Bo", t + 30, "zwei"));
    ASSERT_EQ(entries().size(), 1u) << "one author within one minute: one entry";
    EXPECT_EQ(entries()[0]->textBrowser()->toPlainText(), "eins\nzwei");
    arrive(posting("Bo", t + 61, "drei"));
    arrive(posting("Kim", t + 62, "eigen", application::dm::CHAT, me->userIdentity()));
    arrive(posting("Bo", t + 86400 + 63, "anderer Tag, gleiche Minute"));
    ASSERT_EQ(entries().size(), 4u);
    EXPECT_EQ(separatorStyles(), (std::vector<QString>{"background-color: #ffffff;", "background-color: #ffffff;",
                                                       "background-color: #f7f7f7;", "background-color: #ffffff;"}));
    EXPECT_TRUE(entries()[2]->styleSheet().startsWith("#ChatRecordWidget { background-color: #ffffff;}"));
    EXPECT_TRUE(entries()[1]->styleSheet().startsWith("#ChatRecordWidget { background-color: #f7f7f7;}"));
    EXPECT_TRUE(entries()[2]->textBrowser()->styleSheet().contains("#4f4e52"));
    EXPECT_TRUE(entries()[1]->textBrowser()->styleSheet().contains("#ff9900"));
    EXPECT_FALSE(markerShown(entries()[2])) << "an own posting never shows the marker";
    EXPECT_TRUE(markerShown(entries()[1]));
    ChatRecordWidget* newest = panel->lastChatRecordWidget();
    arrive(posting("Bo", t + 2 * 86400 + 70, "dazu"));
    EXPECT_EQ(panel->lastChatRecordWidget(), newest) << "postings of one minute on different days join";
    EXPECT_EQ(entries().size(), 4u);
}

// Tab reaches every posting: one scrolled out of the list comes into sight as it takes the
// focus, so that the person sees where the focus went.
TEST_F(ChatPanelTest, APostingTakingTheFocusByTabScrollsIntoSight)
{
    bind();
    const int64_t t = cChatDay - cChatDay % 60 - 3600;
    for (int minute = 0; minute < 12; ++minute)
        arrive(posting(minute % 2 ? "Bo" : "Al", t + 60 * minute, "Zeile"));
    panel->resize(400, 220);
    lookAt();
    QScrollArea* list = panel->scrollArea();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    ChatRecordWidget* first = entries().front();
    const auto inSight = [&] {
        const QRect at(first->mapTo(list->viewport(), QPoint(0, 0)), first->size());
        return list->viewport()->rect().contains(at);
    };
    ASSERT_FALSE(inSight()) << "the newest postings show, the first is scrolled out";
    first->textBrowser()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(inSight());
}

TEST_F(ChatPanelTest, ReceivedTextsAndNamesAreShownAsTheyWereWritten)
{
    bind();
    std::string sent;
    std::makeStringXMLConform(sent, "<a href=\"http://x\">klick</a> & <img src=x>\nzweite Zeile :-)");
    arrive(posting("<i>Bo</i>", cChatDay, sent));
    ChatRecordWidget* entry = entries().at(0);
    EXPECT_EQ(entry->nameLabel()->text(), "<i>Bo</i>");
    const QString html = entry->textBrowser()->toHtml();
    EXPECT_FALSE(html.contains("<a ")) << "no link survives";
    EXPECT_FALSE(html.contains("<img src=\"x")) << "no picture of the peer survives";
    EXPECT_TRUE(html.contains("&lt;a href="));
    EXPECT_TRUE(html.contains(":/emoticon/emoticon_grin.png"));
    EXPECT_EQ(entry->textBrowser()->toPlainText().left(52),
              QString("<a href=\"http://x\">klick</a> & <img src=x>\nzweite Zeile").left(52));
}

// Where a character of the shown text stands on the screen, found by its first occurrence.
qreal shownAt(QTextBrowser* browser, const QString& part)
{
    const QTextBlock block = browser->document()->lastBlock();
    const int at = block.text().indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString() << " in " << block.text().toStdString();
    return block.layout()->lineForTextPosition(at).cursorToX(at);
}

// A name or file name in a log line is the peer's: in another script, or with the controls that
// turn the direction of what follows, it neither turns the product's sentence around nor shows a
// file's extension other than the one it has; an entry's author name shows those controls too.
// The copy keeps what the peer sent.
TEST_F(ChatPanelTest, APeersNameOrFileNameNeitherTurnsALogLineNorFakesAnExtension)
{
    bind();
    panel->resize(1400, 500);
    lookAt();
    const QString arabic = QString::fromUtf8("\xd9\x85\xd8\xad\xd9\x85\xd8\xaf");
    const QString override(QChar(0x202E));
    const auto logLine = [](int64_t at, std::vector<std::string> tokens) {
        SmartPtr<Posting> line = posting("System", at, "", application::dm::LOG);
        line->tokens = std::move(tokens);
        return line;
    };
    const auto utf8 = [](const QString& text) { return text.toUtf8().toStdString(); };
    arrive(logLine(cChatDay - 600, {utf8("rechnung" + override + "fdp.exe"), "Kim", "0"}));
    QTextBrowser* browser = entries().back()->textBrowser();
    EXPECT_FALSE(browser->toPlainText().contains(override));
    EXPECT_TRUE(browser->toPlainText().contains("rechnung[U+202E]fdp.exe"));
    EXPECT_LT(shownAt(browser, "fdp"), shownAt(browser, "exe")) << "the extension shows as it is: .exe";
    EXPECT_LT(shownAt(browser, "wird"), shownAt(browser, "Supporter"));

    arrive(logLine(cChatDay - 500, {utf8("Bo" + override + "Berater"), "4"}));
    browser = entries().back()->textBrowser();
    EXPECT_LT(shownAt(browser, "hat"), shownAt(browser, "begonnen")) << "the sentence reads left to right";

    arrive(logLine(cChatDay - 400, {utf8(arabic), "4"}));
    browser = entries().back()->textBrowser();
    EXPECT_EQ(browser->document()->lastBlock().textDirection(), Qt::LeftToRight);
    EXPECT_LT(shownAt(browser, arabic.left(1)), shownAt(browser, "hat")) << "the name first, then the sentence";

    arrive(posting("Bo", cChatDay - 300, utf8("bitte rechnung" + override + "fdp.exe \xc3\xb6" "ffnen")));
    browser = entries().back()->textBrowser();
    EXPECT_TRUE(browser->toPlainText().endsWith("bitte rechnung[U+202E]fdp.exe \xc3\xb6" "ffnen"));
    panel->copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("rechnung" + override + "fdp.exe"))
        << "the copy holds what the peer sent";

    arrive(posting(utf8("Bo" + override + "retareB"), cChatDay - 200, "hallo"));
    EXPECT_EQ(entries().back()->nameLabel()->text(), "Bo[U+202E]retareB") << "an author's name turns nothing either";
}

TEST_F(ChatPanelTest, TheRecordViewAppendsOneGrowthAndStartsAfreshOnBinding)
{
    panel->chatInput()->setPlainText("halb geschrieben");
    bind();
    EXPECT_TRUE(panel->chatInput()->toPlainText().isEmpty()) << "the first update clears the input";
    panel->chatInput()->setPlainText("mein Entwurf");
    arrive(posting("Bo", cChatDay + 1, "eins"));
    EXPECT_EQ(panel->chatInput()->toPlainText(), "mein Entwurf") << "the first posting of an empty chat";
    // Marked rather than compared by address: a new entry may take the place of a deleted one.
    entries().at(0)->setProperty("firstEntry", true);
    arrive(posting("Al", cChatDay + 2, "zwei"));
    EXPECT_TRUE(entries().at(0)->property("firstEntry").toBool()) << "one growth appends, the entries stay";
    model->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
    EXPECT_EQ(entries().size(), 2u) << "an unchanged record changes nothing";
    chat->add(posting("Cy", cChatDay + 3, "drei"));
    chat->add(posting("Di", cChatDay + 4, "vier"));
    arrive(posting("Ed", cChatDay + 5, "fünf"));
    EXPECT_EQ(entries().size(), 5u) << "several at once: each once";
    EXPECT_TRUE(entries().at(0)->property("firstEntry").toBool()) << "several behind the shown ones are appended";
    chat->add(posting("Cz", cChatDay + 3, "zwischen"));
    arrive(posting("Fa", cChatDay + 6, "sechs"));
    std::vector<QString> authors;
    for (ChatRecordWidget* entry : entries())
        authors.push_back(entry->nameLabel()->text());
    EXPECT_EQ(authors, (std::vector<QString>{"Bo", "Al", "Cy", "Cz", "Di", "Ed", "Fa"}))
        << "one among the shown ones: the whole record anew, in order";
    EXPECT_FALSE(entries().at(0)->property("firstEntry").toBool());
    EXPECT_EQ(panel->chatInput()->toPlainText(), "mein Entwurf") << "the whole record anew keeps the draft";
    // A posting written earlier that arrives last (the other side's clock or line was slower)
    // grows the record by one among the shown ones: shown in its place, the last one not twice.
    SmartPtr<Posting> late = posting("Eb", cChatDay + 5, "spät");
    late->time = DateTime(cChatDay + 5, 500);
    arrive(late);
    authors.clear();
    for (ChatRecordWidget* entry : entries())
        authors.push_back(entry->nameLabel()->text());
    EXPECT_EQ(authors, (std::vector<QString>{"Bo", "Al", "Cy", "Cz", "Di", "Ed", "Eb", "Fa"}));
    entries().at(0)->setProperty("beforeBinding", true);
    bind();
    EXPECT_EQ(entries().size(), 8u);
    EXPECT_TRUE(panel->chatInput()->toPlainText().isEmpty()) << "a binding clears the input";
    EXPECT_FALSE(entries().at(0)->property("beforeBinding").toBool()) << "a binding starts afresh";
}

// A posting stamped a little before the last shown one (the two sides' clocks differ by a
// fraction of a second) goes into its place, and only the entries from the one it falls into
// onwards are built again: a chat of a few hundred postings would otherwise be built anew whole.
TEST_F(ChatPanelTest, ALatePostingRebuildsOnlyTheEntriesFromItsOwnOn)
{
    bind();
    const int64_t t = cChatDay - cChatDay % 60 - 3600;
    const auto kim = [&](int64_t seconds, uint32_t ms, const std::string& text) {
        SmartPtr<Posting> own = posting("Kim", seconds, text, application::dm::CHAT, me->userIdentity());
        own->time = DateTime(seconds, ms);
        return own;
    };
    arrive(posting("Bo", t, "a"));
    arrive(kim(t + 60, 0, "b"));
    arrive(posting("Bo", t + 120, "c"));
    arrive(posting("Bo", t + 150, "d"));
    arrive(kim(t + 180, 0, "e"));
    const auto shown = [&] {
        std::vector<QString> texts;
        for (ChatRecordWidget* entry : entries())
            texts.push_back(entry->nameLabel()->text() + ": " + entry->textBrowser()->toPlainText());
        return texts;
    };
    ASSERT_EQ(shown(), (std::vector<QString>{"Bo: a", "Kim: b", "Bo: c\nd", "Kim: e"}));
    for (ChatRecordWidget* entry : entries())
        entry->setProperty("kept", true);
    const auto kept = [&] {
        std::vector<bool> flags;
        for (ChatRecordWidget* entry : entries())
            flags.push_back(entry->property("kept").toBool());
        return flags;
    };

    arrive(kim(t + 60, 600, "b2"));
    EXPECT_EQ(shown(), (std::vector<QString>{"Bo: a", "Kim: b\nb2", "Bo: c\nd", "Kim: e"}))
        << "within its author's minute it joins that entry";
    EXPECT_EQ(kept(), (std::vector<bool>{true, false, false, false})) << "the entries before it stay";
    for (ChatRecordWidget* entry : entries())
        entry->setProperty("kept", true);

    arrive(kim(t + 130, 0, "x"));
    EXPECT_EQ(shown(), (std::vector<QString>{"Bo: a", "Kim: b\nb2", "Bo: c", "Kim: x", "Bo: d", "Kim: e"}))
        << "between two postings of one entry it splits the entry";
    EXPECT_EQ(kept(), (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(separatorStyles().size(), entries().size()) << "each entry once with its separator";
    EXPECT_EQ(panel->lastChatRecordWidget(), entries().back());
    arrive(posting("Bo", t + 190, "f"));
    EXPECT_EQ(shown().back(), "Bo: f") << "the next one is appended behind the last shown one";
    EXPECT_TRUE(entries().at(0)->property("kept").toBool());

    arrive(posting("Al", t - 60, "früh"));
    EXPECT_EQ(shown().front(), "Al: früh") << "before every shown one: the whole record anew";
    EXPECT_EQ(shown().size(), 8u);
}

// In the next two tests the bounds only make a slow layout fail instead of holding the suite;
// the speed is the bench's.
TEST_F(ChatPanelTest, AnOverlongPostingShowsCutAndIsCopiedWhole)
{
    bind();
    panel->show();
    const std::string unbroken(2000000, 'B');
    QElapsedTimer layout;
    layout.start();
    arrive(posting("Bo", cChatDay + 1, unbroken));
    ASSERT_LT(layout.elapsed(), 20000);
    QTextBrowser* browser = entries().at(0)->textBrowser();
    const QString shown = browser->toPlainText();
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), QString(chat_display::cShownCharacters, 'B') + QChar(0x2026));
    EXPECT_GE(shown.count(QChar(0x200B)), chat_display::cShownCharacters / 1000) << "the run gets break opportunities";
    arrive(posting("Bo", cChatDay + 2, "danach"));
    EXPECT_TRUE(browser->toPlainText().endsWith(QChar(0x2026) + QString("\ndanach")));
    panel->copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QString::fromStdString(unbroken)))
        << "the copy holds the whole posting";
}

TEST_F(ChatPanelTest, AFloodOfPostingsInOneMinuteShowsInOneEntry)
{
    bind();
    panel->show();
    const int64_t minute = cChatDay - cChatDay % 60;
    QStringList lines;
    QElapsedTimer layout;
    layout.start();
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "flut " + std::to_string(i);
        lines << QString::fromStdString(text);
        SmartPtr<Posting> one = posting("Bo", minute, text);
        one->time = DateTime(minute + i / 100, static_cast<uint32_t>(i % 100) * 10);
        // Every third update brings two postings.
        if (i % 3 == 1)
            chat->add(one);
        else
            arrive(one);
    }
    ASSERT_LT(layout.elapsed(), 120000);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]->textBrowser()->toPlainText(), lines.join('\n'));
}

TEST_F(ChatPanelTest, TheInputKeepsThreeHundredLinesAndItsKeys)
{
    bind();
    panel->show();
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QString("Zeile %1").arg(i);
    panel->chatInput()->setPlainText(lines.join('\n'));
    const QString kept = panel->chatInput()->toPlainText();
    EXPECT_EQ(kept.count('\n'), 299);
    EXPECT_TRUE(kept.endsWith("Zeile 300...")) << kept.right(20).toStdString();
    const QString exactly = lines.mid(0, 300).join('\n');
    panel->chatInput()->setPlainText(exactly);
    EXPECT_EQ(panel->chatInput()->toPlainText(), exactly);

    panel->chatInput()->setPlainText("a < b");
    panel->chatInput()->setFocus();
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
        QTest::keyClick(panel->chatInput(), Qt::Key_Return, modifier);
        EXPECT_TRUE(chat->posted.empty());
    }
    EXPECT_EQ(panel->chatInput()->toPlainText(), "a < b\n\n");
    panel->chatInput()->setPlainText("a < b");
    QTest::keyClick(panel->chatInput(), Qt::Key_Return);
    EXPECT_EQ(chat->posted, std::vector<std::string>{"Kim: a &lt; b"});
    EXPECT_EQ(sessionChat->posted, std::vector<std::string>{"Kim: a &lt; b"});
    EXPECT_TRUE(panel->chatInput()->toPlainText().isEmpty());
}

// Qt lays out a run without a break opportunity in about the square of its length, at every key
// in its paragraph: a long word pasted into the input held the window for seconds, and again at
// each key. While the input holds such a run it wraps anywhere; the text goes out as it was.
TEST_F(ChatPanelTest, AnUnbrokenRunInTheInputWrapsAnywhereWhileItIsThereAndGoesOutWhole)
{
    bind();
    panel->show();
    MultiLineInput* input = panel->chatInput();
    const QTextOption::WrapMode byWords = input->wordWrapMode();
    const QString run(100000, 'W');
    const struct {
        const char* name;
        QString text;
        bool anywhere;
    } cases[] = {
        {"words only, however many", QString("ab ").repeated(20000), false},
        // A word and its blank make 500 characters from one break opportunity to the next.
        {"500 between two breaks", "Guten " + QString(499, 'W') + " Tag", false},
        {"501 between two breaks", "Guten " + QString(500, 'W') + " Tag", true},
        {"a long run beside words", "Guten Tag " + run, true},
    };
    input->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input->clear();
        ASSERT_EQ(input->wordWrapMode(), byWords);
        input->insertPlainText(c.text);
        EXPECT_EQ(input->wordWrapMode(), c.anywhere ? QTextOption::WrapAnywhere : byWords);
    }
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(sessionChat->posted.size(), 1u);
    EXPECT_TRUE(sessionChat->posted.front() == "Kim: Guten Tag " + run.toStdString()) << "the text goes out whole";
    EXPECT_EQ(input->wordWrapMode(), byWords) << "the sent input wraps by words again";
}

// The input looks at the paragraphs an edit touched, not its whole text: a long run elsewhere
// keeps it wrapping anywhere, and edits that make, split, join, remove or bring back a run in
// one of several paragraphs, undo and redo too, switch the mode as the whole text would.
TEST_F(ChatPanelTest, TheInputWrapsAnywhereWhileAnyOfItsParagraphsHoldsALongRun)
{
    bind();
    panel->show();
    MultiLineInput* input = panel->chatInput();
    const QTextOption::WrapMode byWords = input->wordWrapMode();
    input->setFocus();
    input->setPlainText("Guten Tag\n" + QString(300, 'W') + QString(300, 'V') + "\nBis bald");
    ASSERT_EQ(input->wordWrapMode(), QTextOption::WrapAnywhere);
    const auto at = [input](int paragraph, int offset) {
        QTextCursor cursor(input->document()->findBlockByNumber(paragraph));
        cursor.setPosition(cursor.position() + offset);
        return cursor;
    };
    const struct {
        const char* name;
        std::function<void()> edit;
        bool anywhere;
    } steps[] = {
        {"a key in another paragraph", [&] { at(0, 0).insertText("x"); }, true},
        {"a new paragraph behind the run", [&] { at(2, 0).insertBlock(); }, true},
        {"a paragraph's end early in the run", [&] { at(1, 50).insertBlock(); }, true},
        {"that end removed again", [&] { at(2, 0).deletePreviousChar(); }, true},
        {"the run split in two paragraphs", [&] { at(1, 300).insertBlock(); }, false},
        {"the two joined again", [&] { at(2, 0).deletePreviousChar(); }, true},
        {"the run's paragraph removed", [&] {
             QTextCursor cursor = at(1, 0);
             cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
         }, false},
        {"the removal undone", [&] { input->undo(); }, true},
        {"the removal redone", [&] { input->redo(); }, false},
        // The paragraph's end is the break behind its last word, as a blank is.
        {"a word of 499 before a paragraph's end", [&] {
             QTextCursor cursor = at(0, 0);
             cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             cursor.insertText(QString(499, 'U'));
         }, false},
        {"one key more in it", [&] {
             input->setTextCursor(at(0, 0));
             QTest::keyClick(input, Qt::Key_U);
         }, true},
        {"the whole text set anew", [&] { input->setPlainText("Guten Tag\nBis bald"); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        EXPECT_EQ(input->wordWrapMode(), step.anywhere ? QTextOption::WrapAnywhere : byWords);
    }
}

// A click and keys that reach the chat input before its focus-in, as they do once a frozen or
// background window is delivered its events as a batch: what was typed goes out as it was
// typed, and the placeholder never does.
TEST_F(ChatPanelTest, WhatIsEnteredBeforeTheInputsFocusInGoesOutWithoutThePlaceholder)
{
    bind();
    lookAt();
    MultiLineInput* input = panel->chatInput();
    const auto pressReturn = [input] { QTest::keyClick(input, Qt::Key_Return); };
    const struct {
        const char* name;
        std::function<void()> enter;
        std::vector<std::string> posted;
    } ways[] = {
        {"keys and Return",
         [&] {
             QTest::keyClicks(input, "Zeile waehrend Stopp");
             pressReturn();
         },
         {"Kim: Zeile waehrend Stopp"}},
        {"Return alone", pressReturn, {}},
        {"a new line, keys and Return",
         [&] {
             QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClicks(input, "zwei");
             pressReturn();
         },
         {"Kim: &#xA;zwei"}},
        // chosen in a picker that the window system showed without activating the chat's window
        {"an emoticon and Return",
         [&] {
             auto* picker = new EmoticonsButtonGroup(panel.get(), 14);
             picker->setRelatedPlainTextEdit(input);
             picker->emoPressed(picker->buttons().at(2));
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             pressReturn();
         },
         {"Kim: :-)"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        chat->posted.clear();
        QApplication::setActiveWindow(panel.get());
        input->clearFocus();
        panel->grab();
        ASSERT_EQ(input->toPlainText().toStdString(), "Geben Sie eine Nachricht ein");
        QApplication::setActiveWindow(nullptr);
        QTest::mouseClick(input->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(input->viewport()->width() / 2, 10));
        ASSERT_FALSE(input->hasFocus());
        way.enter();
        EXPECT_EQ(chat->posted, way.posted);
    }
}

TEST_F(ChatPanelTest, TheDelimiterMovesHeightWithinItsLimits)
{
    panel->show();
    QCoreApplication::processEvents();
    panel->onInitHeights();
    const int output = panel->scrollArea()->height(), input = panel->frameInput()->height();
    ASSERT_EQ(input, 60);
    // Offsets count from the heights recorded when the drag began; one that would take the output
    // below 80 or the input below 60 pixels leaves both as they were.
    struct Drag {
        int offset, outputHeight, inputHeight;
    };
    for (const Drag& d : {Drag{40, output - 40, 100}, Drag{output - 79, output - 40, 100},
                          Drag{output - 80, 80, output - 20}, Drag{-1, 80, output - 20}, Drag{0, output, 60}}) {
        panel->onResizeInputOutput(d.offset);
        EXPECT_EQ(panel->scrollArea()->height(), d.outputHeight) << d.offset;
        EXPECT_EQ(panel->frameInput()->height(), d.inputHeight) << d.offset;
    }
    QSignalSpy offsets(panel->lineDelim(), &LineDelim::emitOffset);
    QTest::mousePress(panel->lineDelim(), Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, -15), panel->lineDelim()->mapToGlobal(QPoint(5, -15)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(panel->lineDelim(), &move);
    ASSERT_EQ(offsets.size(), 1);
    EXPECT_EQ(offsets.at(0).at(0).toInt(), 20) << "positive when the mouse moved up";
}

namespace {

// The widget painted as a desktop scaled by `scale` paints it.
QImage paintedAtScale(QWidget& widget, qreal scale,
                      QWidget::RenderFlags parts = QWidget::DrawWindowBackground | QWidget::DrawChildren)
{
    QImage painted(widget.size() * scale, QImage::Format_RGB32);
    painted.setDevicePixelRatio(scale);
    painted.fill(Qt::white);
    widget.render(&painted, QPoint(), QRegion(), parts);
    return painted;
}

// Whether a device pixel that the frame's line of points (a row or a column of its own) covers
// shows the frames' dark grey.
bool lineShows(const QImage& painted, QWidget& panel, QWidget& frame, QLine line)
{
    const qreal scale = painted.devicePixelRatio();
    line.translate(frame.mapTo(&panel, QPoint()));
    const QRect band(QPoint(int(std::floor(line.x1() * scale)), int(std::floor(line.y1() * scale))),
                     QPoint(int(std::ceil((line.x2() + 1) * scale)) - 1, int(std::ceil((line.y2() + 1) * scale)) - 1));
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(painted.pixel(x, y)) < 200)
                return true;
    return false;
}

} // namespace

// The dark line above the input and the dark edges of the input's box, each one point wide,
// show on every scale and wherever the panel's height puts them on the device pixels; at scale 1
// they are the style's own.
TEST_F(ChatPanelTest, TheLineAboveTheInputAndTheInputsBoxShowOnScaledDesktops)
{
    panel->show();
    auto* line = panel->findChild<QFrame*>("lowerLine");
    QFrame* box = panel->frameInput();
    for (int height = 500; height < 504; ++height) {
        panel->resize(400, height);
        QCoreApplication::processEvents();
        const int middle = box->width() / 2, right = box->width() - 2, bottom = box->height() - 2;
        struct Edge {
            const char* name;
            QWidget* frame;
            QLine points;
        } edges[] = {{"the line above the input", line, QLine(0, 0, line->width() - 1, 0)},
                     {"the box's top", box, QLine(middle, 0, middle, 0)},
                     {"the box's bottom", box, QLine(middle, bottom, middle, bottom)},
                     {"the box's left", box, QLine(0, 30, 0, 30)},
                     {"the box's right", box, QLine(right, 30, right, 30)}};
        for (const qreal scale : {1.0, 1.2, 1.25, 1.3, 1.5, 1.75, 2.0}) {
            const QImage painted = paintedAtScale(*panel, scale);
            for (const Edge& edge : edges)
                EXPECT_TRUE(lineShows(painted, *panel, *edge.frame, edge.points))
                    << edge.name << " at scale " << scale << ", panel height " << height;
        }
    }
    for (QFrame* frame : {line, box}) {
        QFrame styles;
        styles.setFrameStyle(frame->frameStyle());
        styles.setStyleSheet(frame->styleSheet());
        styles.resize(frame->size());
        EXPECT_EQ(paintedAtScale(*frame, 1, QWidget::DrawWindowBackground),
                  paintedAtScale(styles, 1, QWidget::DrawWindowBackground))
            << frame->objectName().toStdString();
    }
}

TEST_F(ChatPanelTest, GrowthScrollsToTheBottom)
{
    bind();
    panel->show();
    for (int i = 0; i < 20; ++i)
        arrive(posting(i % 2 ? "Bo" : "Al", cChatDay + 120 * i, "Nachricht"));
    QCoreApplication::processEvents();
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    arrive(posting("Cy", cChatDay + 5000, "noch eine"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ChatPanelTest, APostingBecomesRead5000MsAfterTheMouseEnters)
{
    QSignalSpy amounts(panel.get(), &SingleChatView::amountChanged);
    bind();
    lookAt();
    leave();
    arrive(posting("Bo", cChatDay + 1, "Hallo"));
    EXPECT_EQ(amounts.last().at(0).toInt(), 1);
    afterMs(6000);
    EXPECT_EQ(amounts.last().at(0).toInt(), 1) << "nobody looked";
    lookAt();
    afterMs(3000);
    leave();
    lookAt();
    afterMs(3000);
    EXPECT_EQ(amounts.last().at(0).toInt(), 1) << "leaving and entering starts the 5000 ms again";
    afterMs(2100);
    EXPECT_EQ(amounts.last().at(0).toInt(), 0);
    EXPECT_FALSE(markerShown(entries().at(0)));
}

TEST_F(ChatPanelTest, WhileTypingTheNumberIsHeldBackAndPendingPostingsAreReadAtOnce)
{
    QSignalSpy amounts(panel.get(), &SingleChatView::amountChanged);
    bind();
    panel->show();
    QApplication::setActiveWindow(panel.get());
    panel->chatInput()->setFocus();
    leave();
    for (int i = 1; i <= 3; ++i)
        arrive(posting("Bo", cChatDay + 120 * i, "Frage"));
    ASSERT_EQ(panel->chatTimers().size(), 3);
    EXPECT_EQ(amounts.last().at(0).toInt(), 0) << "rises are held back while the input has the focus";
    const int before = amounts.size();
    lookAt();
    EXPECT_TRUE(panel->chatTimers().empty());
    EXPECT_EQ(panel->getChatCounter()->size(), 0) << "all three read at once";
    ASSERT_EQ(amounts.size(), before + 1) << "the falls to 2 and 1 are held back, the 0 goes out";
    EXPECT_EQ(amounts.last().at(0).toInt(), 0);
}

// The read model announces every change of the case, of its supporter, of the customer's own
// record and of the session; none of them may cost the customer a posting he has not read.
TEST_F(ChatPanelTest, AnUnreadPostingStaysCountedWhenTheCaseChangesUntilItsChatChanges)
{
    QSignalSpy amounts(panel.get(), &SingleChatView::amountChanged);
    bind();
    arrive(posting("Bo", cChatDay + 1, "Hallo"));
    ASSERT_EQ(amounts.last().at(0).toInt(), 1);
    rpc->answerServerTime(hx::time::DateTime(DateTime(cChatDay + 30, 0)));
    model->getChangeEvent()();
    QCoreApplication::processEvents();
    EXPECT_EQ(amounts.last().at(0).toInt(), 1) << "a change of the case keeps the count";
    arrive(posting("Bo", cChatDay + 40, "Noch da?"));
    EXPECT_EQ(amounts.last().at(0).toInt(), 2);

    SmartPtr<PostedChat> otherChat(new PostedChat);
    model->mAssignedChat = SmartPtr<application::dm::Chat>(otherChat.get());
    model->getChangeEvent()();
    QCoreApplication::processEvents();
    EXPECT_EQ(amounts.last().at(0).toInt(), 0) << "another chat is counted from now on";
    chat->add(posting("Bo", cChatDay + 50, "im alten Chat"));
    chat->getChangeEvent()();
    otherChat->add(posting("Bo", cChatDay + 60, "im neuen Chat"));
    otherChat->getChangeEvent()();
    EXPECT_EQ(amounts.last().at(0).toInt(), 1);
}

TEST_F(ChatPanelTest, WithASharedCounterEachChangeOfTheCountGoesOutOnce)
{
    auto container = boost::make_shared<ChatCounterContainer>();
    QSignalSpy amounts(panel.get(), &SingleChatView::amountChanged);
    panel->bindData(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                    SmartPtr<application::dm::User>(me.get()), container);
    for (int i = 0; i < 3; ++i) {
        model->getChangeEvent()();
        QCoreApplication::processEvents();
    }
    amounts.clear();
    arrive(posting("Bo", cChatDay + 1, "Hallo"));
    ASSERT_EQ(amounts.size(), 1) << "the panel listens to its counter once, however often the case changed";
    EXPECT_EQ(amounts.at(0).at(0).toInt(), 1);
    EXPECT_EQ(panel->getChatCounter(), container->find(chat->name)->mCounter);
}

TEST_F(ChatPanelTest, AnUnboundOrDeletedPanelIsNotTouchedByItsTimers)
{
    bind();
    lookAt();
    arrive(posting("Bo", cChatDay + 1, "eins"));
    chat->add(posting("Bo", cChatDay + 2, "zwei"));
    model->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
    panel->unbindData();
    EXPECT_TRUE(panel->chatTimers().empty());
    arrive(posting("Bo", cChatDay + 3, "drei"));
    panel.reset();
    afterMs(6000);
    QCoreApplication::processEvents();
}

TEST_F(ChatPanelTest, FixedContentShowsTheSummaryWithoutInputAndCopiesIt)
{
    SmartPtr<application::dm::InquiryAbstractValue> summary(new application::dm::InquiryAbstractValue);
    summary->clientDisplayName = "Kim";
    auto post = posting("Bo", cChatDay, "Fertig");
    summary->chatRecord[{post->time, post->senderName}] = post;
    panel->setupForShowingFixedContent(*objects, summary);
    EXPECT_EQ(panel->chatInput(), nullptr);
    EXPECT_EQ(panel->lineDelim(), nullptr);
    EXPECT_EQ(panel->findChild<QFrame*>("lowerLine"), nullptr);
    EXPECT_EQ(entries().size(), 1u);
    panel->copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Fertig"));
}

// Tab stops on each panel's record, which a screen reader names by its page's tab, "Chat" or
// "Verlauf".
TEST_F(ChatPanelsTest, EachPanelsRecordHasTheNameAScreenReaderReads)
{
    SingleChatView chat;
    SingleHistoryView history;
    const std::pair<ChatBase*, const char*> panels[] = {{&chat, "Chat"}, {&history, "Verlauf"}};
    for (const auto& [panel, name] : panels) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(panel->scrollArea()->focusPolicy() & Qt::TabFocus) << "a stop of Tab";
        EXPECT_EQ(QAccessible::queryAccessibleInterface(panel->scrollArea())->text(QAccessible::Name).toStdString(),
                  name);
    }
}

TEST_F(ChatPanelsTest, TheHistoryPanelShowsWithoutMarkersAndCopiesAnEmptyHistory)
{
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model(new test_support::InquiryRdModelProjectionDouble);
    SmartPtr<PostedChat> history(new PostedChat);
    SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser);
    SingleHistoryView panel;
    QGuiApplication::clipboard()->setText("vorher");
    panel.bindDate(*objects, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()),
                   SmartPtr<application::dm::User>(me.get()));
    panel.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << "no history: the text of an empty record";
    model->mAssignedHistory = SmartPtr<application::dm::Chat>(history.get());
    history->add(posting("Bo", cChatDay, "Verlauf"));
    model->answers.historyRecords = history->record;
    model->historyChangedEvent()(SmartPtr<application::dm::Chat>(history.get()));
    auto shown = panel.chatOutput()->findChildren<ChatRecordWidget*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(markerShown(shown[0]));
    EXPECT_EQ(panel.chatInput(), nullptr);
    panel.copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Verlauf"));
}

} // namespace

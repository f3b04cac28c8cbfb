// The end of a support case for the customer, offscreen: the summary page (duration, telephone,
// pages, its end), the summary window (company colours, information line, geometry, closing by
// button, Escape or bus), the support-case end state with the postings that reach a summary
// after it opened, and the state that reopens unconfirmed summaries at start, over a
// configuration double that keeps the stored texts.
#include "applet/AdHoc_InquiryEndState.h"
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/values/ProductRole.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/EndScreenView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/chat/ChatRecordWidget.h"
#include "presentation/chat/SingleChatView.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ChatWithRecord.h"
#include "support/ClientObjectsTest.h"
#include "support/InterfaceFonts.h"
#include "support/MessageTestSupport.h"
#include "support/SettledGrab.h"
#include "support/ShownText.h"
#include "support/TitleBarOnScreen.h"
#include "support/WindowManagerRerun.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::InquiryAbstractValue;
using application::dm::KeepNotConfirmedInquiryAbstracts;
using test_support::serveTurns;

// Keeps each summary as the text the real configuration stores, so that a damaged text can be
// planted.
class SummaryStoreConfiguration : public test_support::ConfigurationDouble {
public:
    application::dm::UUID saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& summary) override
    {
        const application::dm::UUID id("summary-" + std::to_string(++mMade));
        texts[id] = summary->asJsonString();
        return id;
    }
    SmartPtr<InquiryAbstractValue> loadInquiryAbstract(const application::dm::UUID& id) override
    {
        return InquiryAbstractValue::createFromJson(texts.count(id) ? texts[id] : std::string());
    }
    void rewriteInquiryAbstract(const application::dm::UUID& id, const SmartPtr<InquiryAbstractValue>& summary) override
    {
        if (texts.count(id))
            texts[id] = summary->asJsonString();
    }
    void removeInquiryAbstract(const application::dm::UUID& id) override { texts.erase(id); }
    std::deque<application::dm::UUID> inquiryAbstracts() const override
    {
        std::deque<application::dm::UUID> ids;
        for (const auto& [id, text] : texts)
            ids.push_back(application::dm::UUID(id));
        return ids;
    }

    std::map<std::string, std::string> texts;

private:
    int mMade = 0;
};

int64_t summaryLocalSeconds(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

SmartPtr<InquiryAbstractValue> summaryOf(const std::string& supporter, uint32_t seconds, const std::string& phone)
{
    SmartPtr<InquiryAbstractValue> made(new InquiryAbstractValue);
    made->supporterDisplayName = supporter;
    made->supporterPhone = phone;
    made->elapsedSeconds = seconds;
    made->companyName = "Muster GmbH";
    made->companyId = "F4711";
    made->reasonOfCreation = application::dm::ClientCreatedSupportCase;
    made->creationTime = application::dm::DateTime(summaryLocalSeconds(2015, 3, 3, 10, 0), 0);
    made->lastSessionEndTime = application::dm::DateTime(summaryLocalSeconds(2015, 3, 4, 9, 5), 0);
    return made;
}

template <class T> T* summaryChild(const QWidget& view, const char* name)
{
    T* found = view.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

std::vector<SingleEndView*> openSummaryWindows()
{
    std::vector<SingleEndView*> open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* summary = qobject_cast<SingleEndView*>(window); summary && summary->isVisible())
            open.push_back(summary);
    return open;
}

// The application events of a bus in the order they were emitted.
class SummaryBusLog : public application::EventBusEndpoint {
public:
    explicit SummaryBusLog(application::EventBus* bus) : EventBusEndpoint(bus, 50) {}
    std::vector<int> names;
    int count(int name) const { return static_cast<int>(std::count(names.begin(), names.end(), name)); }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override
    {
        names.push_back(static_cast<int>(event->type()));
    }
};

class CaseSummaryTest : public test_support::ClientObjectsTest {
protected:
    CaseSummaryTest() : ClientObjectsTest("case summary test")
    {
        put(stored);
        objects->localRepository().creator().registerType<KeepNotConfirmedInquiryAbstracts>();
        store = objects->instance<KeepNotConfirmedInquiryAbstracts>();
        setRole(melko::guest);
        objects->instance<application::dm::ProductRole>()->set(quvenal::STARTED_BY_USER_AS_INTERACTIVE);
    }
    ~CaseSummaryTest() override
    {
        for (SingleEndView* window : openSummaryWindows())
            delete window;
        store.reset();
    }

    SmartPtr<SummaryStoreConfiguration> stored{new SummaryStoreConfiguration};
    SmartPtr<KeepNotConfirmedInquiryAbstracts> store;
    application::EventBus bus{50};
    SummaryBusLog busLog{&bus};
    int callbacks = 0;
};

// ---- the summary page ----

TEST_F(CaseSummaryTest, ThePageShowsDurationAndTelephoneOnlyWhenTheSummaryHasThem)
{
    const struct {
        uint32_t seconds;
        const char* phone;
        const char* meter; // empty: hidden with its separator
    } cases[] = {
        {0, "", ""},
        {3909, "+41 44 000", "Dauer: 01:05:09"},
        {360000, "", "Dauer: 100:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto* view = new EndScreenView(*objects, bus, summaryOf("Anna", c.seconds, c.phone), {});
        QWidget holder;
        view->setParent(&holder);
        const bool meter = *c.meter != '\0';
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelTaxameter")->isVisibleTo(view), meter);
        EXPECT_EQ(summaryChild<QWidget>(*view, "line")->isVisibleTo(view), meter);
        if (meter) {
            EXPECT_EQ(summaryChild<QLabel>(*view, "labelTaxameter")->text(), c.meter);
        }
        const bool phone = *c.phone != '\0';
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelPhoneID")->isVisibleTo(view), phone);
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelPhone")->isVisibleTo(view), phone);
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelPhone")->text(), c.phone);
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelPhoneID")->text(), "Tel.: ");
        EXPECT_EQ(summaryChild<QLabel>(*view, "labelSupporterName")->text(), "Anna");
        for (const char* label : {"labelSupporterName", "labelPhone"})
            EXPECT_EQ(summaryChild<QLabel>(*view, label)->textFormat(), Qt::PlainText) << label;
        EXPECT_EQ(summaryChild<QLabel>(*view, "label_6")->text(), "Fernzugriff beendet");

        auto* pages = summaryChild<QStackedWidget>(*view, "stackedWidgetChatAndHistory");
        EXPECT_EQ(pages->currentIndex(), 0) << "the chat page first";
        summaryChild<QPushButton>(*view, "pushButtonHistory")->click();
        EXPECT_EQ(pages->currentIndex(), 1);
        summaryChild<QPushButton>(*view, "pushButtonChat_2")->click();
        EXPECT_EQ(pages->currentIndex(), 0);
    }
}

// "Chat" and "Verlauf" take no focus in the summary either: Ctrl+Tab and its kin turn the page.
TEST_F(CaseSummaryTest, TheControlKeysTurnToTheOtherPage)
{
    SingleEndView window(*objects, bus, summaryOf("Anna", 0, ""), "ClientMainView", {});
    window.show();
    QApplication::setActiveWindow(&window);
    auto* pages = summaryChild<QStackedWidget>(window, "stackedWidgetChatAndHistory");
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_PageDown, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(int(key) | int(modifiers)).toString().toStdString());
        for (const int expected : {1, 0}) {
            pages->currentWidget()->setFocus();
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            EXPECT_EQ(pages->currentIndex(), expected);
        }
    }
}

// The summary opens by itself while the customer may still be typing chat lines: the focus goes
// to its chat list, and no Return, neither there nor on the window, presses "Hilfe", which
// would open the browser.
TEST_F(CaseSummaryTest, TheWindowOpensWithTheFocusOnItsChatAndReturnOpensNoHelp)
{
    SingleEndView* window = SingleEndView::open(*objects, summaryOf("Anna", 0, ""), "ClientMainView", {});
    QApplication::setActiveWindow(window);
    auto* help = summaryChild<QPushButton>(*window, "pushButtonHelp");
    int helpClicks = 0;
    QObject::connect(help, &QPushButton::clicked, [&helpClicks] { ++helpClicks; });
    ASSERT_TRUE(test_support::serveUntil([&] { return QApplication::focusWidget() != nullptr; }, 2000));
    auto* chat = summaryChild<QWidget>(*window, "pageChat");
    EXPECT_TRUE(chat->isAncestorOf(QApplication::focusWidget())) << "the focus on the chat page";
    QApplication::clipboard()->setText("the customer's own");
    for (QWidget* to : {QApplication::focusWidget(), static_cast<QWidget*>(window)}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    }
    EXPECT_EQ(helpClicks, 0);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "the customer's own")
        << "nor copies the chat over the clipboard";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CaseSummaryTest, TheCaptionsShowTheBoldFaceUnderThePagesLightSheet)
{
    auto* view = new EndScreenView(*objects, bus, summaryOf("Anna", 3909, "+41 44 000"), {});
    QWidget holder;
    view->setParent(&holder);
    for (const char* name : {"label_3", "labelSupporterName", "labelPhoneID", "label_6"}) {
        auto* caption = summaryChild<QLabel>(*view, name);
        caption->ensurePolished();
        EXPECT_EQ(caption->font().family().toStdString(), "Interstate-Bold") << name;
    }
    for (const char* name : {"labelTaxameter", "labelPhone"}) {
        auto* text = summaryChild<QLabel>(*view, name);
        text->ensurePolished();
        EXPECT_EQ(text->font().family().toStdString(), "Interstate-Light") << name;
    }
}

// The program's own typefaces, as the start-up adds them: their widths decide what fits.
class CaseSummaryInInterfaceFontsTest : public CaseSummaryTest {
protected:
    test_support::InterfaceFonts fonts;
};

TEST_F(CaseSummaryInInterfaceFontsTest, TheWholeDurationAndEveryCaptionAreShown)
{
    for (const uint32_t seconds : {3u, 3909u, 360000u}) {
        SCOPED_TRACE(seconds);
        SingleEndView window(*objects, bus, summaryOf("Anna", seconds, "+41 44 000"), "ClientMainView", {});
        window.show();
        serveTurns();
        for (const char* name : {"labelTaxameter", "label_3", "labelPhoneID", "label_6"}) {
            const QLabel* label = summaryChild<QLabel>(window, name);
            EXPECT_EQ(test_support::hiddenTextPixels(*label), 0) << name << " \"" << label->text().toStdString() << '"';
        }
    }
}

TEST_F(CaseSummaryTest, TheSupportersLinesStayBesideThePictureWhateverTheSummaryLacks)
{
    const auto leftEdges = [this](uint32_t seconds, const char* phone) {
        SingleEndView window(*objects, bus, summaryOf("Anna", seconds, phone), "ClientMainView", {});
        window.show();
        serveTurns();
        std::vector<int> lefts;
        for (const char* name : {"label_3", "labelSupporterName"})
            lefts.push_back(summaryChild<QWidget>(window, name)->mapTo(&window, QPoint(0, 0)).x());
        return lefts;
    };
    const std::vector<int> withAll = leftEdges(3909, "+41 44 000");
    const struct {
        uint32_t seconds;
        const char* phone;
    } lacking[] = {{0, ""}, {0, "+41 44 000"}, {3909, ""}};
    for (const auto& c : lacking) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s, telephone \"" + c.phone + '"');
        EXPECT_EQ(leftEdges(c.seconds, c.phone), withAll) << "caption and name";
    }
}

TEST_F(CaseSummaryTest, ThePageEndsOnceByClosingOrByItsBusAndIgnoresOtherEvents)
{
    const struct {
        const char* name;
        int event; // 0: closed
        bool withCallback;
        bool ends;
        int closeViewEvents;
    } cases[] = {
        {"closed", 0, true, true, 1},
        {"closed without a callback", 0, false, true, 1},
        {"DONE_EVENT", application::DONE_EVENT, true, true, 0},
        {"CLOSE_VIEW_EVENT", application::CLOSE_VIEW_EVENT, true, true, 1},
        {"any other event", application::UI_RESTORE, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callbacks = 0;
        busLog.names.clear();
        boost::function<void()> callback;
        if (c.withCallback)
            callback = [this] { ++callbacks; };
        QPointer<EndScreenView> view = new EndScreenView(*objects, bus, summaryOf("Anna", 0, ""), callback);
        serveTurns();
        busLog.names.clear();
        if (c.event == 0)
            view->close();
        else if (c.event == application::DONE_EVENT)
            busLog.post2EventBus(AppEvent<application::DONE_EVENT>::create());
        else if (c.event == application::CLOSE_VIEW_EVENT)
            busLog.post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
        else
            busLog.post2EventBus(AppEvent<application::UI_RESTORE>::create());
        serveTurns();
        EXPECT_EQ(view.isNull(), c.ends);
        EXPECT_EQ(callbacks, c.withCallback && c.ends ? 1 : 0) << "the callback runs once";
        EXPECT_EQ(busLog.count(application::CLOSE_VIEW_EVENT), c.closeViewEvents);
        delete view.data();
    }
}

// ---- the summary window ----

TEST_F(CaseSummaryTest, TheWindowTakesOnlyDistinctHexColoursOfTheCompanyAndItsNameAsText)
{
    const struct {
        const char* name;
        const char* background;
        const char* text;
        const char* shownBackground;
        const char* shownText;
    } cases[] = {
        {"no company account", "", "", "#393a42", "#eaeaea"},
        {"equal colours", "#112233", "#112233", "#393a42", "#eaeaea"},
        {"the company's colours", "#004080", "#ffcc00", "#004080", "#ffcc00"},
        {"a colour that is no #RRGGBB", "red; image: url(x)", "#ffffff", "#393a42", "#eaeaea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<InquiryAbstractValue> summary = summaryOf("Anna", 0, "");
        summary->guestModulColor = c.background;
        summary->guestModulTextColor = c.text;
        summary->companyName = "<b>Muster</b> & Co";
        SingleEndView window(*objects, bus, summary, "ClientMainView", {});
        for (const char* band : {"HeaderFrame", "FooterFrame"})
            EXPECT_TRUE(summaryChild<QWidget>(window, band)->styleSheet().contains(c.shownBackground)) << band;
        for (const char* text : {"labelCompanyName", "pushButtonHelp", "labelVersion", "labelProductName"})
            EXPECT_TRUE(summaryChild<QWidget>(window, text)->styleSheet().contains(c.shownText)) << text;
        EXPECT_FALSE(summaryChild<QWidget>(window, "HeaderFrame")->styleSheet().contains("image")) << "nothing injected";
        auto* company = summaryChild<QLabel>(window, "labelCompanyName");
        EXPECT_EQ(company->textFormat(), Qt::PlainText);
        EXPECT_EQ(company->text(), "<b>Muster</b> & Co");
        EXPECT_EQ(window.size(), QSize(340, 580));
    }
}

TEST_F(CaseSummaryTest, TheInformationLineJoinsTheCreationDateAndTheLastSessionsEndTime)
{
    SingleEndView window(*objects, bus, summaryOf("Anna", 0, ""), "ClientMainView", {});
    EXPECT_EQ(summaryChild<QLabel>(window, "labelInformation")->text(), "Zusammenfassung vom 03.03.2015 09:05");
}

// A process that runs across a daylight-saving change: the date and the time each follow the
// offset of their own instant, in winter and in summer alike.
TEST_F(CaseSummaryTest, TheInformationLineTakesEachInstantsOwnZoneOffset)
{
    test_support::ZoneScope zone("Europe/Berlin");
    for (const int64_t created : {int64_t(1799966400), int64_t(1814481600)}) { // 22:40Z on 14 January, 1 July 2027
        const int64_t ended = created + 600;
        SmartPtr<InquiryAbstractValue> summary = summaryOf("Anna", 0, "");
        summary->creationTime = application::dm::DateTime(created, 0);
        summary->lastSessionEndTime = application::dm::DateTime(ended, 0);
        SingleEndView window(*objects, bus, summary, "ClientMainView", {});
        const QString expected = "Zusammenfassung vom " +
                                 QDateTime::fromSecsSinceEpoch(created).toString("dd.MM.yyyy") + " " +
                                 QDateTime::fromSecsSinceEpoch(ended).toString("hh:mm");
        EXPECT_EQ(summaryChild<QLabel>(window, "labelInformation")->text().toStdString(), expected.toStdString());
    }
}

TEST_F(CaseSummaryTest, ClosingStoresTheGeometryAndRunsTheCallbackOnceWhicheverWayItCloses)
{
    const struct {
        const char* name;
        std::string key;
        int way; // 0 close button, 1 Escape, 2 closed and then a 1001 on its bus
    } cases[] = {
        {"the close button", "ClientMainView", 0},
        {"Escape", "ClientSingleEndView", 1},
        {"closed, then 1001 on its bus", "ClientMainView", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stored->geometries.clear();
        callbacks = 0;
        QPointer<SingleEndView> window =
            SingleEndView::open(*objects, summaryOf("Anna", 0, ""), c.key, [this] { ++callbacks; });
        serveTurns();
        window->move(120, 80);
        const QRect where = window->geometry();
        if (c.way == 1) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window.data(), &escape);
        } else {
            window->close();
        }
        if (c.way == 2 && window)
            window->post2EventBus(AppEvent<application::CLOSE_VIEW_EVENT>::create());
        serveTurns();
        EXPECT_TRUE(window.isNull()) << "the window deletes itself, its bus with it";
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(stored->geometries.count(c.key), 1u) << "the geometry under the key it was made with";

        // The next window under that key opens where this one was closed.
        SingleEndView next(*objects, bus, summaryOf("Anna", 0, ""), c.key, {});
        EXPECT_EQ(next.geometry(), where);
    }
}

// ---- the states ----

template <int N> void summaryRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

class CaseSummaryStateTest : public CaseSummaryTest {
protected:
    CaseSummaryStateTest()
    {
        elsewhere = new application::AppState("Elsewhere", &machine, objects.get());
        end = AdHoc_InquiryEndState::createAndAddTo(machine, *objects, {});
        reopen = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(machine, *objects);
        summaryRow<application::LEAVE_SESSION_EVENT>(elsewhere, end);
        summaryRow<application::UI_RESTORE>(elsewhere, reopen);
        summaryRow<application::DONE_EVENT>(end, elsewhere);
        summaryRow<application::DONE_EVENT>(reopen, elsewhere);
        machine.setInitialState(elsewhere);
        machine.start();
        serveTurns();
    }
    ~CaseSummaryStateTest() override
    {
        machine.stop();
        serveTurns();
    }
    void post(const application::AppEventPtr& event)
    {
        machineLog.post2EventBus(event);
        serveTurns(40);
    }

    application::AppStateMachine machine;
    SummaryBusLog machineLog{&machine.eventBus()};
    application::AppState* elsewhere = nullptr;
    AdHoc_InquiryEndState* end = nullptr;
    ShowNotConfirmedInquiryAbstractsState* reopen = nullptr;
};

TEST_F(CaseSummaryStateTest, TheEndOfACaseOpensItsSummaryAndReturnsAtOnce)
{
    using Leaving = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;
    SmartPtr<InquiryAbstractValue> chatLess = summaryOf("Anna", 0, "");
    chatLess->reasonOfCreation = application::dm::SessionForRemoteHostAccess;
    post(Leaving::create(chatLess));
    EXPECT_EQ(machineLog.count(application::DONE_EVENT), 1);
    EXPECT_TRUE(openSummaryWindows().empty()) << "a chat-less access to a Rareri-Doza leaves nothing";
    EXPECT_TRUE(stored->texts.empty());

    stored->setGeometry("ClientMainView", QByteArray());
    post(Leaving::create(summaryOf("Anna", 61, "")));
    EXPECT_EQ(machineLog.count(application::DONE_EVENT), 2) << "back at once";
    EXPECT_FALSE(end->isActive());
    ASSERT_EQ(openSummaryWindows().size(), 1u);
    EXPECT_EQ(stored->texts.size(), 1u) << "unconfirmed until its window closes";

    openSummaryWindows().front()->close();
    serveTurns(40);
    EXPECT_TRUE(stored->texts.empty());
    EXPECT_EQ(machineLog.count(application::QUIT_IF_START_SCREEN_EVENT), 1);
    EXPECT_FALSE(stored->getGeometry("ClientMainView").isEmpty()) << "stored under the main window's key";
}

TEST_F(CaseSummaryStateTest, AtStartEveryReadableUnconfirmedSummaryReopens)
{
    post(AppEvent<application::UI_RESTORE>::create());
    EXPECT_EQ(machineLog.count(application::DONE_EVENT), 1);
    EXPECT_TRUE(openSummaryWindows().empty()) << "nothing stored, nothing shown";
    post(AppEvent<application::DONE_EVENT>::create());

    for (const char* supporter : {"Anna", "Bert", "Carl"})
        store->add(summaryOf(supporter, 0, ""));
    stored->texts["summary-damaged"] = "[\"not a summary\"";
    post(AppEvent<application::UI_RESTORE>::create());
    EXPECT_EQ(machineLog.count(application::DONE_EVENT), 3);
    std::vector<SingleEndView*> windows = openSummaryWindows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(stored->texts.count("summary-damaged"), 0u) << "a damaged entry is removed, never shown empty";

    windows[1]->close();
    serveTurns(40);
    EXPECT_EQ(stored->texts.size(), 2u) << "each window removes only its own summary";
    EXPECT_EQ(machineLog.count(application::QUIT_IF_START_SCREEN_EVENT), 0);
    EXPECT_EQ(stored->geometries.count("ClientSingleEndView"), 1u);
}

// Several summaries may be open at once: closing the newer one leaves the other open and the
// module running, where ending it would take that window away unconfirmed. The last summary of a
// case ended in this run ends the module when it closes.
TEST_F(CaseSummaryStateTest, ClosingASummaryWhileAnotherIsOpenKeepsTheModule)
{
    using Leaving = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;
    const struct {
        const char* name;
        bool olderReopenedAtStart; // else it is the summary of an earlier case of this run
        int quitsAfterTheLast;
    } cases[] = {{"an earlier case's summary", false, 1}, {"a summary reopened at start", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machineLog.names.clear();
        if (c.olderReopenedAtStart) {
            store->add(summaryOf("Anna", 0, ""));
            post(AppEvent<application::UI_RESTORE>::create());
        } else {
            post(Leaving::create(summaryOf("Anna", 61, "")));
        }
        const std::vector<SingleEndView*> older = openSummaryWindows();
        ASSERT_EQ(older.size(), 1u);
        post(Leaving::create(summaryOf("Bert", 62, "")));
        std::vector<SingleEndView*> both = openSummaryWindows();
        ASSERT_EQ(both.size(), 2u);
        SingleEndView* newer = both[0] == older[0] ? both[1] : both[0];

        newer->close();
        serveTurns(40);
        EXPECT_EQ(openSummaryWindows(), older) << "the other summary stays open";
        EXPECT_EQ(stored->texts.size(), 1u);
        EXPECT_EQ(machineLog.count(application::QUIT_IF_START_SCREEN_EVENT), 0) << "the module runs on";

        older[0]->close();
        serveTurns(40);
        EXPECT_TRUE(stored->texts.empty());
        EXPECT_EQ(machineLog.count(application::QUIT_IF_START_SCREEN_EVENT), c.quitsAfterTheLast);
    }
}

// The texts of the summary window's chat, entry by entry.
std::vector<std::string> shownChat(const SingleEndView& window)
{
    std::vector<std::string> texts;
    const auto* chat = window.findChild<SingleChatView*>();
    EXPECT_NE(chat, nullptr);
    if (chat)
        for (const ChatRecordWidget* entry : chat->chatOutput()->findChildren<ChatRecordWidget*>())
            texts.push_back(entry->textBrowser()->toPlainText().toStdString());
    return texts;
}

// The supporter's closing words reach the case's chat after its summary opened: the window
// shows them and the store holds them, until the window is closed.
TEST_F(CaseSummaryStateTest, APostingThatArrivesAfterTheSummaryOpenedIsShownAndKeptInIt)
{
    using Leaving = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<InquiryAbstractValue>>;
    const SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
    const auto arrive = [&](int minute, const std::string& text) {
        SmartPtr<application::dm::Posting> posting(new application::dm::Posting);
        posting->senderName = "Anna";
        posting->postType = application::dm::CHAT;
        posting->time = application::dm::DateTime(summaryLocalSeconds(2015, 3, 4, 9, minute), 0);
        posting->text = text;
        chat->add(posting);
        chat->notifyChange();
        serveTurns(40);
    };
    arrive(0, "Anfang");
    const SmartPtr<InquiryAbstractValue> summary = summaryOf("Anna", 61, "");
    summary->chatRecord = chat->record;
    summary->followChat(chat);
    post(Leaving::create(summary));
    ASSERT_EQ(openSummaryWindows().size(), 1u);
    SingleEndView& window = *openSummaryWindows().front();
    EXPECT_EQ(shownChat(window), std::vector<std::string>{"Anfang"});

    arrive(2, "Auf Wiedersehen");
    EXPECT_EQ(shownChat(window), (std::vector<std::string>{"Anfang", "Auf Wiedersehen"}));
    ASSERT_EQ(stored->texts.size(), 1u);
    EXPECT_EQ(InquiryAbstractValue::createFromJson(stored->texts.begin()->second)->chatRecord.size(), 2u)
        << "the unconfirmed summary is stored with it";

    window.close();
    serveTurns(40);
    arrive(4, "zu spät");
    EXPECT_TRUE(stored->texts.empty()) << "a confirmed summary does not come back";
    EXPECT_EQ(summary->chatRecord.size(), 2u);
}

TEST_F(CaseSummaryStateTest, AProcessWithoutUserInterfaceShowsNoSummary)
{
    store->add(summaryOf("Anna", 0, ""));
    objects->instance<application::dm::ProductRole>()->set(quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
    post(AppEvent<application::UI_RESTORE>::create());
    EXPECT_EQ(machineLog.count(application::DONE_EVENT), 1);
    EXPECT_TRUE(openSummaryWindows().empty());
    EXPECT_EQ(stored->texts.size(), 1u) << "kept for a later start";
}


// ---- screenshot ----

const char* const cSummaryShotChild = "MELKO_CASE_SUMMARY_SCREENSHOT_CHILD";

TEST(CaseSummaryScreenshots, UnderAWindowManager)
{
    if (std::getenv(cSummaryShotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("CaseSummaryTest.*ScreenshotInTheChild", cSummaryShotChild), 0);
}

TEST_F(CaseSummaryTest, ScreenshotInTheChild)
{
    if (!std::getenv(cSummaryShotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const test_support::InterfaceFonts fonts;
    SmartPtr<InquiryAbstractValue> summary = summaryOf("Anna Muster", 3909, "+41 44 000");
    summary->guestModulColor = "#004080";
    summary->guestModulTextColor = "#ffcc00";
    QPointer<SingleEndView> window = SingleEndView::open(*objects, summary, "ClientMainView", {});
    const QImage shot = test_support::settledGrab(window.data(), [](const QImage& image) {
        return image.pixelColor(5, 5) == QColor("#004080");
    });
    EXPECT_TRUE(shot.save(test_support::screenshotFolder("case_summary_screenshots") + "/summary_window.png"));
    EXPECT_EQ(shot.size(), QSize(340, 580));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor("#004080")) << "header in the company colour";
    EXPECT_EQ(shot.pixelColor(5, 575), QColor("#004080")) << "footer in the company colour";
    EXPECT_EQ(summaryChild<QLabel>(*window, "labelInformation")->text(), "Zusammenfassung vom 03.03.2015 09:05");
    EXPECT_EQ(summaryChild<QLabel>(*window, "label_6")->text(), "Fernzugriff beendet");
    EXPECT_EQ(summaryChild<QLabel>(*window, "labelTaxameter")->text(), "Dauer: 01:05:09");
    EXPECT_EQ(test_support::hiddenTextPixels(*summaryChild<QLabel>(*window, "labelTaxameter")), 0)
        << "the whole duration is shown";
    window->close();
    serveTurns();
}

// Names and texts of peers in other scripts and shapes, in the summary's header, supporter
// lines, chat and history: the window keeps its size, each name stays within it.
TEST_F(CaseSummaryTest, PeerTextsScreenshotInTheChild)
{
    if (!std::getenv(cSummaryShotChild))
        GTEST_SKIP() << "runs as a child only";
    const test_support::InterfaceFonts fonts;
    const std::string arabic = "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf \xd8\xb9\xd9\x84\xd9\x8a";
    const std::string company = " \xd8\xa7\xd9\x84\xd8\xb4\xd8\xb1\xd9\x83\xd8\xa9 2024 GmbH";
    SmartPtr<InquiryAbstractValue> summary =
        summaryOf(arabic + " " + arabic + " " + arabic + company, 3909, std::string(500, '9'));
    summary->companyName = std::string(500, 'M');
    const int64_t at = summaryLocalSeconds(2015, 3, 4, 9, 0);
    using application::dm::Posting;
    const auto posted = [&](int64_t seconds, application::dm::PostType type, const std::string& text,
                            std::vector<std::string> tokens) {
        SmartPtr<Posting> made(new Posting);
        made->senderName = arabic;
        made->time = application::dm::DateTime(seconds, 0);
        made->text = text;
        made->postType = type;
        made->tokens = std::move(tokens);
        return made;
    };
    const std::string spoofed = "/home/kim/rechnung\xe2\x80\xae" "fdp.exe";
    for (const auto& line : {posted(at, application::dm::CHAT, arabic + " 123 abc", {"-1"}),
                             posted(at + 60, application::dm::CHAT, std::string(500, 'W'), {"-1"})})
        summary->chatRecord[{line->time, line->senderName}] = line;
    for (const auto& line : {posted(at, application::dm::LOG, "", {arabic, "4"}),
                             posted(at + 60, application::dm::LOG, "", {spoofed, "Kim", "0"})})
        summary->historyRecord[{line->time, line->senderName}] = line;
    QPointer<SingleEndView> window = SingleEndView::open(*objects, summary, "ClientMainView", {});
    const QString folder = test_support::screenshotFolder("case_summary_screenshots");
    QImage shot = test_support::settledGrab(window.data(), [](const QImage& image) { return !image.isNull(); });
    EXPECT_TRUE(shot.save(folder + "/summary_window_peer_texts_chat.png"));
    EXPECT_EQ(shot.size(), QSize(340, 580));
    for (const char* name : {"labelCompanyName", "labelSupporterName", "labelPhone"}) {
        auto* label = summaryChild<QLabel>(*window, name);
        EXPECT_LE(label->mapTo(window.data(), QPoint(label->width(), 0)).x(), 340) << name;
    }
    summaryChild<QStackedWidget>(*window, "stackedWidgetChatAndHistory")->setCurrentIndex(1);
    shot = test_support::settledGrab(window.data(), [](const QImage& image) { return !image.isNull(); });
    EXPECT_TRUE(shot.save(folder + "/summary_window_peer_texts_history.png"));
    window->close();
    serveTurns();
}

const char* const cSummarySmallScreenChild = "MELKO_CASE_SUMMARY_SMALL_SCREEN_CHILD";

// The summary window is as high as the main window: on an 800x600 screen its title bar, too,
// is brought onto the screen once the window is framed.
TEST(CaseSummarySmallScreen, UnderAWindowManager)
{
    if (std::getenv(cSummarySmallScreenChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("CaseSummaryTest.OnASmallScreenTheWindowsTitleBarIsOnIt",
                                                    cSummarySmallScreenChild, "800x600x24"),
              0);
}

TEST_F(CaseSummaryTest, OnASmallScreenTheWindowsTitleBarIsOnIt)
{
    if (!std::getenv(cSummarySmallScreenChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QPointer<SingleEndView> window = SingleEndView::open(*objects, summaryOf("Anna Muster", 3909, ""), "ClientMainView", {});
    test_support::expectTitleBarOnScreen(*window);
    EXPECT_EQ(window->size(), QSize(340, 580));
    EXPECT_TRUE(test_support::wholeScreen(*window).save(test_support::screenshotFolder("case_summary_screenshots")
                                                        + "/summary_window_small_screen.png"));
    window->close();
    serveTurns();
}

// A summary opens where the main window was last closed, a place that may have been kept on a
// larger screen (a laptop taken from its monitor). On a 1024 x 600 screen such a place left most
// of the window beyond the right and the lower edge; the window is brought inside.
TEST(CaseSummarySmallScreen, FromALargerScreensPlaceUnderAWindowManager)
{
    if (std::getenv(cSummarySmallScreenChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("CaseSummaryTest.AtAPlaceFromALargerScreenTheWindowComesInside",
                                                    cSummarySmallScreenChild, "1024x600x24"),
              0);
}

TEST_F(CaseSummaryTest, AtAPlaceFromALargerScreenTheWindowComesInside)
{
    if (!std::getenv(cSummarySmallScreenChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget elsewhere;
    elsewhere.setGeometry(800, 200, 340, 580);
    stored->setGeometry("ClientMainView", elsewhere.saveGeometry());
    QPointer<SingleEndView> window = SingleEndView::open(*objects, summaryOf("Anna Muster", 3909, ""), "ClientMainView", {});
    test_support::expectTitleBarOnScreen(*window);
    const QRect available = window->screen()->availableGeometry();
    const QWindow* native = window->windowHandle();
    test_support::serveUntil([&] { return available.contains(native->geometry()); }, 3000);
    const QRect client = native->geometry();
    EXPECT_TRUE(available.contains(client)) << "client area at " << client.x() << "," << client.y();
    EXPECT_EQ(window->size(), QSize(340, 580));
    EXPECT_TRUE(test_support::wholeScreen(*window).save(test_support::screenshotFolder("case_summary_screenshots")
                                                        + "/summary_window_from_a_larger_screen.png"));
    window->close();
    serveTurns();
}

} // namespace

// The customer's waiting screen and what follows from it, offscreen with doubles: the waiting
// view's form, its events and its data, withdrawing the request; the closing helper's choice of
// question and its close cases; the ad-hoc waiting state on a real state machine; the end-screen
// state with the end page of the last case. Screenshots of the waiting view under Xvfb.
#include "applet/AdHoc_WaitingState.h"
#include "applet/CloseClientHelper.h"
#include "applet/EndScreenState.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/DesktopOpener.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "presentation/UI/WaitingView.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "support/ClientObjectsTest.h"
#include "support/OpenDialogs.h"
#include "support/ClientViewDoubles.h"
#include "support/FocusEdge.h"
#include "support/InquiryDouble.h"
#include "support/LeavingUser.h"
#include "support/SettledGrab.h"
#include "support/UserDoubles.h"
#include "support/ViewTurns.h"
#include "support/WindowManagerRerun.h"

#include <boost/make_shared.hpp>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QFinalState>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using application::AppEvent;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;
using test_support::serveTurns;

// The parent test hands this name to the rerun and the screenshot test looks for it in its
// environment, so both sides must use this one constant.
const char* const cWaitingScreenshotChild = "MELKO_WAITING_VIEW_SCREENSHOT_CHILD";
using test_support::cWaitingClientId;
using test_support::LeavingUser;

// A support case that records, when the customer leaves it, whether it was closed already.
class OrderedCase : public test_support::InquiryDouble {
public:
    // The state is read before the call is passed on, since afterwards it could no longer be told
    // whether closing came before or after leaving. The base then records and handles the call as
    // usual.
    void leaveByClientItself(const SmartPtr<application::dm::User>& user, const Done& done,
                             const Failure& failure) override
    {
        openWhenLeft = isOpen();
        InquiryDouble::leaveByClientItself(user, done, failure);
    }
    // Stays false when nobody leaves the case, too, so it says something only together with a
    // recorded "leave" call.
    bool openWhenLeft = false;
};

// The application events of a bus in the order they were emitted.
class WaitingBusLog : public application::EventBusEndpoint {
public:
    // Takes the bus as a pointer, and the bus must outlive the log. Unlike a count, the kept list
    // also shows the order, which the test of the new view compares as a whole.
    explicit WaitingBusLog(application::EventBus* bus) : EventBusEndpoint(bus, 50) {}
    std::vector<int> types;
    int count(int type) const { return static_cast<int>(std::count(types.begin(), types.end(), type)); }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { types.push_back(event->type()); }
};

// A dialog without such a label gives an empty text, so the comparison in the test fails with a
// readable message instead of crashing on a null pointer.
QString waitingDialogText(QWidget* dialog)
{
    auto* label = dialog->findChild<QLabel*>("text");
    return label ? label->text() : QString();
}

// Plays the person's answer: it presses the button with exactly this label and lets the event loop
// handle what follows. A missing button is recorded as a failure, but the test goes on.
void waitingAnswer(QWidget* dialog, const QString& answer)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == answer) {
            // The function returns right after the click and its turns. The answer may have
            // deleted the dialog and its buttons, so the loop must not look at the next one.
            button->click();
            serveTurns();
            return;
        }
    ADD_FAILURE() << "no button " << answer.toStdString();
}

// The desktop browser: records every address handed to it, whatever its scheme.
class WaitingBrowserRecorder : public QObject {
    Q_OBJECT
public:
    WaitingBrowserRecorder()
    {
        // The replacement is global and the lambda holds a raw pointer to this object, so the
        // recorder must live as long as any page may be opened. The destructor puts an empty
        // opener in its place.
        tools::setDesktopOpener([this](const QUrl& url) {
            open(url);
            return true;
        });
    }
    ~WaitingBrowserRecorder() override { tools::setDesktopOpener({}); }
    std::vector<std::string> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.push_back((url.scheme() + "://" + url.host() + url.path()).toStdString()); }
};

class WaitingTest : public test_support::ClientObjectsTest {
protected:
    // Sets up the common starting point: the customer is logged on, is a client of the case and
    // its assigned client, and the case is new and has no supporter. The tests change just the
    // answers they are about.
    WaitingTest() : ClientObjectsTest("waiting and closing test")
    {
        computer->loggedOnUser = customer;
        theCase->setSyncState(3);
        model->mInquiry = theCase;
        model->answers.identity = "Inquiry~7";
        model->answers.company = application::dm::CompanyAccountNameIdentity("123456789");
        // The markup in the name is deliberate. A label that guessed the format would swallow the
        // tags and show bold text, and the test of the new view would notice.
        model->answers.clientCompanyName = "ACME <b>GmbH</b>";
        model->answers.clientName = "Anna Müller";
        model->answers.clientPhone = "0171 2345";
        model->answers.clientOfInquiry = true;
        model->answers.assignedClientIdentity = cWaitingClientId;
        model->answers.isNew = true;
    }
    ~WaitingTest() override
    {
        // Questions still open at the end of a test are hidden, and the turns let their events run
        // while the fixture's objects still exist.
        for (QUVbasicDialog* dialog : test_support::openDialogs())
            dialog->hide();
        serveTurns();
    }

    // The one dialog that the call opened, or none.
    static QUVbasicDialog* dialogOpenedBy(const std::function<void()>& open)
    {
        // The set of dialogs is taken before the action and compared afterwards, so a question
        // that was already open is not mistaken for a new one. The turns in between allow for
        // dialogs that appear only from the event loop. If several were opened, just one of them
        // is returned.
        const auto before = test_support::openDialogs();
        open();
        serveTurns();
        for (QUVbasicDialog* dialog : test_support::openDialogs())
            if (!before.count(dialog))
                return dialog;
        return nullptr;
    }

    // Each call makes an independent helper over the same customer, model and bus, so what it
    // posts arrives in the fixture's log. Without a parent, the dialogs it opens belong to no
    // widget of the test.
    SmartPtr<CloseClientHelper> helper(QWidget* parent = nullptr)
    {
        return SmartPtr<CloseClientHelper>(new CloseClientHelper(
            parent, *objects, bus, SmartPtr<LoggedOnUser>(customer.get()), SmartPtr<InquiryRdModelProjection>(model.get())));
    }

    SmartPtr<LeavingUser> customer{new LeavingUser};
    SmartPtr<OrderedCase> theCase{new OrderedCase};
    SmartPtr<test_support::InquiryRdModelProjectionDouble> model{new test_support::InquiryRdModelProjectionDouble};
    application::EventBus bus{50};
    // Must stay below the bus in the declarations, since it is constructed from the bus's address
    // and has to be gone before it. It hears this bus only, not the one of a state machine.
    WaitingBusLog log{&bus};
};

// ---- the waiting view ----

TEST_F(WaitingTest, ANewViewPostsItsPageThenItsSizeOnceEachAndShowsTheSenderAsText)
{
    WaitingView view(*objects, bus, model);
    serveTurns();
    // Comparing the whole list checks three things at once: which events came, that the page is
    // announced before the size, and that neither is posted twice.
    EXPECT_EQ(log.types, (std::vector<int>{application::ENTER_SHOW_WAITING_SCREEN, application::CHANGE_WINDOW_SIZE_TO_BIGGEST}));
    EXPECT_EQ(view.objectName(), "WaitingView");
    EXPECT_EQ(view.minimumWidth(), 340);
    EXPECT_EQ(view.maximumWidth(), 340);
    auto* button = view.findChild<QPushButton*>("pushButtonAbortSupportRequest");
    EXPECT_EQ(button->size(), QSize(220, 26));
    EXPECT_EQ(button->text(), "Support-Anfrage zurückziehen");
    EXPECT_EQ(button->toolTip(), "Zieht die Support-Anfrage zurück");
    EXPECT_EQ(view.findChild<QLabel*>("label_2")->text(), "Ihre Support-Anfrage wurde erfolgreich versendet.");
    EXPECT_EQ(view.findChild<QLabel*>("labelClientCompanyName")->text(), "ACME <b>GmbH</b>");
    EXPECT_EQ(view.findChild<QLabel*>("labelClientCompanyName")->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.findChild<QLabel*>("labelClientName")->text(), "Anna Müller");
    EXPECT_EQ(view.findChild<QLabel*>("labelClientPhone")->text(), "0171 2345");
}

// The sender's lines are as long as the customer typed them: they wrap within the view's width
// instead of being cut, and the view still holds its withdraw button.
TEST_F(WaitingTest, LongSenderLinesShowWholeAndTheWithdrawButtonStaysInTheView)
{
    // The ampersand adds a second trap to the length: in a label that does not treat it as plain
    // text it could turn into a shortcut mark.
    model->answers.clientCompanyName = "Elektro- und Sanitärinstallationen Schmidt GmbH & Co. KG";
    model->answers.clientName = "Dr. Anna-Katharina Müller-Lüdenscheidt von Hohenberg";
    model->answers.clientPhone = "+49 (0) 2351 123456-789 Durchwahl Buchhaltung Zentrale";
    WaitingView view(*objects, bus, model);
    view.show();
    serveTurns();
    for (const char* name : {"labelClientCompanyName", "labelClientName", "labelClientPhone"}) {
        auto* label = view.findChild<QLabel*>(name);
        const QRect room = label->contentsRect();
        // Measures the text under the same rules the label draws by. If the label does not wrap,
        // the flag is left out, the text is measured on one line, and the width check fails
        // instead of passing by accident.
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(label->font()).boundingRect(room, flags, label->text());
        EXPECT_LE(needed.width(), room.width()) << name;
        EXPECT_LE(needed.height(), room.height()) << name;
    }
    auto* button = view.findChild<QPushButton*>("pushButtonAbortSupportRequest");
    // The button sits inside a nested frame, so its corner is first mapped into the view's
    // coordinates. Comparing its own geometry would test against the wrong origin.
    EXPECT_TRUE(view.rect().contains(QRect(button->mapTo(&view, QPoint(0, 0)), button->size())));
}

TEST_F(WaitingTest, AMissingDescriptionShowsEmptyAndTheNextChangeFillsIt)
{
    // The model has no description yet at this point, so the constructor has to cope with a null
    // one.
    WaitingView view(*objects, bus, model);
    serveTurns();
    auto* description = view.findChild<QTextEdit*>("textEditDescription");
    EXPECT_TRUE(description->toPlainText().isEmpty());
    EXPECT_TRUE(description->isReadOnly());
    SmartPtr<application::dm::InquiryDescription> filed(new application::dm::InquiryDescription);
    filed->description("Der Drucker <druckt> nicht");
    filed->updateContentToServerIfChanged();
    model->mDescription = filed;
    model->answers.clientName = "Anna Schmidt";
    // Changing the answers alone does not reach the view; it reads the model again when this event
    // is raised, and the test raises it by hand with the model as its argument.
    model->inquiryModelChangedEvent()(SmartPtr<InquiryRdModelProjection>(model.get()));
    serveTurns();
    // The angle brackets must survive as typed. Read as markup, "<druckt>" would vanish as an
    // unknown tag.
    EXPECT_EQ(description->toPlainText(), "Der Drucker <druckt> nicht");
    EXPECT_EQ(view.findChild<QLabel*>("labelClientName")->text(), "Anna Schmidt");
}

// The request's description as the customer filed it, a long word in it too: the view wraps it
// anywhere rather than hold the window while it lays the word out by words.
TEST_F(WaitingTest, ADescriptionWithALongWordShowsWholeWrappedAnywhere)
{
    WaitingView view(*objects, bus, model);
    view.show();
    serveTurns();
    auto* description = view.findChild<QTextEdit*>("textEditDescription");
    // Taken before the long word arrives, because the test claims a change: the view starts in
    // another wrap mode and switches to WrapAnywhere for this text.
    const QTextOption::WrapMode byWords = description->wordWrapMode();
    const std::string word(100000, 'W');
    SmartPtr<application::dm::InquiryDescription> filed(new application::dm::InquiryDescription);
    filed->description("Fehler " + word);
    filed->updateContentToServerIfChanged();
    model->mDescription = filed;
    model->inquiryModelChangedEvent()(SmartPtr<InquiryRdModelProjection>(model.get()));
    serveTurns();
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of more than 100000
    // characters each.
    EXPECT_TRUE(description->toPlainText().toStdString() == "Fehler " + word);
    EXPECT_EQ(description->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_NE(byWords, QTextOption::WrapAnywhere);
}

// The view takes the place of the request page in the shown window. A focus in that page moves
// to the withdraw button, which the view gives it, not to the window's header; a focus the person
// had moved to the header stays there.
TEST_F(WaitingTest, InTheWindowTheViewTakesTheFocusOnItsWithdrawButtonUnlessItWasInTheHeader)
{
    for (const bool inHeader : {false, true}) {
        SCOPED_TRACE(inHeader ? "in the header" : "in the page");
        MainView window(*objects, bus, nullptr);
        auto* before = new QWidget;
        auto* typedInto = new QLineEdit(before);
        window.addContentWidget(before);
        window.show();
        // Focus belongs to the active window, and offscreen there is no window manager to activate
        // one. Without this call focusWidget() could stay null and the precondition below would
        // fail.
        QApplication::setActiveWindow(&window);
        QWidget* focused = inHeader ? window.findChild<QWidget*>("pushButtonSettings") : typedInto;
        ASSERT_NE(focused, nullptr);
        focused->setFocus();
        serveTurns();
        // Makes sure the starting focus is really where the round wants it. Otherwise the later
        // check could pass although nothing was moved or kept.
        ASSERT_EQ(QApplication::focusWidget(), focused);
        auto* view = new WaitingView(*objects, bus, model);
        window.addContentWidget(view);
        serveTurns();
        auto* withdraw = view->findChild<QPushButton*>("pushButtonAbortSupportRequest");
        EXPECT_EQ(QApplication::focusWidget(), inHeader ? focused : static_cast<QWidget*>(withdraw));
        // The comparison is a double one: the button has the edge of a focused widget exactly in
        // the round that started in the page, and must not have it in the round that started in
        // the header.
        EXPECT_EQ(test_support::focusEdgeOf(withdraw) == test_support::focusedEdge(), !inHeader) << "and shows it";
        // The view is taken out of the window and deleted by hand, as is the old page, before the
        // window on the stack goes at the end of the round. The next round thus starts with no
        // widgets left over.
        view->setParent(nullptr);
        delete view;
        delete before;
    }
}

// Tab reaches the request's text and the withdraw button in the window; a screen reader names
// each stop, the text by its caption above it.
TEST_F(WaitingTest, EveryStopOfTabHasTheNameAScreenReaderReads)
{
    MainView window(*objects, bus, nullptr);
    auto* view = new WaitingView(*objects, bus, model);
    window.addContentWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    view->findChild<QWidget*>("pushButtonAbortSupportRequest")->setFocus();
    serveTurns();
    std::map<std::string, std::string> names;
    // Four rounds for three stops: the walk starts on the withdraw button, visits the other two
    // and should be back on the button. The map merges the repeated visit, while an additional
    // stop would show up as a fourth name.
    for (int press = 0; press < 4; ++press) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        names[focused->objectName().toStdString()] =
            QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).toStdString();
        // The key goes straight to the focused widget, as it would from the keyboard, so a text
        // field that kept Tab for itself would hold the focus and the other names would be
        // missing.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {"pushButtonSettings", "Öffnet das Einstellungsmenü"},
                         {"textEditDescription", "Support-Anfrage"},
                         {"pushButtonAbortSupportRequest", "Support-Anfrage zurückziehen"}}));
    view->setParent(nullptr);
    delete view;
}

// Goes through both answers with one view, which also shows that "Nein" leaves the button usable
// for a second try.
TEST_F(WaitingTest, NeinKeepsTheCaseOpenAndJaLeavesItThenClosesIt)
{
    WaitingView view(*objects, bus, model);
    view.show();
    serveTurns();
    auto* withdraw = view.findChild<QPushButton*>("pushButtonAbortSupportRequest");
    QUVbasicDialog* question = dialogOpenedBy([&] { withdraw->click(); });
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Supportfall abschließen");
    EXPECT_EQ(waitingDialogText(question), "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?");
    waitingAnswer(question, "Nein");
    EXPECT_TRUE(theCase->calls.empty());
    EXPECT_TRUE(theCase->isOpen());

    question = dialogOpenedBy([&] { withdraw->click(); });
    ASSERT_NE(question, nullptr);
    waitingAnswer(question, "Ja");
    EXPECT_EQ(theCase->calls, std::vector<std::string>{"leave"});
    // The order matters, and the list of calls alone would not show it: the case has to be open at
    // the moment the customer leaves it and is closed afterwards.
    EXPECT_TRUE(theCase->openWhenLeft) << "left first";
    EXPECT_FALSE(theCase->isOpen()) << "then closed";
    EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), 0) << "the waiting state notices the closed case itself";
}

TEST_F(WaitingTest, ACloseRequestNeitherHidesNorDeletesTheViewAndAsksTheCloseQuestion)
{
    // The QPointer would turn null if closing deleted the view, so the check after close() is
    // valid in both outcomes. Because the view is expected to survive, the test deletes it itself
    // at the end.
    QPointer<WaitingView> view(new WaitingView(*objects, bus, model));
    view->show();
    serveTurns();
    QUVbasicDialog* question = dialogOpenedBy([&] { view->close(); });
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(waitingDialogText(question), "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?");
    waitingAnswer(question, "Nein");
    delete view.data();
}

// ---- the closing helper ----

struct LeaveQuestionCase {
    // Three switches give eight combinations, and the table lists them all. The question is the
    // German text expected in the dialog, with its line break as markup.
    bool transfers;
    bool own;
    bool remoteHost;
    const char* question;
};

TEST_F(WaitingTest, DuringASessionTheLeaveQuestionFollowsTransfersOwnRequestAndRemoteHost)
{
    const LeaveQuestionCase cases[] = {
        {true, true, true,
         "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Varnisk "
         "schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
        {true, true, false,
         "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
         "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!"},
        {true, false, true,
         "Wollen Sie die Fernwartung verlassen und das Varnisk schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
        {true, false, false,
         "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch "
         "Dateiübertragungen aktiv!"},
        {false, true, true,
         "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Varnisk "
         "schließen?"},
        {false, true, false,
         "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
         "anzeigen?"},
        {false, false, true, "Wollen Sie die Fernwartung verlassen und das Varnisk schließen?"},
        {false, false, false, "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?"},
    };
    // A lost supporter counts as a session just as an assigned one does.
    model->answers.lostAssignedSupporter = true;
    // The helper is made anew in each row after the answers are set, while the customer and the
    // log are shared. Every row ends with "Nein", so both must still be empty after the last one.
    for (const LeaveQuestionCase& c : cases) {
        SCOPED_TRACE(c.question);
        computer->fileTransfers = c.transfers;
        // "Own" is the customer's own request: the assigned client and created by the client.
        model->answers.assignedClientIdentity = c.own ? cWaitingClientId : "LoggedOnUser~other";
        // The reason overrides the assigned client: with SessionForRemoteHostAccess the case does
        // not count as the customer's own even if the identity matches, which is what the next
        // check states.
        model->answers.reason = c.remoteHost ? application::dm::SessionForRemoteHostAccess
                                             : application::dm::ClientCreatedSupportCase;
        auto closer = helper();
        EXPECT_EQ(closer->isOwnSupportCase(), c.own && !c.remoteHost);
        QUVbasicDialog* question = dialogOpenedBy([&] { closer->startClosing(); });
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), "Fernwartung verlassen");
        // A remote-host session is never the customer's own request.
        if (!(c.own && c.remoteHost)) {
            EXPECT_EQ(waitingDialogText(question), QString::fromUtf8(c.question));
        }
        waitingAnswer(question, "Nein");
        EXPECT_TRUE(customer->left.empty());
        EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), 0);
    }
}

// Leaving and closing are separate columns because they do not go together: the customer may leave
// a case that stays open for others. Whether a question appears follows from the answer, with
// nullptr for none.
struct CloseCase {
    const char* name;
    bool finished;
    bool assignedClient;
    bool isNew;
    const char* answer; // nullptr: no question expected
    bool leaves;
    bool closes;
};

TEST_F(WaitingTest, WithoutASessionTheCaseIsClosedAsItsStateAndItsCustomerAsk)
{
    const CloseCase cases[] = {
        {"finished case", true, true, false, nullptr, true, false},
        {"own open case, Nein", false, true, true, "Nein", false, false},
        {"own new case, Ja", false, true, true, "Ja", true, true},
        {"own case that had a supporter, Ja", false, true, false, "Ja", true, false},
        {"somebody else's case", false, false, false, nullptr, true, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The doubles live through all rows, so the log, the list of left cases and the case's
        // state are put back first. Otherwise a row would see the leave or the closed case of the
        // one before it.
        log.types.clear();
        customer->left.clear();
        theCase->setSyncState(3);
        theCase->reOpen();
        model->answers.finished = c.finished;
        model->answers.isNew = c.isNew;
        model->answers.assignedClientIdentity = c.assignedClient ? cWaitingClientId : "LoggedOnUser~other";
        auto closer = helper();
        // Closed from the tray's "Beenden" as well: that changes nothing while the first goes on.
        QUVbasicDialog* question = dialogOpenedBy([&] {
            // The second call comes before any event turn, so the helper must already know from
            // the first that a closing is under way.
            closer->startClosing();
            closer->startClosing();
        });
        EXPECT_EQ(question != nullptr, c.answer != nullptr);
        if (question) {
            EXPECT_EQ(question->windowTitle(), "Supportfall abschließen");
            waitingAnswer(question, c.answer);
        }
        // The case list of the company is looked up on the server, which this repository lacks:
        // the look-up fails, and the customer leaves all the same.
        test_support::serveUntil([&] { return !customer->pending.empty() || !c.leaves; });
        EXPECT_EQ(customer->left, c.leaves ? std::vector<std::string>{"Inquiry~7"} : std::vector<std::string>{});
        // Only the customer's own new case is closed along with the leave. One that already had a
        // supporter is left but stays open, and for the finished one the case double was reopened
        // above and is not touched.
        EXPECT_EQ(theCase->isOpen(), !c.closes);
        EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), 0) << "not before the leave has answered";
        // The double holds the leave back until told to answer. That makes the moment between
        // request and answer testable: no close event before it, exactly one after it.
        customer->answerAll();
        EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), c.leaves ? 1 : 0);
    }
}

// The window closed again while its question is open (from the tray), or after "Ja" while the
// leave has not answered yet: no second question, no second leave, and one CLOSE_VIEW_EVENT, which
// would otherwise reach whatever state the first one moved to. "Nein", or the leave's answer,
// leaves the next close free to ask again.
TEST_F(WaitingTest, ClosingAgainWhileAClosingIsUnderWayAsksAndLeavesOnce)
{
    auto closer = helper();
    QUVbasicDialog* question = dialogOpenedBy([&] { closer->startClosing(); });
    ASSERT_NE(question, nullptr);
    waitingAnswer(question, "Nein");
    question = dialogOpenedBy([&] { closer->startClosing(); });
    ASSERT_NE(question, nullptr) << "asked again after Nein";
    // The first question is still on the screen. The helper ignores the call and opens nothing, so
    // the older dialog remains the one to be answered.
    EXPECT_EQ(dialogOpenedBy([&] { closer->startClosing(); }), nullptr) << "while the question is open";
    waitingAnswer(question, "Ja");
    // Not an assertion, so that a question that should not be there is answered as well. The
    // counts below then also show whether it led to a second leave.
    if (QUVbasicDialog* again = dialogOpenedBy([&] { closer->startClosing(); })) {
        ADD_FAILURE() << "asked again while the leave has not answered";
        waitingAnswer(again, "Ja");
    }
    serveTurns();
    EXPECT_EQ(customer->left, std::vector<std::string>{"Inquiry~7"});
    customer->answerAll();
    EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), 1);
    // A view still there after the answer (the server refused the leave) may be closed again.
    question = dialogOpenedBy([&] { closer->startClosing(); });
    ASSERT_NE(question, nullptr) << "asked again once the leave has answered";
    // Answered so that no open question is left behind when the helper goes at the end of the
    // test.
    waitingAnswer(question, "Nein");
}

// Two cases in one test: a leave the server refuses must not trap the customer in the view, and a
// helper without a read model has nothing to close and stays silent.
TEST_F(WaitingTest, AFailedLeaveIsLoggedAndStillMovesOnWithoutAModelNothingHappens)
{
    customer->refusal = hx::hx_DoesNotExists;
    // Makes the case somebody else's, for which no question is asked, so startClosing goes
    // straight on to the leave.
    model->answers.assignedClientIdentity = "LoggedOnUser~other";
    auto closer = helper();
    closer->startClosing();
    ASSERT_TRUE(test_support::serveUntil([&] { return !customer->pending.empty(); }));
    customer->answerAll();
    // The refusal has the same visible result as a success, one close event. The difference is not
    // passed on to the states.
    EXPECT_EQ(log.count(application::CLOSE_VIEW_EVENT), 1);

    log.types.clear();
    // The read model is a null pointer here, so startClosing has to check it before it asks for
    // any answer.
    SmartPtr<CloseClientHelper> empty(new CloseClientHelper(nullptr, *objects, bus, SmartPtr<LoggedOnUser>(customer.get()),
                                                            SmartPtr<InquiryRdModelProjection>()));
    EXPECT_EQ(dialogOpenedBy([&] { empty->startClosing(); }), nullptr);
    serveTurns();
    EXPECT_TRUE(log.types.empty());
}

TEST_F(WaitingTest, AJaAfterTheHelperIsGoneDoesNothing)
{
    auto closer = helper();
    QUVbasicDialog* question = dialogOpenedBy([&] { closer->startClosing(); });
    ASSERT_NE(question, nullptr);
    // The dialog has no parent and outlives the helper, so its buttons can still be pressed. The
    // answer must find out that the helper is gone instead of using it, and neither the leave nor
    // the close may happen.
    closer.reset();
    waitingAnswer(question, "Ja");
    serveTurns();
    EXPECT_TRUE(customer->left.empty());
    EXPECT_TRUE(theCase->isOpen());
    EXPECT_TRUE(log.types.empty());
}

// ---- the waiting state and the end-screen state on a real machine ----

class WaitingStateTest : public WaitingTest {
protected:
    // Builds a small machine around the two real states, with plain states standing in for the
    // rest of the application. Which of them is active then tells what the state under test
    // decided.
    WaitingStateTest()
    {
        // The window does not exist yet; it is made at the end of this constructor. That works
        // because the lambda reads the member only when called, and the start state needs no
        // window.
        waiting = AdHoc_WaitingState::createAndAddTo(machine, *objects, [this] { return window; });
        endScreen = EndScreenState::createAndAddTo(machine, *objects);
        start = new QState(&machine);
        done = new QState(&machine);
        session = new QState(&machine);
        leaving = new QState(&machine);
        // Each row is one way the waiting can go: CANCEL_EVENT back to the start, CLOSE_VIEW_EVENT
        // to the leave decision, ENTER_INQUIRY_EVENT on to the session. The rows with UI_RESTORE
        // merely let a test return to the start for its next case.
        row<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(start, waiting);
        row<application::CANCEL_EVENT>(waiting, start);
        row<application::CLOSE_VIEW_EVENT>(waiting, leaving);
        row<application::ENTER_INQUIRY_EVENT>(waiting, session);
        row<application::QUIT_EVENT>(start, endScreen);
        row<application::CLOSE_VIEW_EVENT>(endScreen, done);
        row<application::UI_RESTORE>(endScreen, start);
        row<application::UI_RESTORE>(done, start);
        row<application::CANCEL_EVENT>(session, start);
        row<application::UI_RESTORE>(leaving, start);
        machine.setInitialState(start);
        machine.start();
        serveTurns();
        window = boost::make_shared<MainView>(*objects, machine.eventBus(), nullptr);
    }
    // The window was given the machine's bus, so it is released while the machine still exists.
    ~WaitingStateTest() override { window.reset(); }

    template <int N> static void row(QState* from, QAbstractState* to)
    {
        auto* transition = new application::AppTransition<N>();
        transition->setTargetState(to);
        from->addTransition(transition);
    }
    void post(const application::AppEventPtr& event)
    {
        // Events go to the machine's own bus, not to the fixture's "bus" member, which the machine
        // does not hear. The turns are needed because the machine makes its transitions from the
        // event loop.
        machine.eventBus()(event);
        serveTurns();
    }
    void enterWaiting()
    {
        // The waiting state gets its customer and its case from this payload, so both must be set
        // up before the call. Later changes to the model's answers still reach it, since the model
        // is the same object.
        post(AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, SmartPtr<LoggedOnUser>,
                      SmartPtr<InquiryRdModelProjection>>::create(SmartPtr<LoggedOnUser>(customer.get()),
                                                                  SmartPtr<InquiryRdModelProjection>(model.get())));
    }
    // Asks for the set of active states, so it works for the plain Qt states as well as for the
    // application's own.
    bool in(QAbstractState* state) const { return machine.configuration().contains(state); }

    application::AppStateMachine machine;
    // Listens to the machine's bus, whereas the inherited "log" hears the fixture's. Checks on
    // what the states post have to use this one.
    WaitingBusLog machineLog{&machine.eventBus()};
    boost::shared_ptr<MainView> window;
    AdHoc_WaitingState* waiting = nullptr;
    EndScreenState* endScreen = nullptr;
    QState* start = nullptr;
    QState* done = nullptr;
    QState* session = nullptr;
    // Stands for the decision whether to leave the application.
    QState* leaving = nullptr;
};

// The four flags are what the read model answers at the moment of entry; the last field is the
// state the machine must have reached once it is settled.
struct WaitingEntryCase {
    const char* name;
    bool finished;
    bool erased;
    bool client;
    bool assigned;
    int where; // 0 back at the start, 1 waiting with the view, 2 on to the session
};

TEST_F(WaitingStateTest, TheEntryChecksTheCaseAndMovesOnOrShowsTheViewAndTray)
{
    const WaitingEntryCase cases[] = {
        {"unclaimed case", false, false, true, false, 1},
        {"already taken", false, false, true, true, 2},
        {"finished", true, false, true, false, 0},
        {"erased", false, true, true, false, 0},
        {"no longer a client", false, false, false, false, 0},
    };
    for (const WaitingEntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows that end in waiting or in the session leave the machine there, and both states
        // have a way back by CANCEL_EVENT. The rows that end at the start need nothing.
        if (!in(start))
            post(AppEvent<application::CANCEL_EVENT>::create());
        ASSERT_TRUE(in(start));
        model->answers.finished = c.finished;
        model->answers.erased = c.erased;
        model->answers.clientOfInquiry = c.client;
        model->answers.assigned = c.assigned;
        // Cleared only after the return to the start, so the CANCEL_EVENT posted for that is not
        // counted as one the waiting state sent.
        machineLog.types.clear();
        enterWaiting();
        EXPECT_EQ(in(start), c.where == 0);
        EXPECT_EQ(in(waiting), c.where == 1);
        EXPECT_EQ(in(session), c.where == 2);
        EXPECT_EQ(machineLog.count(application::CANCEL_EVENT), c.where == 0 ? 1 : 0);
        // A case already taken also gets its view, if only for a moment: the page is announced
        // once and the state then moves on to the session. For the rows that go back, no view is
        // made at all.
        EXPECT_EQ(machineLog.count(application::ENTER_SHOW_WAITING_SCREEN), c.where == 0 ? 0 : 1) << "a view only for an open case";
        EXPECT_EQ(machineLog.count(application::ENTER_INQUIRY_EVENT), c.where == 2 ? 1 : 0);
        if (c.where == 1) {
            EXPECT_NE(waiting->view(), nullptr);
            EXPECT_NE(waiting->tray(), nullptr);
            EXPECT_EQ(machineLog.count(application::UI_RESTORE), 1) << "the window comes to the front";
        }
    }
}

TEST_F(WaitingStateTest, ASupporterTakingTheCaseOrTheCustomerLeavingItEndsTheWaiting)
{
    enterWaiting();
    ASSERT_TRUE(in(waiting));
    // A change that alters nothing relevant must not end the waiting, so the same answers are
    // announced again first.
    model->notifyChange();
    serveTurns();
    EXPECT_TRUE(in(waiting)) << "still unclaimed";
    // The answer alone has no effect; the state looks at the model again when the change is
    // announced in the next line.
    model->answers.assigned = true;
    model->notifyChange();
    serveTurns();
    EXPECT_TRUE(in(session));
    EXPECT_EQ(waiting->view(), nullptr) << "the view goes with the state";

    // Takes the machine from the session back to the start, so the second ending can be tried with
    // the same fixture. The assigned flag is reset as well, or the entry would go straight to the
    // session again.
    post(AppEvent<application::CANCEL_EVENT>::create());
    model->answers.assigned = false;
    enterWaiting();
    ASSERT_TRUE(in(waiting));
    model->answers.finished = true;
    model->notifyChange();
    serveTurns();
    EXPECT_TRUE(in(start));
    // The tray is given up together with the state, just like the view in the first half.
    EXPECT_EQ(waiting->tray(), nullptr);
}

struct ClosingWhileWaitingCase {
    const char* name;
    bool isNew;
    bool closed;      // the read model then tells the case closed
    bool stillClient; // and whether the customer is still one of its clients
};

// The read model tells the case's change before the server has answered the leave; the close
// event that follows the answer still decides what comes next, and the waiting state does not go
// back to the start screen on its own.
TEST_F(WaitingStateTest, ClosingWhileWaitingGoesOnToTheLeaveDecisionOnceTheLeaveHasAnswered)
{
    const ClosingWhileWaitingCase cases[] = {
        {"new case, closed by its customer", true, true, true},
        {"case that had a supporter, left", false, false, false},
    };
    for (const ClosingWhileWaitingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // After the first row the machine is in the leave decision, which is left by UI_RESTORE.
        if (!in(start))
            post(AppEvent<application::UI_RESTORE>::create());
        customer->left.clear();
        theCase->reOpen();
        model->answers.finished = false;
        model->answers.clientOfInquiry = true;
        model->answers.isNew = c.isNew;
        enterWaiting();
        ASSERT_TRUE(in(waiting));
        // Closing the view is what starts the helper inside it, the same way as a close of the
        // window by the person; the view itself stays.
        QUVbasicDialog* question = dialogOpenedBy([&] { waiting->view()->close(); });
        ASSERT_NE(question, nullptr);
        waitingAnswer(question, "Ja");
        EXPECT_EQ(theCase->isOpen(), !c.closed);
        // The double of the read model does not follow the case by itself, so the test sets what
        // the server would tell. Either value on its own would send an entering customer back to
        // the start, as the entry test shows.
        model->answers.finished = c.closed;
        model->answers.clientOfInquiry = c.stillClient;
        model->notifyChange();
        serveTurns();
        EXPECT_TRUE(in(waiting)) << "the close under way decides";
        EXPECT_EQ(customer->left, std::vector<std::string>{"Inquiry~7"});
        customer->answerAll();
        // The answer releases the CLOSE_VIEW_EVENT. Had the state reacted to the model's change
        // before, the machine would be at the start by now, where this event has no row, and the
        // decision would be skipped.
        EXPECT_TRUE(in(leaving));
    }
}

struct EndPageCase {
    // The page is what the ended case carries, the opened address what the browser must get. They
    // differ for the file address, which is not handed on.
    const char* name;
    const char* page; // nullptr: no case ended
    int laterEvents;
    const char* opened;
};

TEST_F(WaitingStateTest, TheEndScreenOpensTheEndPageOfTheLastCaseHoweverManyEventsFollowedAndMovesOn)
{
    // The row without a case has to come first: the machine is shared by the rows, and once a case
    // has ended its page is known to it.
    const EndPageCase cases[] = {
        {"no case", nullptr, 0, nullptr},
        {"end page", "https://example.com/ende", 0, "https://example.com/ende"},
        {"end page before thirty other events", "https://example.com/ende", 30, "https://example.com/ende"},
        {"a page without an allowed scheme", "file:///etc/passwd", 0, nullptr},
    };
    WaitingBrowserRecorder browser;
    std::vector<std::string>& opened = browser.opened;
    for (const EndPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        if (!in(start))
            post(AppEvent<application::UI_RESTORE>::create());
        if (c.page) {
            SmartPtr<application::dm::InquiryAbstractValue> summary(new application::dm::InquiryAbstractValue);
            // Only the end page is filled in, the other values of the summary keep their defaults.
            summary->endSplashScreen.url = application::dm::Url(sl::Url(std::string(c.page)));
            // Posted while the machine is at the start, where no transition waits for it. The
            // machine stays where it is, and the page has to be remembered until the end screen is
            // entered.
            post(AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>::create(
                summary));
        }
        // Thirty unrelated events between the end of the case and the quit show that the page is
        // not lost when other traffic follows on the bus.
        for (int i = 0; i < c.laterEvents; ++i)
            post(AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(i));
        machineLog.types.clear();
        // The end screen does not wait for anybody: it opens the page, if there is one, and posts
        // CLOSE_VIEW_EVENT itself, so one quit carries the machine through it to the done state in
        // the same turns.
        post(AppEvent<application::QUIT_EVENT>::create());
        EXPECT_TRUE(in(done));
        EXPECT_EQ(machineLog.count(application::CLOSE_VIEW_EVENT), 1);
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    }
}

// ---- screenshots ----

TEST(WaitingViewScreenshots, UnderAWindowManager)
{
    // Only the process without the variable starts the rerun. The expected zero is the child's
    // result, so a failed check in the child fails this test too.
    if (std::getenv(cWaitingScreenshotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager("WaitingTest.ScreenshotsInTheChild", cWaitingScreenshotChild), 0);
}

TEST_F(WaitingTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cWaitingScreenshotChild))
        GTEST_SKIP() << "runs as a child only";
    // The colours below are those of a window on a real X display; on the offscreen platform the
    // pictures would not show what the person sees.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    SmartPtr<application::dm::InquiryDescription> filed(new application::dm::InquiryDescription);
    filed->description("Der Drucker im Büro druckt seit heute früh nicht mehr.");
    filed->updateContentToServerIfChanged();
    model->mDescription = filed;
    WaitingView view(*objects, bus, model);
    view.show();
    // A freshly shown window may not be painted yet, so the grab waits until the point at (5, 5)
    // has the grey of the info frame.
    const QImage shot = test_support::settledGrab(&view, [](const QImage& image) {
        return image.pixelColor(5, 5) == QColor(247, 247, 247);
    });
    const QString folder = test_support::screenshotFolder("waiting_screenshots");
    ASSERT_TRUE(shot.save(folder + "/waiting_view.png"));
    EXPECT_EQ(shot.width(), 340);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(247, 247, 247)) << "the grey info frame";
    auto* button = view.findChild<QPushButton*>("pushButtonAbortSupportRequest");
    EXPECT_EQ(button->size(), QSize(220, 26));
    // The point lies just inside the button's border and clear of its centred label, so it shows
    // the plain face and neither edge nor letters.
    EXPECT_EQ(shot.pixelColor(button->mapTo(&view, QPoint(6, 4))), QColor(234, 234, 234)) << "the button's face";
    const QPoint below = view.findChild<QWidget*>("frame_2")->mapTo(&view, QPoint(300, 10));
    EXPECT_EQ(shot.pixelColor(below), QColor(255, 255, 255)) << "white below the frame";

    // The close helper's leave question during a session of the customer's own request.
    model->answers.lostAssignedSupporter = true;
    model->answers.reason = application::dm::ClientCreatedSupportCase;
    // Uses the helper the view itself made. Its parent is the view, so unlike the helpers of the
    // tests above it gives a question tied to a widget.
    QUVbasicDialog* question = dialogOpenedBy([&] { view.closeClientHelper()->startClosing(); });
    ASSERT_NE(question, nullptr);
    // There is no colour to wait for here; any picture that is not null will do.
    const QImage asked = test_support::settledGrab(question, [](const QImage& image) { return !image.isNull(); });
    ASSERT_TRUE(asked.save(folder + "/leave_question.png"));
    EXPECT_EQ(question->windowTitle(), "Fernwartung verlassen");
    EXPECT_TRUE(question->isModal()) << "the view is its parent";
    EXPECT_GT(asked.width(), 200);
    // Closes the question while the view, its parent, is still alive, and "Nein" keeps the case
    // from being left at the end of the test.
    waitingAnswer(question, "Nein");
}

} // namespace

#include "waiting_and_closing_test.moc"

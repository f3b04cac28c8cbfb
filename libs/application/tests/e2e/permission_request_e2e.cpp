// The supporter's permission request, offscreen over an isolated repository, and between two
// clients of the test connection server (the customer's asker on the main thread, his objects
// on a worker): the answers of "Ja", "Nein", Escape and the 30 s time-out on the test clock,
// each exactly once and to its own caller; an unknown requester refused with 1 on a later turn
// without a dialog, and one that is not a supporter, or not the supporter of this computer's
// case, answered so as no longer askable (4), as nobody was asked; a question before the
// computer has taken its case waiting for it, bounded; the question shown as plain text with
// the supporter's name; the dialog modal only with a parent; the asker's destruction answering
// its open questions as no longer askable at once, as a lost server connection and the end of
// the question's case do, since the person gave no answer; and, on an X
// display, the question with the supporter's picture served by the loopback HTTPS picture
// server.
#include "e2e/ServerConnectionRig.h"
#include "support/AvatarServer.h"

#include "auth/SupporterRole.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "presentation/JsonMessage.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/HastyAnswerGuard.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "service/DO_Repository.h"
#include "service/LocalConnectionService.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/ConsoleLog.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// The main loop's turns, deferred deletions included (processEvents outside a running loop
// leaves those waiting).
bool permissionPump(const std::function<bool()>& condition, int seconds)
{
    return test_support::pumpUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        },
        seconds);
}

QPushButton* button(QUVbasicDialog* dialog, const char* text)
{
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->text() == QString::fromUtf8(text))
            return candidate;
    return nullptr;
}

std::vector<QUVbasicDialog*> visibleDialogs()
{
    std::vector<QUVbasicDialog*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(window); dialog && dialog->isVisible())
            found.push_back(dialog);
    return found;
}

// The error lines of failed requester look-ups in a log.
size_t permissionFindUserLines(const std::string& written)
{
    size_t lines = 0;
    for (size_t at = written.find("'findUser'"); at != std::string::npos; at = written.find("'findUser'", at + 1))
        ++lines;
    return lines;
}

// The client's server connection, in the states the test sets.
class SwitchedConnection : public DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override {}
    void disconnect() override {}
    void set(CurrentOnlineState state) { setCurrentConnectionState(state, hx::NoError); }
};

class PermissionRequest : public testing::Test {
protected:
    void SetUp() override
    {
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        objects->localRepository().creator().registerType<test_support::LocalCaseDouble>();
        objects->localRepository().creator().registerType<SwitchedConnection>();
        connection = SmartPtr<SwitchedConnection>(dynamic_cast<SwitchedConnection*>(objects->instance<DesiredConnection>().get()));
        connection->set(ONLINE);
        ownCase = SmartPtr<test_support::LocalCaseDouble>(
            dynamic_cast<test_support::LocalCaseDouble*>(objects->instance<LocalComputerInquiry>().get()));
        ownCase->current = SmartPtr<test_support::CaseDouble>(new test_support::CaseDouble("Inquiry~1"));
        assigned = supporter("max");
        ownCase->current->mAssignedSupporter = assigned;
        asker = std::make_unique<AskForConfirmation>(nullptr, *objects);
    }
    void TearDown() override
    {
        hx::time::test_clock::freeze(false);
        asker.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            delete qobject_cast<QUVbasicDialog*>(window);
        ownCase.reset();
        assigned.reset();
        connection.reset();
        objects.reset();
    }
    SmartPtr<Supporter> supporter(const std::string& name)
    {
        SmartPtr<Supporter> made(new Supporter);
        made->bind(&services, objects.get(), "Supporter~" + name);
        made->logonName(name);
        made->setAddress(service::middleware::Addr("W/Supporter~" + name), true);
        return made;
    }
    // An answer callback that writes down what it hears.
    AskForConfirmation::AnswerCallback recorder(std::vector<int>& heard)
    {
        return [&heard](User::UserAnswer answer) { heard.push_back(answer); };
    }
    // A new question of the case's supporter is shown, and its "Ja" reaches its caller.
    void expectANewQuestionAnswered()
    {
        std::vector<int> heard;
        asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
        ASSERT_TRUE(asker->currentDialog());
        button(asker->currentDialog(), "Ja")->click();
        EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 10));
        EXPECT_EQ(heard, std::vector<int>{User::Yes});
    }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<test_support::LocalCaseDouble> ownCase;
    SmartPtr<SwitchedConnection> connection;
    SmartPtr<Supporter> assigned;
    std::unique_ptr<AskForConfirmation> asker;
};

} // namespace

TEST_F(PermissionRequest, EachWayOfAnsweringIsHeardOnceByItsOwnCaller)
{
    const struct {
        const char* how;
        std::vector<int> heard;
    } cases[] = {{"Ja", {User::Yes}}, {"Nein", {User::No}}, {"Escape", {User::No}}, {"time-out", {User::TimedOut}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<int> heard;
        asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff für %1?", recorder(heard));
        QPointer<QUVbasicDialog> dialog = asker->currentDialog();
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isModal()) << "no parent: modeless";
        const std::string how = c.how;
        if (how == "Escape") {
            hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1000); // read first
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.data(), &escape);
        } else if (how == "time-out") {
            hx::time::test_clock::freeze(true);
            permissionPump([] { return false; }, 1);
            EXPECT_TRUE(heard.empty()) << "nothing before the time has passed";
            hx::time::test_clock::advance(uint64_t(AskForConfirmation::cTimeOutMs) * 1000);
        } else {
            button(dialog, c.how)->click();
        }
        EXPECT_TRUE(permissionPump([&] { return !dialog; }, 10)) << "closed and deleted";
        permissionPump([] { return false; }, 1);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(asker->currentDialog(), nullptr);
        hx::time::test_clock::freeze(false);
    }
}

TEST_F(PermissionRequest, TwoRequestsGiveTwoDialogsEachAnsweringItsOwnCaller)
{
    std::vector<int> first, second;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff eins?", recorder(first));
    QPointer<QUVbasicDialog> one = asker->currentDialog();
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff zwei?", recorder(second));
    QPointer<QUVbasicDialog> two = asker->currentDialog();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.data(), two.data());
    EXPECT_EQ(visibleDialogs().size(), 2u);
    button(one, "Nein")->click();
    button(two, "Ja")->click();
    permissionPump([&] { return !one && !two; }, 10);
    EXPECT_EQ(first, std::vector<int>{User::No});
    EXPECT_EQ(second, std::vector<int>{User::Yes});
}

TEST_F(PermissionRequest, DestroyingTheAskerAnswersItsOpenQuestionsAsNoLongerAskableAtOnce)
{
    std::vector<int> first, second;
    asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff?", recorder(first));
    QPointer<QUVbasicDialog> one = asker->currentDialog();
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(second));
    QPointer<QUVbasicDialog> two = asker->currentDialog();
    asker.reset();
    EXPECT_EQ(first, std::vector<int>{User::NotAskable});
    EXPECT_EQ(second, std::vector<int>{User::NotAskable});
    permissionPump([&] { return !one && !two; }, 10);
    EXPECT_FALSE(one || two) << "both dialogs closed";
    EXPECT_EQ(first.size() + second.size(), 2u) << "and nothing more";
}

// The supporter's calls end with the client's server connection: after a reconnect nobody
// waits for an answer to the questions they opened, which close then and tell their callers
// once that they can no longer be asked; announcements while the connection stays up close
// nothing.
TEST_F(PermissionRequest, LosingTheServerConnectionClosesTheOpenQuestionsAnsweringNotAskableOnce)
{
    for (const CurrentOnlineState lost : {CONNECTING, OFFLINE, NEED_USER_INPUT}) {
        SCOPED_TRACE(lost);
        connection->set(ONLINE);
        std::vector<int> timed, plain;
        asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff?", recorder(timed));
        QPointer<QUVbasicDialog> one = asker->currentDialog();
        asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(plain));
        QPointer<QUVbasicDialog> two = asker->currentDialog();
        ASSERT_TRUE(one && two);
        connection->notifyChange();
        permissionPump([] { return false; }, 1);
        EXPECT_EQ(visibleDialogs().size(), 2u) << "still online";

        connection->set(lost);
        EXPECT_TRUE(permissionPump([&] { return !one && !two; }, 10)) << "both closed";
        connection->set(lost == OFFLINE ? CONNECTING : OFFLINE);
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(visibleDialogs().empty());
        EXPECT_EQ(asker->currentDialog(), nullptr);
        EXPECT_EQ(timed, std::vector<int>{User::NotAskable});
        EXPECT_EQ(plain, std::vector<int>{User::NotAskable});
    }
    // Back online, a new question is asked as ever.
    connection->set(ONLINE);
    expectANewQuestionAnswered();
}

// The supporter may end the case while his question is on the screen, which this computer hears
// only as the case finishing or leaving it: the question closes then and tells its caller once
// that it can no longer be asked, where a "Ja" would have granted access in a case that is over
// and a "no" would reach the supporter's session as the person's refusal; a change within the
// same case closes nothing.
TEST_F(PermissionRequest, AQuestionClosesAsNoLongerAskableWhenItsCaseIsNoLongerTheComputers)
{
    const SmartPtr<test_support::CaseDouble> asked = ownCase->current;
    SmartPtr<test_support::CaseDouble> next(new test_support::CaseDouble("Inquiry~2"));
    next->mAssignedSupporter = assigned;
    const struct {
        const char* what;
        SmartPtr<test_support::CaseDouble> then;
        bool finished;
    } cases[] = {{"the case finished", asked, true},
                 {"the case ended", SmartPtr<test_support::CaseDouble>(), false},
                 {"another case taken", next, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ownCase->current = asked;
        ownCase->finished = false;
        std::vector<int> heard;
        asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
        QPointer<QUVbasicDialog> dialog = asker->currentDialog();
        ASSERT_TRUE(dialog);
        ownCase->notifyChange();
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(dialog && dialog->isVisible()) << "open while its case lasts";
        EXPECT_TRUE(heard.empty());

        ownCase->current = c.then;
        ownCase->finished = c.finished;
        ownCase->notifyChange();
        EXPECT_TRUE(permissionPump([&] { return !dialog; }, 10)) << "closed with its case";
        permissionPump([] { return false; }, 1);
        EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
        EXPECT_EQ(asker->currentDialog(), nullptr);
    }
    // In the case now taken, a question is asked as ever.
    expectANewQuestionAnswered();
}

// A question still waiting for the computer's case when the connection goes came over a call
// that went with it: it is answered as no longer askable, and not shown after the reconnect,
// where its "Ja" would reach nobody.
TEST_F(PermissionRequest, AQuestionWaitingForTheCaseWhenTheConnectionGoesIsAnsweredNotAskableAndNeverShown)
{
    connection->set(ONLINE);
    const SmartPtr<test_support::CaseDouble> joining = ownCase->current;
    ownCase->current.reset();
    std::vector<int> heard;
    asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
    permissionPump([] { return false; }, 1);
    ASSERT_TRUE(heard.empty()) << "waits for the case";

    connection->set(CONNECTING);
    permissionPump([] { return false; }, 1);
    connection->set(ONLINE);
    ownCase->current = joining;
    ownCase->notifyChange();
    permissionPump([] { return !visibleDialogs().empty(); }, 3);
    EXPECT_TRUE(visibleDialogs().empty()) << "a question of the lost connection is on the screen";
    EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
}

// A found requester other than the supporter of this computer's case is refused without asking
// the person: he hears that the question could not be asked, not the person's "no", which his
// session would log as her refusal.
TEST_F(PermissionRequest, RequestersOtherThanTheSupporterOfTheOwnCaseHearLaterThatNobodyCouldBeAskedWithoutADialog)
{
    SmartPtr<test_support::TestLoggedOnUser> notASupporter(new test_support::TestLoggedOnUser);
    const struct {
        const char* who;
        SmartPtr<User> user;
    } cases[] = {{"another supporter", SmartPtr<User>(supporter("eva").get())},
                 {"not a supporter", SmartPtr<User>(notASupporter.get())},
                 {"nobody", SmartPtr<User>()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        std::vector<int> heard;
        asker->foundRequestingUserForTimeOut(c.user, "Zugriffsanfrage", "Zugriff?", recorder(heard));
        EXPECT_TRUE(heard.empty()) << "never inside the call";
        EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 5));
        EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
        EXPECT_TRUE(visibleDialogs().empty());
    }
}

// The customer's computer takes the case he joined a moment after the supporter may ask: until
// it has, a supporter's question waits, and is then judged against the case taken.
TEST_F(PermissionRequest, AQuestionBeforeTheComputerHasTakenTheCaseWaitsForIt)
{
    const SmartPtr<test_support::CaseDouble> joining = ownCase->current;
    const struct {
        const char* who;
        SmartPtr<Supporter> asking;
        bool shown;
    } cases[] = {{"the case's supporter", assigned, true}, {"another supporter", supporter("eva"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        ownCase->current.reset();
        std::vector<int> heard;
        asker->foundRequestingUserForTimeOut(c.asking, "Zugriffsanfrage", "Zugriff?", recorder(heard));
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(heard.empty()) << "not refused for coming early";
        EXPECT_TRUE(visibleDialogs().empty()) << "nor shown before the case is taken";
        ownCase->current = joining;
        ownCase->notifyChange();
        if (c.shown) {
            ASSERT_TRUE(permissionPump([] { return !visibleDialogs().empty(); }, 10));
            button(asker->currentDialog(), "Ja")->click();
            EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 10));
            EXPECT_EQ(heard, std::vector<int>{User::Yes});
        } else {
            EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 10));
            EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
            EXPECT_TRUE(visibleDialogs().empty());
        }
    }
}

TEST_F(PermissionRequest, WithoutACaseTakenWithinTheWaitTheQuestionIsAnsweredNotAskable)
{
    hx::time::test_clock::freeze(true);
    ownCase->current.reset();
    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
    permissionPump([] { return false; }, 1);
    EXPECT_TRUE(heard.empty()) << "nothing before the wait is over";
    hx::time::test_clock::advance(uint64_t(AskForConfirmation::cOwnCaseWaitMs) * 1000);
    EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 10));
    permissionPump([] { return false; }, 1);
    EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
    EXPECT_TRUE(visibleDialogs().empty());
}

TEST_F(PermissionRequest, AnUnknownRequesterIsRefusedOnALaterTurnWithOneFindUserErrorLine)
{
    test_support::ConsoleLog log(hx::LogError);
    std::vector<int> heard;
    const auto request = asker->confirmationRequestCallbackWithTimeOut();
    request(recorder(heard), UserIdentity("Supporter~unknown"), "Zugriffsanfrage", "Zugriff?");
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 5));
    permissionPump([] { return false; }, 1);
    EXPECT_EQ(heard, std::vector<int>{User::No});
    EXPECT_TRUE(visibleDialogs().empty());
    const std::string written = log.stop();
    EXPECT_EQ(permissionFindUserLines(written), 1u) << written;
    EXPECT_NE(written.find("Supporter~unknown"), std::string::npos) << written;

    // Once the asker is gone its callbacks reach nothing.
    asker.reset();
    heard.clear();
    request(recorder(heard), UserIdentity("Supporter~unknown"), "Zugriffsanfrage", "Zugriff?");
    permissionPump([] { return false; }, 1);
    EXPECT_TRUE(heard.empty());
}

// A question that cannot reach the thread its asker belongs to, which has ended, reaches no
// screen: its caller hears on a later turn that nobody could be asked.
TEST_F(PermissionRequest, AQuestionThatCannotReachTheAskersThreadHearsLaterThatNobodyCouldBeAsked)
{
    std::unique_ptr<AskForConfirmation> stranded;
    {
        test_support::Worker ended{"asker"};
        ended.run([&] { stranded = std::make_unique<AskForConfirmation>(nullptr, *objects); });
        ended.finish();
    }
    std::vector<int> heard;
    stranded->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
    EXPECT_TRUE(heard.empty()) << "never inside the call";
    EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 5));
    permissionPump([] { return false; }, 1);
    EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
    EXPECT_TRUE(visibleDialogs().empty());
    stranded.reset();
    EXPECT_EQ(heard.size(), 1u) << "and nothing more";
}

TEST_F(PermissionRequest, TheQuestionIsPlainTextWithTheSupportersNameAndLineBreaks)
{
    assigned->UserImpl::alias("Max <b>Boss</b> & Co");
    const struct {
        const char* question;
        const char* shown;
    } cases[] = {
        {"%1 möchte Zugriff.", "\u200E\u2068Max &lt;b&gt;Boss&lt;/b&gt; &amp; Co\u2069 möchte Zugriff."},
        {"Zugriff?<br/>Jetzt", "Zugriff?<br/>Jetzt"},
        {"Zugriff?\nJetzt", "Zugriff?<br/>Jetzt"},
        {"<a href=\"https://x.test\">Zugriff</a> <i>%1</i>",
         "\u200E&lt;a href=&quot;https://x.test&quot;&gt;Zugriff&lt;/a&gt; &lt;i&gt;\u2068Max &lt;b&gt;Boss&lt;/b&gt; &amp; "
         "Co\u2069&lt;/i&gt;"},
        {"Zugriff ohne Marke", "Zugriff ohne Marke"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AskForConfirmation::text(c.question, assigned).toStdString(), c.shown) << c.question;

    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "<a href=\"https://x.test\">Zugriff</a><br/>%1",
                               recorder(heard));
    ASSERT_TRUE(asker->currentDialog());
    EXPECT_EQ(asker->currentDialog()->windowTitle().toStdString(), "Zugriffsanfrage");
    bool shown = false;
    for (QLabel* label : asker->currentDialog()->findChildren<QLabel*>())
        if (label->text().startsWith(QString::fromUtf8("\u200E&lt;a href"))) {
            shown = true;
            EXPECT_EQ(label->text().count("<br/>"), 1);
        }
    EXPECT_TRUE(shown);
    asker.reset(); // answers while `heard` lives
    EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
}

// A supporter's name, the question and its title as a peer sends them may hold U+202E or
// another control that turns the text after it: the name stays apart from the sentence, the
// controls show as what they are, and the sentence reads left to right also when the name is
// Arabic. The window manager draws the title, so it names the control too.
TEST_F(PermissionRequest, ControlsInTheSupportersNameQuestionAndTitleTurnNothingAround)
{
    assigned->UserImpl::alias("\u0645\u0631\u062D\u0628\u0627 rechnung\u202Efdp.exe");
    EXPECT_EQ(AskForConfirmation::text("%1 m\u00F6chte Zugriff auf\u202E datei.exe", assigned).toStdString(),
              "\u200E\u2068\u0645\u0631\u062D\u0628\u0627 rechnung[U+202E]fdp.exe\u2069 m\u00F6chte Zugriff "
              "auf[U+202E] datei.exe");
    EXPECT_EQ(AskForConfirmation::text("\u0645\u0631\u062D\u0628\u0627\u2067?", assigned).toStdString(),
              "\u0645\u0631\u062D\u0628\u0627[U+2067]?")
        << "a question without the name keeps its own direction";

    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffs\u202Eanfrage", "%1", recorder(heard));
    ASSERT_TRUE(asker->currentDialog());
    EXPECT_EQ(asker->currentDialog()->windowTitle().toStdString(), "Zugriffs[U+202E]anfrage");
    asker.reset(); // answers while `heard` lives
    EXPECT_EQ(heard, std::vector<int>{User::NotAskable});
}

namespace {

// A supporter as its record on the server describes it.
SmartPtr<Supporter> permissionSupporterRecord(const SmartPtr<Supporter>& made, const std::string& email, int32_t role)
{
    sl::JsonMessage writer;
    {
        sl::Message::WriteComplexType complex(writer, "Supporter");
        made->UserImpl::serialize(writer);
        writer.WriteString("CompanyAccount~acme");
        writer.WriteString("CompanyAccountName~ACME GmbH");
        writer.WriteString(email);
        writer.WriteString("");
        writer.WriteString("max");
        DateTime().serialize(writer);
        writer.WriteSignedInt(role);
    }
    sl::JsonMessage reader;
    reader.reset(writer.asCompactString());
    made->deserialize(reader, melko::VersionInfo(1, 4, 0, 0));
    return made;
}

} // namespace

TEST_F(PermissionRequest, TheIconTextIsTheAvatarIdOfAValidAddressElseTheQuestionPicture)
{
    const std::string question = QUVbasicDialog::pixmapLabel(QUVbasicDialog::LabelQuestion).toStdString();
    EXPECT_EQ(question, ":/shared_app_elements/res/label_question.png");
    const struct {
        const char* email;
        int32_t role;
        std::string icon;
    } cases[] = {
        {"max@acme.test", service::localAdmin, "ACME GmbH#max@acme.test"},
        {"max@acme.test", service::localAdmin | service::supporter, "ACME GmbH#max@acme.test"},
        {"max@acme.test", service::supporter | service::supporterAdmin, "max@acme.test"},
        {"", service::localAdmin, question},
        {"no address", service::localAdmin, question},
        {"max@", service::supporter, question},
    };
    for (const auto& c : cases) {
        SmartPtr<Supporter> made = permissionSupporterRecord(supporter("max"), c.email, c.role);
        ASSERT_EQ(made->email(), c.email);
        EXPECT_EQ(AskForConfirmation::labelForQuestionBySupporter(made).toStdString(), c.icon) << c.email << " " << c.role;
    }
    EXPECT_EQ(AskForConfirmation::labelForQuestionBySupporter(SmartPtr<Supporter>()).toStdString(), question);
}

TEST_F(PermissionRequest, TheMainWindowsAskerIsModal)
{
    QWidget mainWindow;
    mainWindow.show();
    std::vector<int> heard;
    AskForConfirmation modal(&mainWindow, *objects);
    modal.foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
    ASSERT_TRUE(modal.currentDialog());
    EXPECT_TRUE(modal.currentDialog()->isModal());
    EXPECT_EQ(modal.currentDialog()->parentWidget(), &mainWindow);
}

// The question opens while the person types into the main window: what he types next must not
// answer it unread. It takes no key and no click until he has paused for a moment; then Return
// answers "Ja" once.
TEST_F(PermissionRequest, KeysAndClicksRightAfterTheQuestionOpensAnswerNothing)
{
    const struct {
        const char* name;
        std::function<void(QUVbasicDialog*)> press;
    } cases[] = {
        {"Space", [](QUVbasicDialog*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }},
        {"Return", [](QUVbasicDialog*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Escape", [](QUVbasicDialog*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"a click on Ja", [](QUVbasicDialog* dialog) { QTest::mouseClick(button(dialog, "Ja"), Qt::LeftButton); }},
    };
    QWidget mainWindow;
    auto* chatInput = new QLineEdit(&mainWindow);
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    AskForConfirmation modal(&mainWindow, *objects);
    hx::time::test_clock::freeze(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chatInput->setFocus();
        std::vector<int> heard;
        modal.foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff für %1?", recorder(heard));
        QPointer<QUVbasicDialog> dialog = modal.currentDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(permissionPump([&] { return QApplication::focusWidget() == button(dialog, "Ja"); }, 5))
            << "the question takes the keyboard on its default button";
        c.press(dialog);
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(heard.empty());
        ASSERT_TRUE(dialog && dialog->isVisible()) << "still open";

        // Typing on keeps the question closed to keys: the line's Return answers nothing.
        for (int key = 0; key < 4; ++key) {
            hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1000 / 2);
            QTest::keyClick(QApplication::focusWidget(), key < 3 ? Qt::Key_A : Qt::Key_Return);
        }
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(heard.empty()) << "typed on";

        // A line begun long after the question came, by one who never read it (the question at
        // the join may stand while the greeting is read): its letters keep it closed, the
        // blanks and the Return among them answer nothing.
        hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 20000);
        QTest::keyClicks(QApplication::focusWidget(), "Mein Drucker");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(heard.empty()) << "a line typed into the question";

        // Read back for a while and sent: the line's Return or blank still answers nothing.
        for (const Qt::Key sent : {Qt::Key_Return, Qt::Key_Space}) {
            hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 3000);
            QTest::keyClick(QApplication::focusWidget(), sent);
        }
        permissionPump([] { return false; }, 1);
        EXPECT_TRUE(heard.empty()) << "a line typed into the question and read back";

        // Once he moves in the question himself its keys answer as they always do.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(permissionPump([&] { return !dialog; }, 10));
        EXPECT_EQ(heard, std::vector<int>{User::Yes});
    }
}

// One who was never typing answers with the keyboard once the moment is over.
TEST_F(PermissionRequest, AQuestionReadFirstIsAnsweredByItsDefaultKey)
{
    QWidget mainWindow;
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    AskForConfirmation modal(&mainWindow, *objects);
    hx::time::test_clock::freeze(true);
    std::vector<int> heard;
    modal.foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff für %1?", recorder(heard));
    QPointer<QUVbasicDialog> dialog = modal.currentDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(permissionPump([&] { return QApplication::focusWidget() == button(dialog, "Ja"); }, 5));
    hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1500);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(permissionPump([&] { return !dialog; }, 10));
    EXPECT_EQ(heard, std::vector<int>{User::Yes});
}

// Of two questions the lower one gets the keyboard only when the upper is answered: its moment
// begins then, so the blank typed right after the upper one's "Nein" does not answer it.
TEST_F(PermissionRequest, AQuestionThatGetsTheKeyboardLateAnswersNothingAtOnce)
{
    QWidget mainWindow;
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    std::vector<int> first, second;
    AskForConfirmation modal(&mainWindow, *objects);
    hx::time::test_clock::freeze(true);
    modal.foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff eins?", recorder(first));
    QPointer<QUVbasicDialog> one = modal.currentDialog();
    modal.foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff zwei?", recorder(second));
    QPointer<QUVbasicDialog> two = modal.currentDialog();
    ASSERT_TRUE(one && two && one != two);
    QApplication::setActiveWindow(two);
    hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1500);
    QTest::mouseClick(button(two, "Nein"), Qt::LeftButton);
    ASSERT_TRUE(permissionPump([&] { return !two; }, 10));
    QApplication::setActiveWindow(one);
    ASSERT_TRUE(permissionPump([&] { return QApplication::focusWidget() == button(one, "Ja"); }, 5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    permissionPump([] { return false; }, 1);
    EXPECT_EQ(second, std::vector<int>{User::No});
    EXPECT_TRUE(first.empty()) << "the lower question answered at once";
    ASSERT_TRUE(one && one->isVisible());
    hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1500);
    QTest::mouseClick(button(one, "Nein"), Qt::LeftButton);
    EXPECT_TRUE(permissionPump([&] { return !one; }, 10));
    EXPECT_EQ(first, std::vector<int>{User::No});
}

namespace {

// The server connection with the store of the supporters' pictures it announced.
class PermissionPictureStore : public service::LocalConnectionService {
public:
    sl::Url getS3BucketUrl() const override { return store; }
    sl::Url store;
};

// The question as the X server shows it, framed by openbox, with the supporter's picture from
// the loopback HTTPS picture server; written beside the test program.
class PermissionScreenshots : public PermissionRequest {
protected:
    // One server for the suite: making its certificates takes a while.
    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() == "xcb")
            pictures = new test_support::AvatarServer;
    }
    static void TearDownTestSuite()
    {
        delete pictures;
        pictures = nullptr;
    }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on an X display of its own only (MELKO_DIALOG_SCREENSHOTS)";
        ASSERT_TRUE(pictures->running()) << pictures->error();
        services.registerType<test_support::DirectWebAccess>();
        services.registerType<PermissionPictureStore>();
        SmartPtr<PermissionPictureStore>(static_cast<PermissionPictureStore*>(
            services.instance(service::NetworkConnectionService::cTypeName).get()))
            ->store = sl::Url(pictures->base("http").toStdString());
        PermissionRequest::SetUp();
    }

    static test_support::AvatarServer* pictures;
};

test_support::AvatarServer* PermissionScreenshots::pictures = nullptr;

} // namespace

TEST_F(PermissionScreenshots, TheQuestionWithTheSupportersNameAndHisServedPicture)
{
    const std::string email = "max@acme.test";
    pictures->routes(R"({"/)" + test_support::avatarMd5(email) + R"(": [{"file": "blue.png"}]})");
    assigned = permissionSupporterRecord(assigned, email, service::supporter);
    ownCase->current->mAssignedSupporter = assigned;
    assigned->UserImpl::alias("Max <Muster> & Co");
    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage",
                               "%1 möchte mit dem Support beginnen.<br/>Stimmen Sie zu? <b>nicht fett</b>", recorder(heard));
    QUVbasicDialog* dialog = asker->currentDialog();
    ASSERT_TRUE(dialog);
    auto* avatar = dialog->findChild<Label_w_Gravatar*>();
    ASSERT_TRUE(avatar) << "a valid address shows the supporter's picture";
    const QPoint middle = avatar->mapTo(dialog, avatar->rect().center());
    ASSERT_TRUE(test_support::avatarServeUntil(
        [&] { return avatar->grab().toImage().pixelColor(avatar->rect().center()) == QColor(Qt::blue); }))
        << "the picture arrives over https";
    EXPECT_EQ(pictures->requests().back(), "GET /" + test_support::avatarMd5(email));
    permissionPump([] { return false; }, 1);
    QThread::msleep(300);
    permissionPump([] { return false; }, 1);
    const QImage shot = dialog->screen()->grabWindow(dialog->winId()).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/dialog_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/permission_question.png");
    EXPECT_EQ(shot.width(), 400);
    EXPECT_GE(shot.height(), 120);
    EXPECT_EQ(avatar->size(), QSize(92, 92));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(avatar)->text(QAccessible::Name).contains('@'))
        << "a screen reader is not told the supporter's address";
    EXPECT_EQ(shot.pixelColor(middle), QColor(Qt::blue)) << "the served picture, on the screen";
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Zugriffsanfrage");
    bool found = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        found = found || label->text().toStdString()
                == "\u200E\u2068Max &lt;Muster&gt; &amp; Co\u2069 möchte mit dem Support beginnen.<br/>Stimmen Sie "
                   "zu? &lt;b&gt;nicht fett&lt;/b&gt;";
    EXPECT_TRUE(found);
    asker.reset(); // answers while `heard` lives
}

namespace {

using PermissionTestSupporter = test_support::Configured<Supporter>;

// One client of the test connection server with the user kinds and the supporter's own case
// of this computer (which the customer's asker checks the requester against).
class PermissionClient : public test_support::ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start()
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            objects->localRepository().creator().registerType<test_support::LocalCaseDouble>();
            auto& users = objects->distributedRepository()->creator();
            users.registerType<test_support::TestLoggedOnUser>();
            users.registerType<PermissionTestSupporter>();
        });
    }
    ~PermissionClient()
    {
        run([&] {
            other.reset();
            ownCase.reset();
            user.reset();
        });
    }
    // A published user of this client.
    template <class Kind> void publish()
    {
        run([&] {
            auto& users = *objects->distributedRepository();
            const SmartPtr<Kind> made = ::dynamic_pointer_cast<Kind>(users.resolve(Kind::type()));
            made->set(ComputerIdentity("Computer~e2e"));
            users.onCreationDone(SmartPtr<DomainObject>(made.get()));
            user = SmartPtr<User>(made.get());
            address = made->getAddr();
        });
    }
    // This client's copy of the other client's user, found once his entry has arrived.
    bool findOther(const std::string& otherAddress)
    {
        auto pending = std::make_shared<bool>(false);
        return eventually([&] {
            if (other)
                return true;
            if (!*pending) {
                *pending = true;
                objects->findUser(
                    UserIdentity(otherAddress), [this, pending](const SmartPtr<User>& found) {
                        other = found;
                        *pending = false;
                    },
                    [pending](hx::ErrorID) { *pending = false; });
            }
            return false;
        });
    }

    SmartPtr<User> user;
    std::string address;
    SmartPtr<User> other;
    SmartPtr<test_support::LocalCaseDouble> ownCase;
};

// A is the supporter, B the customer whose logged-on user asks through the asker on the main
// thread: the request is looked up on B's worker and shown on the main thread.
class PermissionRequestE2E : public test_support::TwoClientsOnTheServer<PermissionClient> {
protected:
    void SetUp() override
    {
        TwoClientsOnTheServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        a.publish<PermissionTestSupporter>();
        b.publish<test_support::TestLoggedOnUser>();
        ASSERT_TRUE(a.findOther(b.address));
        ASSERT_TRUE(b.findOther(a.address));
        std::string supporterHome;
        a.run([&] { supporterHome = a.kv->home(); });
        asker = std::make_unique<AskForConfirmation>(nullptr, *b.objects);
        const AskForConfirmation::RequestCallback ask = asker->confirmationRequestCallbackWithTimeOut();
        const auto given = customerAnswers;
        b.run([&] {
            // The supporter assigned to this computer's case is A's.
            b.ownCase = SmartPtr<test_support::LocalCaseDouble>(
                dynamic_cast<test_support::LocalCaseDouble*>(b.objects->instance<LocalComputerInquiry>().get()));
            b.ownCase->current = SmartPtr<test_support::CaseDouble>(new test_support::CaseDouble("Inquiry~e2e"));
            b.ownCase->current->mAssignedSupporter = ::dynamic_pointer_cast<Supporter>(b.other);
            auto* customer = dynamic_cast<LoggedOnUser*>(b.user.get());
            customer->setCallerGuard([supporterHome](const std::string& home) { return home == supporterHome; });
            // The customer's user hears the asker's answer, noted on its way back.
            customer->hookGeneralConfirmationRequestFromMainView(
                [ask, given](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& requester,
                             const std::string& title, const std::string& question) {
                    ask([answer, given](User::UserAnswer heard) {
                            given->push_back(heard);
                            answer(heard);
                        },
                        requester, title, question);
                });
        });
    }
    void TearDown() override
    {
        if (b.user)
            b.run([&] { dynamic_cast<LoggedOnUser*>(b.user.get())->unhookGeneralConfirmationRequestFromMainView(); });
        asker.reset();
        hx::time::test_clock::freeze(false);
    }

    // A's supporter (or whoever `requester` names) calls "askForConfirmation" of B's user;
    // what A hears is noted: "done" for the agreement, else the error number.
    std::shared_ptr<std::vector<std::string>> request(const std::string& requester)
    {
        auto heard = std::make_shared<std::vector<std::string>>();
        a.run([&] {
            auto* customer = dynamic_cast<LoggedOnUser*>(a.other.get());
            customer->invokeSubscribe(
                "askForConfirmation", &LoggedOnUser::askForConfirmation, UserIdentity(requester),
                std::string("Titel"), std::string("Frage"), LOG_SESSION_PRESENT_REQUEST,
                boost::function<void()>([heard] { heard->push_back("done"); }),
                User::Failure([heard](hx::ErrorID error) { heard->push_back(std::to_string(error)); }));
        });
        return heard;
    }
    // What A heard so far, read on its worker.
    std::vector<std::string> heardByA(const std::shared_ptr<std::vector<std::string>>& heard)
    {
        std::vector<std::string> copy;
        a.run([&] { copy = *heard; });
        return copy;
    }
    std::vector<int> answeredByB()
    {
        std::vector<int> copy;
        b.run([&] { copy = *customerAnswers; });
        return copy;
    }

    std::unique_ptr<AskForConfirmation> asker;
    std::shared_ptr<std::vector<int>> customerAnswers = std::make_shared<std::vector<int>>();
};

} // namespace

TEST_F(PermissionRequestE2E, TheCustomersAnswerInTheDialogReachesTheCallingSupporter)
{
    const struct {
        const char* how;
        int answer;
        const char* heard;
    } cases[] = {{"Ja", User::Yes, "done"},
                 {"Nein", User::No, "100540"},
                 {"Escape", User::No, "100540"},
                 {"time-out", User::TimedOut, "100001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        customerAnswers->clear();
        const std::string how = c.how;
        if (how == "time-out")
            hx::time::test_clock::freeze(true);
        const auto heard = request(a.address);
        ASSERT_TRUE(permissionPump([&] { return asker->currentDialog() != nullptr; }, 20)) << "asked on the main thread";
        QPointer<QUVbasicDialog> dialog = asker->currentDialog();
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Zugriffsanfrage");
        if (how == "Escape") {
            hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1000); // read first
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog.data(), &escape);
        } else if (how == "time-out") {
            hx::time::test_clock::advance(uint64_t(AskForConfirmation::cTimeOutMs) * 1000);
        } else {
            button(dialog, c.how)->click();
        }
        EXPECT_TRUE(permissionPump([&] { return !dialog; }, 10)) << "closed and deleted";
        ASSERT_TRUE(permissionPump([&] { return !heardByA(heard).empty(); }, 20));
        hx::time::test_clock::freeze(false);
        EXPECT_EQ(answeredByB(), std::vector<int>{c.answer});
        EXPECT_EQ(heardByA(heard).front(), c.heard);
    }
}

TEST_F(PermissionRequestE2E, AnUnknownRequesterIsRefusedWithOneFindUserErrorLineAndNoDialog)
{
    test_support::ConsoleLog log(hx::LogError);
    const std::string unknown = "W/Supporter~nobody";
    const auto heard = request(unknown);
    ASSERT_TRUE(permissionPump([&] { return !heardByA(heard).empty(); }, 20));
    EXPECT_EQ(heardByA(heard), std::vector<std::string>{"100540"});
    EXPECT_EQ(answeredByB(), std::vector<int>{User::No});
    EXPECT_EQ(asker->currentDialog(), nullptr);
    EXPECT_TRUE(visibleDialogs().empty());
    const std::string written = log.stop();
    EXPECT_EQ(permissionFindUserLines(written), 1u) << written;
    EXPECT_NE(written.find(unknown), std::string::npos) << written;
}

// A supporter who is not the one of the customer's case asked nobody: his session hears that
// the question could not be asked (100003), which it does not log as the customer's refusal.
TEST_F(PermissionRequestE2E, ASupporterOfAnotherCaseHearsThatNobodyCouldBeAsked)
{
    b.run([&] { b.ownCase->current->mAssignedSupporter.reset(); });
    const auto heard = request(a.address);
    ASSERT_TRUE(permissionPump([&] { return !heardByA(heard).empty(); }, 20));
    EXPECT_EQ(heardByA(heard).front(), "100003");
    EXPECT_EQ(answeredByB(), std::vector<int>{User::NotAskable});
    EXPECT_TRUE(visibleDialogs().empty());
}

TEST_F(PermissionRequestE2E, TwoRequestsAtOnceGiveTwoDialogsEachAnswerReachingItsOwnCall)
{
    const auto first = request(a.address);
    ASSERT_TRUE(permissionPump([&] { return visibleDialogs().size() == 1; }, 20));
    QPointer<QUVbasicDialog> one = asker->currentDialog();
    const auto second = request(a.address);
    ASSERT_TRUE(permissionPump([&] { return visibleDialogs().size() == 2; }, 20));
    QPointer<QUVbasicDialog> two = asker->currentDialog();
    ASSERT_TRUE(one && two && one != two);
    button(two, "Ja")->click();
    button(one, "Nein")->click();
    ASSERT_TRUE(permissionPump([&] { return !heardByA(first).empty() && !heardByA(second).empty(); }, 20));
    EXPECT_EQ(heardByA(first).front(), "100540");
    EXPECT_EQ(heardByA(second).front(), "done");
    EXPECT_EQ(answeredByB(), (std::vector<int>{User::Yes, User::No}));
}

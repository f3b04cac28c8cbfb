// The supporter's permission request, offscreen over an isolated repository: the answers of
// "Ja", "Nein", Escape and the 30 s time-out on the test clock, each exactly once and to its own
// caller; a requester that is unknown, not a supporter, or not the supporter of this computer's
// case refused with 1 on a later turn without a dialog; the question shown as plain text with the
// supporter's name; the dialog modal only with a parent; and the asker's destruction answering
// its open questions with 1 at once.
#include "e2e/ServerConnectionRig.h"

#include "auth/SupporterRole.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/JsonMessage.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/ConsoleLog.h"
#include "support/UserDoubles.h"
#include "time/TestClock.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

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

class PermissionRequest : public testing::Test {
protected:
    void SetUp() override
    {
        objects.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        objects->localRepository().creator().registerType<test_support::LocalCaseDouble>();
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
    static QPushButton* button(QUVbasicDialog* dialog, const char* text)
    {
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->text() == QString::fromUtf8(text))
                return candidate;
        return nullptr;
    }
    static std::vector<QUVbasicDialog*> visibleDialogs()
    {
        std::vector<QUVbasicDialog*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QUVbasicDialog*>(window); dialog && dialog->isVisible())
                found.push_back(dialog);
        return found;
    }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> objects;
    SmartPtr<test_support::LocalCaseDouble> ownCase;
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

TEST_F(PermissionRequest, DestroyingTheAskerAnswersItsOpenQuestionsWithNoAtOnce)
{
    std::vector<int> first, second;
    asker->foundRequestingUserForTimeOut(assigned, "Zugriffsanfrage", "Zugriff?", recorder(first));
    QPointer<QUVbasicDialog> one = asker->currentDialog();
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(second));
    QPointer<QUVbasicDialog> two = asker->currentDialog();
    asker.reset();
    EXPECT_EQ(first, std::vector<int>{User::No});
    EXPECT_EQ(second, std::vector<int>{User::No});
    permissionPump([&] { return !one && !two; }, 10);
    EXPECT_FALSE(one || two) << "both dialogs closed";
    EXPECT_EQ(first.size() + second.size(), 2u) << "and nothing more";
}

TEST_F(PermissionRequest, RequestersOtherThanTheSupporterOfTheOwnCaseAreRefusedLaterWithoutADialog)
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
        EXPECT_EQ(heard, std::vector<int>{User::No});
        EXPECT_TRUE(visibleDialogs().empty());
    }
    // Without a case of its own nobody may ask.
    ownCase->current.reset();
    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage", "Zugriff?", recorder(heard));
    EXPECT_TRUE(permissionPump([&] { return !heard.empty(); }, 5));
    EXPECT_EQ(heard, std::vector<int>{User::No});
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
    size_t lines = 0;
    for (size_t at = written.find("'findUser'"); at != std::string::npos; at = written.find("'findUser'", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << written;
    EXPECT_NE(written.find("Supporter~unknown"), std::string::npos) << written;

    // Once the asker is gone its callbacks reach nothing.
    asker.reset();
    heard.clear();
    request(recorder(heard), UserIdentity("Supporter~unknown"), "Zugriffsanfrage", "Zugriff?");
    permissionPump([] { return false; }, 1);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PermissionRequest, TheQuestionIsPlainTextWithTheSupportersNameAndLineBreaks)
{
    assigned->UserImpl::alias("Max <b>Boss</b> & Co");
    const struct {
        const char* question;
        const char* shown;
    } cases[] = {
        {"%1 möchte Zugriff.", "Max &lt;b&gt;Boss&lt;/b&gt; &amp; Co möchte Zugriff."},
        {"Zugriff?<br/>Jetzt", "Zugriff?<br/>Jetzt"},
        {"Zugriff?\nJetzt", "Zugriff?<br/>Jetzt"},
        {"<a href=\"https://x.test\">Zugriff</a> <i>%1</i>",
         "&lt;a href=&quot;https://x.test&quot;&gt;Zugriff&lt;/a&gt; &lt;i&gt;Max &lt;b&gt;Boss&lt;/b&gt; &amp; Co&lt;/i&gt;"},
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
        if (label->text().startsWith("&lt;a href")) {
            shown = true;
            EXPECT_EQ(label->text().count("<br/>"), 1);
        }
    EXPECT_TRUE(shown);
    asker.reset(); // answers while `heard` lives
    EXPECT_EQ(heard, std::vector<int>{User::No});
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

namespace {

// The question as the X server shows it, framed by openbox; written beside the test program.
class PermissionScreenshots : public PermissionRequest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on an X display of its own only (MELKO_DIALOG_SCREENSHOTS)";
        PermissionRequest::SetUp();
    }
};

} // namespace

TEST_F(PermissionScreenshots, TheQuestionWithTheSupportersNameAndTheQuestionPicture)
{
    assigned->UserImpl::alias("Max <Muster> & Co");
    std::vector<int> heard;
    asker->foundRequestingUser(assigned, "Zugriffsanfrage",
                               "%1 möchte mit dem Support beginnen.<br/>Stimmen Sie zu? <b>nicht fett</b>", recorder(heard));
    QUVbasicDialog* dialog = asker->currentDialog();
    ASSERT_TRUE(dialog);
    permissionPump([] { return false; }, 1);
    QThread::msleep(300);
    permissionPump([] { return false; }, 1);
    const QImage shot = dialog->screen()->grabWindow(dialog->winId()).toImage();
    const QString folder = QCoreApplication::applicationDirPath() + "/dialog_screenshots";
    QDir().mkpath(folder);
    shot.save(folder + "/permission_question.png");
    EXPECT_EQ(shot.width(), 400);
    EXPECT_GE(shot.height(), 120);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Zugriffsanfrage");
    bool found = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        found = found || label->text().toStdString()
                == "Max &lt;Muster&gt; &amp; Co möchte mit dem Support beginnen.<br/>Stimmen Sie zu? "
                   "&lt;b&gt;nicht fett&lt;/b&gt;";
    EXPECT_TRUE(found);
    asker.reset(); // answers while `heard` lives
}

// The customer's screen while a supporter works on the case, offscreen: the in-session form, the
// view's supporter header, life-sign dimming, billing-time meter, chat counter and close events;
// the state strip with its emergency stop; the ad-hoc remote-access state on a real machine
// with read-model, session and supporter doubles; the viewer window showing a desktop that a
// sharing computer on 127.0.0.1 presents over ZOZ, and opening for the presenter whom the view's
// own remote-access object finds in the session.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "middleware/common/KeyValueService.h"

#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/CloseClientHelper.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/computer/RemoteAccessToShowingUser.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/JsonMessage.h"
#include "presentation/chat/ButtonWithChatCounter.h"
#include "presentation/chat/SingleChatView.h"
#include "presentation/chat/SingleHistoryView.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/DownloadAndInstallRH.h"
#include "presentation/UI/QUVbasicDialog.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/InRemoteAccessStateView.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/HastyAnswerGuard.h"
#include "presentation/UI/InRemoteAccessViewForm.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/MainView.h"
#include "service/private/ExecuteService.h"
#include "service/ExternalToolDeploy.h"
#include "service/ServiceRepository.h"
#include "service/DistributedDO_Repository.h"
#include "startup/Applet/AppEvent.h"
#include "startup/Applet/AppStateMachine.h"
#include "startup/Applet/DecisionState.h"
#include "startup/VersionInfo.h"
#include "time/RetryBackOff.h"
#include "time/TimeOutTimer.h"
#include "time/TestClock.h"
#include "doubles/RecordingExecuteService.h"
#include "doubles/PresenterRemoteAccess.h"
#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "doubles/ScriptedUpdateService.h"
#include "desktopsharing_views/QTmWidget.h"
#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "remote_access/EndpointFactoryServices.h"
#include "remote_access/RemoteAccessClientServiceImpl.h"
#include "remote_access/RemoteAccessEndpoint.h"
#include "remote_access/VncServerService.h"
#include "support/ChatWithRecord.h"
#include "support/ClientObjectsTest.h"
#include "support/FocusEdge.h"
#include "support/Eventually.h"
#include "support/InterfaceFonts.h"
#include "support/LeavingUser.h"
#include "support/ScriptedRpc.h"
#include "support/SyntheticFrames.h"
#include "support/TestNetwork.h"
#include "support/ZozSharer.h"
#include "support/ZozViewerRun.h"
#include "support/SettledGrab.h"
#include "support/ShownText.h"
#include "support/WindowManagerRerun.h"
#include "support/WindowWithoutDefault.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The window system's mark on an event, as Qt's own test library sets it (QEvent befriends
// this class for that).
class QSpontaneKeyEvent {
public:
    static void setSpontaneous(QEvent* event) { event->spont = 1; }
};

namespace {

using application::AppEvent;
using application::dm::InquiryRdModelProjection;
using application::dm::LoggedOnUser;
using application::dm::Supporter;
using test_support::serveTurns;

// What a supporter record carries that the view shows.
struct InSessionPerson {
    std::string name;
    std::string email;
    std::string phone;
    std::string company;
    int32_t role;
    application::dm::LifeSignOfUser lifeSign;
};

// A supporter as a mirror reads him from his record.
SmartPtr<Supporter> inSessionSupporter(const InSessionPerson& person)
{
    sl::JsonMessage record;
    {
        sl::Message::WriteComplexType supporter(record, "Supporter");
        {
            sl::Message::WriteComplexType user(record, "User");
            for (const std::string& text : {std::string("ann"), person.name, std::string("Computer~S"),
                                            std::string("WindowsSessionResource~1")})
                record.WriteString(text);
            record.WriteSignedInt(0);
            record.WriteString(std::string());
            record.WriteSignedInt(1);
            record.WriteSignedInt(static_cast<int32_t>(person.lifeSign));
            record.WriteString(std::string("uuid"));
            record.WriteString(std::string());
            record.WriteBool(false);
            record.WriteString(std::string());
            record.WriteString(std::string("desk"));
            record.WriteSignedInt(0);
        }
        for (const std::string& text : {std::string("CompanyAccount~1"), "CompanyAccountName~" + person.company,
                                        person.email, person.phone, std::string("ann")})
            record.WriteString(text);
        application::dm::DateTime().serialize(record);
        record.WriteSignedInt(person.role);
    }
    sl::JsonMessage reader;
    reader.reset(record.asCompactString());
    SmartPtr<Supporter> supporter(new Supporter);
    supporter->deserialize(reader, melko::VersionInfo(1, 9, 0, 0));
    // A mirror in sync with its owner reports the life sign of the record.
    supporter->setStateWord(application::dm::DistributedDO_Base::cInSync);
    return supporter;
}

// A session that answers who presents and controls, its recording and configuration as the test
// sets them, and records the emergency stops it is asked for.
class InSessionSession : public application::dm::SessionImpl {
public:
    InSessionSession()
    {
        registerFunction("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop);
        registerFunction("stopPresentScreen", &SessionImpl::stopPresentScreen);
    }

    bool isCurrentPresentingParticipant(const SmartPtr<application::dm::User>&) const override { return presenting; }
    SmartPtr<application::dm::LastingUserDescription> currentControlingParticipant() const override
    {
        return controlled ? SmartPtr<application::dm::LastingUserDescription>(new application::dm::LastingUserDescription)
                          : SmartPtr<application::dm::LastingUserDescription>();
    }
    bool isRecording() const override { return recording; }
    bool isRecordingHidden() const override { return recordingHidden; }
    bool isPauseRecording() const override { return recordingPaused; }
    bool hasToMinimizeAdHocModule() const override { return minimize; }
    std::string taxameterIdentity() const override { return meterIdentity; }
    void emergencyRemoteAccessStop(const application::dm::UserIdentity& identity, const ResultCallback& result,
                                   const FailureCallback& failure) override
    {
        stops.push_back(identity);
        if (holdStops) {
            heldStopAnswer = result;
            heldStopFailure = failure;
            return;
        }
        if (failStops)
            failure(hx::sl_TimeOut);
        else
            result("[]");
    }
    void stopPresentScreen(const application::dm::UserIdentity& identity, const ResultCallback& result,
                           const FailureCallback&) override
    {
        presentStops.push_back(identity);
        result("[]");
    }

    bool presenting = false;
    bool controlled = false;
    bool recording = false;
    bool recordingHidden = false;
    bool recordingPaused = false;
    bool minimize = false;
    std::string meterIdentity = "Taxameter~S1";
    bool failStops = false;
    bool holdStops = false;
    // The answer to the last stop held back, for the test to give late, a success or a failure.
    ResultCallback heldStopAnswer;
    FailureCallback heldStopFailure;
    std::vector<std::string> stops;
    std::vector<std::string> presentStops;
};

// The VNC server program as its service tells it: serving at an address, or ended with an error.
class InSessionVncServer : public service::VncServerService {
public:
    sl::Url localUrl() const override { return sl::Url(address); }
    sl::Url serverUrl() const override { return {}; }
    hx::ErrorID lastError() const override { return error; }
    bool isAlive() const override { return true; }
    bool isRunning() const override { return !address.empty(); }
    void tell(const std::string& now, hx::ErrorID failure)
    {
        address = now;
        error = failure;
        notifyChange();
    }

    std::string address = "vnc://:secret@127.0.0.1:6000/";
    hx::ErrorID error = hx::NoError;
};

class InSessionMeter : public application::dm::Taxameter {
public:
    int64_t elapsedSeconds() const override { return seconds; }
    int64_t seconds = 0;
};

// The in-session view with the meter answered by the test instead of the distributed objects,
// and the closing sequence counted.
class InSessionViewUnderTest : public InRemoteAccessView {
public:
    using InRemoteAccessView::InRemoteAccessView;
    SmartPtr<InSessionMeter> meter;
    int closings = 0;
    // That many lookups of the meter time out first; every lookup is counted.
    int timeOuts = 0;
    int lookups = 0;
    // While set, the lookups wait here for the test to answer them, in the order it likes, as a
    // store answers each in its own time.
    bool holdAnswers = false;
    struct Held {
        std::string identity;
        Found found;
        Failed failed;
    };
    std::vector<Held> held;

protected:
    void findTaxameter(const std::string& identity, const Found& found, const Failed& failed) override
    {
        ++lookups;
        if (holdAnswers)
            held.push_back({identity, found, failed});
        else if (timeOuts > 0) {
            --timeOuts;
            failed(hx::sl_TimeOut);
        } else if (meter && identity == "Taxameter~S1")
            found(SmartPtr<application::dm::DomainObject>(meter.get()));
        else
            failed(hx::hx_DoesNotExists);
    }
    void startClosing() override { ++closings; }
};

// The application events of a bus, kept whole, in the order they were emitted.
class InSessionBusLog : public application::EventBusEndpoint {
public:
    explicit InSessionBusLog(application::EventBus* bus) : EventBusEndpoint(bus, 50) {}
    std::vector<boost::shared_ptr<QEvent>> events;
    std::vector<int> since(size_t from) const
    {
        std::vector<int> names;
        for (size_t i = from; i < events.size(); ++i)
            names.push_back(static_cast<int>(events[i]->type()));
        return names;
    }
    int count(int name, size_t from = 0) const
    {
        int found = 0;
        for (int seen : since(from))
            found += seen == name;
        return found;
    }

protected:
    void onEventBus(const boost::shared_ptr<QEvent>& event) override { events.push_back(event); }
};

template <class T> T* inSessionChild(const QWidget& view, const char* name)
{
    T* found = view.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The services the views reach, made before the repository over them: a recording execute
// service.
struct InSessionServices {
    InSessionServices()
    {
        services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
    }
    std::unique_ptr<service::ServiceRepository> services{new service::ServiceRepository};
    SmartPtr<test_support::RecordingExecuteService> execute{new test_support::RecordingExecuteService};
};

// A case with a customer and an assigned supporter, and a session.
// The tool installation as far as the view sees it: the progress report the user hands over and
// the end of the installation, which the test then drives, and the cancels.
class ToolProgressDeploy : public service::ExternalToolDeploy {
public:
    void updateApps(const std::string&, const std::string&, const Done& end, const Progress& given) override
    {
        progress.push_back(given);
        ends.push_back(end);
    }
    void cancel(const std::string&) override { ++cancels; }
    void findToolInfo(const std::string&, const std::string&, const Found&, const Done& failed) override
    {
        failed(hx::melko_NotImplemented);
    }
    void findApps(const std::string&, const std::string&, const Done& done) override { done(hx::melko_NotImplemented); }

    std::vector<Progress> progress;
    std::vector<Done> ends;
    int cancels = 0;
};

// The creator of "RemoteAccess" that answers every request with the one object it holds.
class HandingOut : public application::service::DomainObjectCreator::CreatorBase {
public:
    explicit HandingOut(const SmartPtr<application::dm::RemoteAccess>& access) : mAccess(access) {}
    std::string getVersion() const override { return "1.0"; }
    std::string getType() const override { return application::dm::RemoteAccess::type(); }
    SmartPtr<application::dm::DomainObject> create() const override
    {
        return SmartPtr<application::dm::DomainObject>(mAccess.get());
    }

private:
    SmartPtr<application::dm::RemoteAccess> mAccess;
};

class InSessionTest : protected InSessionServices, public test_support::ClientObjectsTest {
protected:
    explicit InSessionTest(Form form = Form::Isolated) : ClientObjectsTest("in-session test", services.get(), form)
    {
        computer->loggedOnUser = user;
        // Bound, the user reaches the services for the supporter's requests.
        user->bind(services.get(), objects.get(), "LoggedOnUser~anna");
        theCase->answers.clientOfInquiry = true;
        theCase->answers.assigned = true;
        theCase->answers.hasAssignedSupporter = true;
        theCase->mAssignedClient = SmartPtr<LoggedOnUser>(user.get());
        assign(inSessionSupporter({"Anna Muster", "anna@example.org", "+41 44 000", "F4711", 0,
                                   application::dm::life_sign::AtInteractiveDesktop}));
    }

    // The supporter asks to install the remote host for the company; each failure the call
    // answers lands in failures.
    void askToInstall(std::vector<hx::ErrorID>& failures, const char* company = "F4711")
    {
        user->installRemoteHost(::service::SystemAccount(), application::dm::CompanyAccountNameIdentity(company),
                                LoggedOnUser::Success(), [&failures](hx::ErrorID error) { failures.push_back(error); });
    }
    void assign(const SmartPtr<Supporter>& supporter)
    {
        theCase->mAssignedSupporter = supporter;
        theCase->supporterChangedEvent()(supporter);
    }
    void openSession()
    {
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
        theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(session.get()));
    }

    std::unique_ptr<InSessionViewUnderTest> makeView()
    {
        std::unique_ptr<InSessionViewUnderTest> view(new InSessionViewUnderTest(
            *objects, bus, SmartPtr<LoggedOnUser>(user.get()), SmartPtr<InquiryRdModelProjection>(theCase.get())));
        serveTurns();
        return view;
    }
    // A view in the open session whose first meter lookups time out, or whose lookups all wait
    // for the test to answer them (held); the meter found then shows 59 seconds.
    std::unique_ptr<InSessionViewUnderTest> viewInTheOpenSession(int timeOuts, bool held = false)
    {
        auto view = makeView();
        view->meter = SmartPtr<InSessionMeter>(new InSessionMeter);
        view->meter->seconds = 59;
        view->timeOuts = timeOuts;
        view->holdAnswers = held;
        openSession();
        serveTurns();
        return view;
    }
    // The view makes its remote-access object through the repository's creator, which hands out
    // the stand-in.
    void handOut(const SmartPtr<application::dm::RemoteAccess>& access)
    {
        objects->localRepository().creator().registerType(
            SmartPtr<application::service::DomainObjectCreator::CreatorBase>(new HandingOut(access)));
    }
    // The installer fetches through an update service the test answers for.
    SmartPtr<test_support::ScriptedUpdateService> scriptedUpdates()
    {
        SmartPtr<test_support::ScriptedUpdateService> updates(new test_support::ScriptedUpdateService);
        services->registerType(service::UpdateService::cTypeName, SmartPtr<service::Service>(updates.get()));
        objects->localRepository().creator().registerType<application::dm::InstallRemoteHostService>();
        return updates;
    }

    SmartPtr<test_support::LeavingUser> user{new test_support::LeavingUser};
    SmartPtr<test_support::CaseDouble> theCase{new test_support::CaseDouble("Inquiry~1")};
    SmartPtr<InSessionSession> session{new InSessionSession};
    application::EventBus bus{50};
    InSessionBusLog busLog{&bus};
};

// ---- the form ----

TEST_F(InSessionTest, TheFormIsFixedAndOnlyTheOtherPagesTabSwitches)
{
    auto view = makeView();
    EXPECT_EQ(view->minimumSize(), QSize(340, 474));
    EXPECT_EQ(view->maximumSize(), QSize(340, 474));
    auto* pages = inSessionChild<QStackedWidget>(*view, "stackedWidgetChatAndHistory");
    EXPECT_EQ(pages->currentIndex(), 0) << "the chat page first";

    const struct {
        const char* button;
        int from;
        int to;
    } clicks[] = {
        {"pushButtonChat", 0, 0},      {"pushButtonHistory", 0, 1}, {"pushButtonHistory_2", 1, 1},
        {"pushButtonChat_2", 1, 0},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.button);
        pages->setCurrentIndex(click.from);
        inSessionChild<QPushButton>(*view, click.button)->click();
        EXPECT_EQ(pages->currentIndex(), click.to);
    }
    EXPECT_EQ(inSessionChild<QPushButton>(*view, "pushButtonChat")->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(inSessionChild<QPushButton>(*view, "pushButtonHistory")->cursor().shape(), Qt::PointingHandCursor);
}

// The tab buttons take no focus; from the chat input (or anywhere in the view) Ctrl+Tab,
// Ctrl+Shift+Tab (which comes as Backtab), Ctrl+PageDown and Ctrl+PageUp turn to the other page.
TEST_F(InSessionTest, TheControlKeysTurnToTheOtherPageAsTheTabButtonsDo)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier},
    };
    auto view = makeView();
    view->show();
    QApplication::setActiveWindow(view.get());
    auto* pages = inSessionChild<QStackedWidget>(*view, "stackedWidgetChatAndHistory");
    for (const auto& c : keys) {
        SCOPED_TRACE(c.name);
        inSessionChild<QWidget>(*view, "chatInput")->setFocus();
        for (const int expected : {1, 0}) {
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            EXPECT_EQ(pages->currentIndex(), expected);
        }
    }
    EXPECT_EQ(inSessionChild<QPushButton>(*view, "pushButtonHistory")->focusPolicy(), Qt::NoFocus);
}

// The chat's input is named by the hint it shows while empty, its icon buttons by their tool tips.
TEST_F(InSessionTest, TheChatsInputAndButtonsHaveTheNamesAScreenReaderReads)
{
    auto view = makeView();
    const std::pair<const char*, const char*> named[] = {
        {"chatInput", "Geben Sie eine Nachricht ein"},
        {"pushButtonEmoticon", "Emoticon einfügen"},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(inSessionChild<QWidget>(*view, widget));
        ASSERT_NE(read, nullptr) << widget;
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), name) << widget;
    }
    const QList<QPushButton*> copies = view->findChildren<QPushButton*>("pushButtonCopyContent");
    ASSERT_EQ(copies.size(), 2) << "the chat's and the history's";
    for (QPushButton* copy : copies) {
        EXPECT_FALSE(copy->toolTip().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(copy)->text(QAccessible::Name), copy->toolTip());
    }
}

TEST_F(InSessionTest, RetranslatingLeavesTheDynamicLabelsEmpty)
{
    QWidget page;
    Ui_InRemoteAccessView form;
    // The form needs the view's two slots only to connect them; a plain widget logs the misses.
    form.setupUi(&page);
    form.labelSupporterName->setText("Anna");
    form.labelPhone->setText("+41");
    form.labelTaxameter->setText("Dauer: 00:00:01");
    form.retranslateUi(&page);
    for (const char* name : {"labelSupporterGravatar", "labelTaxameter", "labelSupporterName", "labelPhone"})
        EXPECT_TRUE(inSessionChild<QLabel>(page, name)->text().isEmpty()) << name;
    EXPECT_EQ(form.label_3->text(), "Ihr Supporter:");
    EXPECT_EQ(form.labelPhoneID->text(), "Tel.:");
    EXPECT_EQ(form.pushButtonChat_2->text(), "Chat");
    EXPECT_EQ(form.pushButtonHistory_2->text(), "Verlauf");
}

TEST_F(InSessionTest, TheCaptionsShowTheBoldFaceUnderTheViewsLightSheet)
{
    QWidget page;
    Ui_InRemoteAccessView form;
    form.setupUi(&page);
    for (QLabel* caption : {form.label_3, form.labelPhoneID, static_cast<QLabel*>(form.labelSupporterName)}) {
        caption->ensurePolished();
        EXPECT_EQ(caption->font().family().toStdString(), "Interstate-Bold") << caption->objectName().toStdString();
    }
    form.labelTaxameter->ensurePolished();
    EXPECT_EQ(form.labelTaxameter->font().family().toStdString(), "Interstate-Light");
}

// ---- the view ----

TEST_F(InSessionTest, TheHeaderShowsTheAssignedSupporterWithHisAvatarKey)
{
    const struct {
        const char* name;
        InSessionPerson person;
        bool assigned;
        const char* key;
        const char* shownName;
        bool phoneShown;
    } cases[] = {
        {"role bit 0: the company's avatar",
         {"Anna Muster", "anna@example.org", "+41 44 000", "F4711", 1, 1}, true, "F4711#anna@example.org",
         "Anna Muster", true},
        {"other roles: the e-mail address",
         {"Bert Beispiel", "bert@example.org", "", "F4711", 2, 1}, true, "bert@example.org", "Bert Beispiel", false},
        {"a supporter who is not the assigned one",
         {"Carl", "carl@example.org", "+1", "F4711", 0, 1}, false, "", "", false},
        {"markup in the name and telephone is shown as written",
         {"<b>Dora</b> & Co<table width=3000>", "dora@example.org", "<i>+41</i>", "F4711", 2, 1}, true,
         "dora@example.org", "<b>Dora</b> & Co<table width=3000>", true},
    };
    auto view = makeView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<Supporter> supporter = inSessionSupporter(c.person);
        if (c.assigned)
            assign(supporter);
        else
            theCase->supporterChangedEvent()(supporter);
        serveTurns();
        EXPECT_EQ(inSessionChild<Label_w_Gravatar>(*view, "labelSupporterGravatar")->currentUsedEmailAddress(),
                  c.key);
        EXPECT_EQ(inSessionChild<QLabel>(*view, "labelSupporterName")->text(), c.shownName);
        EXPECT_EQ(inSessionChild<QLabel>(*view, "labelPhone")->text(),
                  c.phoneShown ? QString::fromStdString(c.person.phone) : QString());
        EXPECT_EQ(inSessionChild<QLabel>(*view, "labelPhone")->isVisibleTo(view.get()), c.phoneShown);
        EXPECT_EQ(inSessionChild<QLabel>(*view, "labelPhoneID")->isVisibleTo(view.get()), c.phoneShown);
        for (const char* label : {"labelSupporterName", "labelPhone"})
            EXPECT_EQ(inSessionChild<QLabel>(*view, label)->textFormat(), Qt::PlainText) << label;
    }
}

TEST_F(InSessionTest, ALostSupporterDimsTheViewUntilASupporterIsReachableAgain)
{
    auto view = makeView();
    const auto dimmed = [&] {
        auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(view->graphicsEffect(), nullptr);

    size_t from = busLog.events.size();
    SmartPtr<Supporter> lost = inSessionSupporter(
        {"Anna Muster", "anna@example.org", "", "F4711", 0, application::dm::life_sign::NotReachable});
    assign(lost);
    serveTurns();
    EXPECT_EQ(busLog.count(application::ENTER_SHOW_SUPPORTER_DISCONNECT, from), 1);
    EXPECT_DOUBLE_EQ(dimmed(), 0.6);
    EXPECT_FALSE(view->isEnabled());

    // An empty supporter resets the header but the last known one is still judged, under the
    // one dimming: a new effect at each report would repaint the view and make it blink.
    QGraphicsEffect* const dimming = view->graphicsEffect();
    from = busLog.events.size();
    theCase->supporterChangedEvent()(SmartPtr<Supporter>());
    serveTurns();
    EXPECT_EQ(busLog.count(application::ENTER_SHOW_SUPPORTER_DISCONNECT, from), 1);
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(view->graphicsEffect(), dimming);
    EXPECT_TRUE(inSessionChild<QLabel>(*view, "labelSupporterName")->text().isEmpty());

    const struct {
        const char* name;
        bool session;
        int posted;
    } back[] = {
        {"without remote access: chat", false, application::ENTER_SHOW_CHAT},
        {"with remote access", true, application::ENTER_SHOW_IN_REMOTE_ACCESS},
    };
    for (const auto& c : back) {
        SCOPED_TRACE(c.name);
        if (c.session)
            theCase->mAssignedSession = SmartPtr<application::dm::Session>(session.get());
        assign(inSessionSupporter(
            {"Anna Muster", "anna@example.org", "", "F4711", 0, application::dm::life_sign::NotReachable}));
        serveTurns();
        ASSERT_FALSE(view->isEnabled());
        from = busLog.events.size();
        assign(inSessionSupporter(
            {"Anna Muster", "anna@example.org", "", "F4711", 0, application::dm::life_sign::AtInteractiveDesktop}));
        serveTurns();
        EXPECT_EQ(busLog.since(from), std::vector<int>{c.posted});
        EXPECT_TRUE(view->isEnabled());
        EXPECT_EQ(view->graphicsEffect(), nullptr);
    }
}

TEST_F(InSessionTest, TheMeterShowsTheDurationOnlyWhenItHasCounted)
{
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, ""}, {3661, "Dauer: 01:01:01"}, {360000, "Dauer: 100:00:00"}, {59, "Dauer: 00:00:59"}};
    SmartPtr<InSessionMeter> meter(new InSessionMeter);
    auto view = makeView();
    view->meter = meter;
    openSession();
    serveTurns();
    auto* label = inSessionChild<QLabel>(*view, "labelTaxameter");
    auto* line = inSessionChild<QWidget>(*view, "line_2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        meter->seconds = c.seconds;
        meter->notifyChange();
        serveTurns();
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(line->isVisibleTo(view.get()), c.seconds != 0);
        EXPECT_EQ(label->minimumWidth(), c.seconds != 0 ? 105 : 0);
    }
    EXPECT_EQ(view->elapsedSeconds(), 59);

    // The session ends: the meter goes with it.
    theCase->mAssignedSession.reset();
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>());
    serveTurns();
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_FALSE(line->isVisibleTo(view.get()));
}

// A lookup of the meter that the store timed out on leaves the view without the meter while the
// session stays as it is: it is looked up again after a pause, and the duration shows then.
TEST_F(InSessionTest, AMeterLookupTheStoreTimedOutIsTriedAgainAfterAPause)
{
    auto view = viewInTheOpenSession(1);
    auto* label = inSessionChild<QLabel>(*view, "labelTaxameter");
    EXPECT_TRUE(label->text().isEmpty());
    const int asked = view->lookups;
    hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return label->text() == "Dauer: 00:00:59"; }));
    EXPECT_EQ(view->lookups, asked + 1);
}

// A meter lookup that kept failing waits long before it goes again; any change of the session
// looks the meter up at once, and a time-out of that lookup goes again after the first pause.
TEST_F(InSessionTest, AChangeOfTheSessionStartsTheMeterLookupsPauseAnew)
{
    using hx::time::RetryBackOff;
    auto view = viewInTheOpenSession(1000);
    // Retries after 2 and 4 s; the next would wait 8 s.
    for (const int pauseMs : {RetryBackOff::cFirstPauseMs, 2 * RetryBackOff::cFirstPauseMs}) {
        const int asked = view->lookups;
        hx::time::test_clock::advance(uint64_t(pauseMs) * 1000);
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return view->lookups == asked + 1; })) << pauseMs;
    }
    openSession();
    serveTurns();
    view->timeOuts = 0;
    hx::time::test_clock::advance(uint64_t(RetryBackOff::cFirstPauseMs) * 1000);
    // Within a few seconds of the process clock, well before the 8 s pause would have passed.
    auto* label = inSessionChild<QLabel>(*view, "labelTaxameter");
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return label->text() == "Dauer: 00:00:59"; }, 3));
}

// The meter's retry fired just as the session changed: its call reaches the view after the
// change, which looked the meter up itself. That late call looks nothing up, so that one retry
// runs at a time and the store is not asked twice as often.
TEST_F(InSessionTest, AMeterRetryThatFiredAsTheSessionChangedLooksNothingUp)
{
    using hx::time::TimeOutTimer;
    auto view = viewInTheOpenSession(2);
    const size_t armed = TimeOutTimer::waiting();
    const int asked = view->lookups;
    hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
    // The timer has handed its call on to this thread, which takes it only after the change.
    for (int wait = 0; wait < 500 && TimeOutTimer::waiting() == armed; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(TimeOutTimer::waiting(), armed - 1);
    openSession();
    serveTurns();
    EXPECT_EQ(view->lookups, asked + 1) << "only the change looked the meter up";
    hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
    auto* label = inSessionChild<QLabel>(*view, "labelTaxameter");
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return label->text() == "Dauer: 00:00:59"; }));
    EXPECT_EQ(view->lookups, asked + 2);
}

// The case goes on from one session to the next while the store still owes the first one's
// meter: that meter's late record, or the late time-out of its lookup, leaves the view with the
// next session's duration, which the customer would else see stand still at the left session's
// or vanish.
TEST_F(InSessionTest, ALateAnswerForTheMeterOfALeftSessionLeavesTheNextSessionsDuration)
{
    SmartPtr<InSessionSession> next(new InSessionSession);
    next->meterIdentity = "Taxameter~S2";
    SmartPtr<InSessionMeter> nextMeter(new InSessionMeter);
    nextMeter->seconds = 7;
    for (const hx::ErrorID late : {hx::NoError, hx::sl_TimeOut}) {
        SCOPED_TRACE(late == hx::NoError ? "the left meter found" : "its lookup timed out");
        auto view = viewInTheOpenSession(0, true);
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(next.get());
        theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(next.get()));
        serveTurns();
        ASSERT_EQ(view->held.size(), 2u);
        ASSERT_EQ(view->held[1].identity, "Taxameter~S2");
        view->held[1].found(SmartPtr<application::dm::DomainObject>(nextMeter.get()));
        serveTurns();
        auto* label = inSessionChild<QLabel>(*view, "labelTaxameter");
        ASSERT_EQ(label->text().toStdString(), "Dauer: 00:00:07");
        if (late == hx::NoError)
            view->held[0].found(SmartPtr<application::dm::DomainObject>(view->meter.get()));
        else
            view->held[0].failed(late);
        serveTurns();
        EXPECT_EQ(label->text().toStdString(), "Dauer: 00:00:07");
        EXPECT_EQ(view->lookups, 2) << "nothing asks again for the next session's meter";
    }
}

// The program's own typefaces, as the start-up adds them: their widths decide what fits.
class InSessionInInterfaceFontsTest : public InSessionTest {
protected:
    test_support::InterfaceFonts fonts;
};

TEST_F(InSessionInInterfaceFontsTest, TheWholeDurationAndTheCaptionsAreShown)
{
    SmartPtr<InSessionMeter> meter(new InSessionMeter);
    auto view = makeView();
    view->meter = meter;
    openSession();
    view->show();
    serveTurns();
    for (const int64_t seconds : {3, 3909, 360000}) {
        SCOPED_TRACE(seconds);
        meter->seconds = seconds;
        meter->notifyChange();
        serveTurns();
        for (const char* name : {"labelTaxameter", "label_3", "labelPhoneID"}) {
            const QLabel* label = inSessionChild<QLabel>(*view, name);
            EXPECT_EQ(test_support::hiddenTextPixels(*label), 0) << name << " \"" << label->text().toStdString() << '"';
        }
    }
}

TEST_F(InSessionTest, TheSessionChoosesTheStripAndTheSituation)
{
    auto view = makeView();
    auto* strip = inSessionChild<QWidget>(*view, "widgetStateView");
    size_t from = busLog.events.size();
    openSession();
    serveTurns();
    EXPECT_EQ(busLog.count(application::ENTER_SHOW_IN_REMOTE_ACCESS, from), 1);
    EXPECT_TRUE(strip->isVisibleTo(view.get()));

    from = busLog.events.size();
    theCase->mAssignedSession.reset();
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>());
    serveTurns();
    EXPECT_EQ(busLog.count(application::ENTER_SHOW_CHAT, from), 1);
    EXPECT_FALSE(strip->isVisibleTo(view.get()));
}

TEST_F(InSessionTest, TheChatCountReachesBothButtonsAndTheBus)
{
    auto view = makeView();
    auto* pages = inSessionChild<QStackedWidget>(*view, "stackedWidgetChatAndHistory");
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        pages->setCurrentIndex(page);
        const size_t from = busLog.events.size();
        Q_EMIT inSessionChild<SingleChatView>(*view, "chatView")->amountChanged(3 + page);
        serveTurns();
        EXPECT_EQ(inSessionChild<ButtonWithChatCounter>(*view, "pushButtonChat")->sizeHint(), QSize(20, 20));
        EXPECT_EQ(inSessionChild<ButtonWithChatCounter>(*view, "pushButtonChat_2")->sizeHint(), QSize(20, 20));
        ASSERT_EQ(busLog.since(from), std::vector<int>{application::CHAT_GLOBAL_AMOUT_CHANGE});
        using Count = AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>;
        auto* posted = dynamic_cast<Count*>(busLog.events.back().get());
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(posted->get<0>(), 3 + page);
    }
    EXPECT_EQ(inSessionChild<ButtonWithChatCounter>(*view, "pushButtonChat")->pixmapPath(),
              ":/shared/chat_notify_orange.png");
}

// The supporter's last words are still unread when the case ends and the view goes: they count
// as read, and the tray hears 0 from the view before it is gone.
TEST_F(InSessionTest, AnUnreadPostingLeftWhenTheViewGoesCountsAsRead)
{
    SmartPtr<test_support::ChatWithRecord> chat(new test_support::ChatWithRecord);
    theCase->mAssignedChat = SmartPtr<application::dm::Chat>(chat.get());
    theCase->answers.interestedInChat = true;
    auto view = makeView();
    auto lastCount = [this] {
        using Count = AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>;
        for (auto event = busLog.events.rbegin(); event != busLog.events.rend(); ++event)
            if (auto* posted = dynamic_cast<Count*>(event->get()))
                return posted->get<0>();
        return -1;
    };
    SmartPtr<application::dm::Posting> words(new application::dm::Posting);
    words->senderName = "Anna Muster";
    words->senderIdentity = application::dm::UserIdentity("Supporter~ann");
    words->time = application::dm::DateTime(1394014500, 0);
    words->text = "Tschüss";
    chat->add(words);
    theCase->answers.chatRecords = chat->record;
    theCase->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
    chat->getChangeEvent()();
    serveTurns();
    ASSERT_EQ(lastCount(), 1) << "the view is not looked at, so the posting waits unread";

    theCase->answers.interestedInChat = false;
    theCase->getChangeEvent()();
    serveTurns();
    view.reset();
    serveTurns();
    EXPECT_EQ(lastCount(), 0);
}

TEST_F(InSessionTest, ClosingKeepsTheViewOpenAndTellsSystemFromWindowCloses)
{
    auto view = makeView();
    view->show();
    const struct {
        const char* name;
        bool spontaneous;
        int closeViewEvents;
        int closings; // so far
    } cases[] = {
        {"the main window closes its page", false, 0, 1},
        {"the window system closes the view", true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = busLog.events.size();
        QCloseEvent close;
        // Sending would clear the mark, so the window system's event goes to notify directly.
        if (c.spontaneous) {
            QSpontaneKeyEvent::setSpontaneous(&close);
            QApplication::instance()->notify(view.get(), &close);
        } else {
            QApplication::sendEvent(view.get(), &close);
        }
        serveTurns();
        EXPECT_FALSE(close.isAccepted());
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(busLog.count(application::CLOSE_VIEW_EVENT, from), c.closeViewEvents);
        EXPECT_EQ(view->closings, c.closings);
    }
}

// ---- the supporter's requests that need the screen ----

std::vector<QUVbasicDialog*> inSessionDialogs(const QString& title)
{
    std::vector<QUVbasicDialog*> found;
    for (QWidget* window : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(window); dialog && dialog->isVisible() &&
                                                                  dialog->windowTitle() == title)
            found.push_back(dialog);
    return found;
}

// The shown text without the marks and isolates that set a peer's text apart in a sentence.
QString withoutDirectionMarks(QString text)
{
    for (const QChar mark : {QChar(0x200E), QChar(0x2068), QChar(0x2069)})
        text.remove(mark);
    return text;
}

// Where the first occurrence of a part of a shown sentence stands, the document laid out wide.
qreal shownAt(QTextDocument& shown, const QString& part)
{
    shown.setTextWidth(2000);
    const QTextBlock block = shown.firstBlock();
    shown.documentLayout()->blockBoundingRect(block);
    const int at = block.text().indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString();
    return block.layout()->lineForTextPosition(at).cursorToX(at);
}

// The texts of the dialog's labels as they read.
QString inSessionDialogText(QUVbasicDialog* dialog)
{
    QString all;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        all += label->text() + "\n";
    return withoutDirectionMarks(all);
}

// Presses the button of that text on each open installation question.
void answerInstallQuestion(const char* button)
{
    for (QUVbasicDialog* asked : inSessionDialogs("Installation des Rareri-Doza"))
        for (QPushButton* candidate : asked->findChildren<QPushButton*>())
            if (candidate->text() == button)
                candidate->click();
}

TEST_F(InSessionTest, TheInstallQuestionNamesTheSupporterEscapedAndPassesTheAnswer)
{
    const struct {
        const char* name;
        const char* displayName;
        const char* shown;
    } cases[] = {
        {"a display name", "Anna Muster", "Anna Muster möchte auf diesem Rechner"},
        {"markup in the name", "<b>Anna</b> & Co", "&lt;b&gt;Anna&lt;/b&gt; &amp; Co möchte"},
        {"no display name", "", "Ihr Supporter: möchte auf diesem Rechner"},
        {"an Arabic name", "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf", "\xd9\x85\xd8\xad\xd9\x85\xd8\xaf"},
        {"a name that turns what follows", "Anna\xe2\x80\xae" "Muster", "Anna[U+202E]Muster"},
    };
    auto view = makeView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<Supporter> supporter = inSessionSupporter(
            {c.displayName, "anna@example.org", "", "F4711", 0, application::dm::life_sign::AtInteractiveDesktop});
        if (!*c.displayName)
            supporter = inSessionSupporter({"", "", "", "F4711", 0, 1});
        assign(supporter);
        serveTurns();
        if (!*c.displayName)
            theCase->answers.hasAssignedSupporter = false;
        std::vector<hx::ErrorID> failures;
        askToInstall(failures);
        serveTurns();
        std::vector<QUVbasicDialog*> asked = inSessionDialogs("Installation des Rareri-Doza");
        ASSERT_EQ(asked.size(), 1u);
        const QString text = inSessionDialogText(asked.front());
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << text.toStdString();
        EXPECT_TRUE(text.contains("Unterbrechung der quvenal Fernwartung.")) << "the rest unchanged";
        QTextDocument shown;
        shown.setHtml(asked.front()->findChild<QLabel*>("text")->text());
        EXPECT_EQ(shown.firstBlock().textDirection(), Qt::LeftToRight) << "the German sentence's direction";
        EXPECT_LT(shownAt(shown, "diesem"), shownAt(shown, "Rechner")) << "read left to right";
        answerInstallQuestion("Nein");
        serveTurns();
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::hx_UserCanceldAction}) << "declined";
        theCase->answers.hasAssignedSupporter = true;
    }
}

// The question comes when the supporter sends it, perhaps amid the customer's chat line: a
// Return typed at once starts no installation; once the moment has passed the keys answer.
TEST_F(InSessionTest, AReturnRightAfterTheInstallQuestionOpensAnswersNothing)
{
    auto view = makeView();
    view->show();
    hx::time::test_clock::freeze(true);
    std::vector<hx::ErrorID> failures;
    askToInstall(failures);
    serveTurns();
    std::vector<QUVbasicDialog*> asked = inSessionDialogs("Installation des Rareri-Doza");
    ASSERT_EQ(asked.size(), 1u);
    QApplication::setActiveWindow(asked.front());
    QPushButton* yes = nullptr;
    for (QPushButton* button : asked.front()->findChildren<QPushButton*>())
        if (button->text() == "Ja")
            yes = button;
    ASSERT_NE(yes, nullptr);
    yes->setFocus();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(yes, &typed);
    serveTurns();
    EXPECT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u) << "still asking";
    EXPECT_TRUE(failures.empty());

    hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1000);
    QKeyEvent refused(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(yes, &refused);
    serveTurns();
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::hx_UserCanceldAction});
}

// The supporter hears of every installation question once: a view that goes before the customer
// answers (its case ended, or the supporter dropped out) closes the open one as no longer
// askable, which is not the customer's "Nein", and one already answered is not answered again.
TEST_F(InSessionTest, AnInstallQuestionLeftOpenWhenTheViewGoesClosesOnceAsNoLongerAskable)
{
    for (const bool answeredFirst : {false, true}) {
        SCOPED_TRACE(answeredFirst ? "answered before" : "left open");
        auto view = makeView();
        std::vector<hx::ErrorID> failures;
        askToInstall(failures);
        serveTurns();
        ASSERT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u);
        if (answeredFirst) {
            answerInstallQuestion("Nein");
            serveTurns();
        }
        view.reset();
        serveTurns();
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{answeredFirst ? hx::hx_UserCanceldAction : hx::sl_WrongState});
    }
}

// The supporter's installation call ends with the client's server connection: its question
// closes once as no longer askable, so that no later "Ja" starts an installation nobody waits for.
TEST_F(InSessionTest, AnInstallQuestionOpenWhenTheServerConnectionIsLostClosesOnce)
{
    connection->set(application::dm::ONLINE, hx::NoError);
    auto view = makeView();
    std::vector<hx::ErrorID> failures;
    askToInstall(failures);
    serveTurns();
    ASSERT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u);
    connection->notifyChange();
    serveTurns();
    EXPECT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u) << "still online";

    connection->set(application::dm::CONNECTING, hx::NoError);
    ASSERT_TRUE(test_support::serveUntil([] { return inSessionDialogs("Installation des Rareri-Doza").empty(); }));
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_WrongState});
    connection->set(application::dm::OFFLINE, hx::NoError);
    view.reset();
    serveTurns();
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_WrongState}) << "once";
}

TEST_F(InSessionTest, ASecondInstallationReplacesTheFirstProgressAndAFailureClosesIt)
{
    SmartPtr<test_support::ScriptedUpdateService> updates = scriptedUpdates();
    auto view = makeView();
    std::vector<hx::ErrorID> failures;
    // The customer allows it; the start follows on a later turn.
    const auto request = [&] {
        askToInstall(failures, "F12345678");
        ASSERT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u);
        answerInstallQuestion("Ja");
        serveTurns();
    };
    request();
    std::vector<QUVbasicDialog*> first = inSessionDialogs("Installation des Remote-Hosts");
    ASSERT_EQ(first.size(), 1u);
    QPointer<QUVbasicDialog> firstDialog(first.front());
    request();
    EXPECT_FALSE(firstDialog && firstDialog->isVisible()) << "the first progress is released";
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}) << "the first request ends at once";
    ASSERT_EQ(inSessionDialogs("Installation des Remote-Hosts").size(), 1u);
    ASSERT_EQ(updates->requests.size(), 2u) << "the installer fetches anew for the second request";
    updates->requests.back().progress(50, 200);
    serveTurns();
    QUVbasicDialog* shown = inSessionDialogs("Installation des Remote-Hosts").front();
    EXPECT_EQ(shown->findChild<QProgressBar*>()->value(), 25);
    // A failed download reaches the second request and closes the progress.
    updates->requests.back().answer(hx::sl_ConnectionRefused, {});
    serveTurns(40);
    EXPECT_EQ(failures, (std::vector<hx::ErrorID>{hx::sl_ConnectionRefused, hx::sl_ConnectionClosed}));
    EXPECT_TRUE(inSessionDialogs("Installation des Remote-Hosts").empty());
}

// "Ja" starts the installer: the download's progress moves the window, which closes at the end
// of the download; the fetched setup starts with administrator rights from an argument vector,
// its own parameters first, then the company as one argument (blank and all) and
// "/InSessionInstall" as another; its start ends the supporter's request with success.
TEST_F(InSessionTest, AnAllowedInstallationStartsTheFetchedSetupWithTheCompanyAsOneArgument)
{
    SmartPtr<test_support::ScriptedUpdateService> updates = scriptedUpdates();
    auto view = makeView();
    std::vector<std::string> heard;
    user->installRemoteHost(
        ::service::SystemAccount(), application::dm::CompanyAccountNameIdentity("CompanyAccountName~Firma 7"),
        [&heard](const std::string&) { heard.push_back("done"); },
        [&heard](hx::ErrorID error) { heard.push_back(std::to_string(error)); });
    ASSERT_EQ(inSessionDialogs("Installation des Rareri-Doza").size(), 1u);
    answerInstallQuestion("Ja");
    serveTurns();
    ASSERT_EQ(updates->requests.size(), 1u);
    updates->requests.back().progress(50, 200);
    serveTurns();
    std::vector<QUVbasicDialog*> progress = inSessionDialogs("Installation des Remote-Hosts");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.front()->findChild<QProgressBar*>()->value(), 25);
    updates->requests.back().answer(hx::NoError, {{"/opt/setup/rh_setup", melko::VersionInfo(99, 0, 0, 0), " -q "}});
    serveTurns(40);
    EXPECT_TRUE(inSessionDialogs("Installation des Remote-Hosts").empty()) << "closed at the end of the download";
    std::vector<test_support::RecordingExecuteService::Start> setups;
    for (const auto& start : execute->starts)
        if (start.how == "runAsAdmin")
            setups.push_back(start);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].program, "/opt/setup/rh_setup");
    EXPECT_EQ(setups[0].arguments, (std::vector<std::string>{"-q", "/CompanyAccountId=FFirma 7", "/InSessionInstall"}));
    EXPECT_TRUE(heard.empty()) << "nothing before the setup started";
    setups[0].started(hx::NoError, 4711);
    serveTurns(40);
    EXPECT_EQ(heard, std::vector<std::string>{"done"});
}

// A report at or past the total ends the preparation; one far above its total (a server that
// names too small a length) must not wrap to a share below zero and leave the window open.
TEST_F(InSessionTest, ToolPreparationShowsItsShareAndClosesAtTheTotal)
{
    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    auto view = makeView();
    const std::pair<int64_t, int64_t> ends[] = {{200, 200}, {int64_t(1) << 40, 10}};
    for (const auto& [received, total] : ends) {
        SCOPED_TRACE(testing::Message() << "ends at " << received << " of " << total);
        user->installTool("Werkzeug", "tools", "https://tools.example.org/w", LoggedOnUser::Success(),
                          LoggedOnUser::Failure());
        ASSERT_FALSE(deploy->progress.empty());
        const auto progress = deploy->progress.back();
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(inSessionDialogs("Werkzeug").empty()) << "shown by the first report";
        progress(10, 0);
        EXPECT_TRUE(inSessionDialogs("Werkzeug").empty()) << "a report without total sets nothing";
        progress(50, 200);
        ASSERT_EQ(inSessionDialogs("Werkzeug").size(), 1u);
        QUVbasicDialog* dialog = inSessionDialogs("Werkzeug").front();
        EXPECT_TRUE(inSessionDialogText(dialog).contains("Werkzeug wird vorbereitet"));
        auto* bar = dialog->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), 25);
        progress(received, total);
        serveTurns();
        EXPECT_TRUE(inSessionDialogs("Werkzeug").empty());
        progress(100, 200);
        serveTurns();
        EXPECT_TRUE(inSessionDialogs("Werkzeug").empty()) << "a late report after the end sets nothing";
    }
    EXPECT_EQ(deploy->cancels, 0);
}

// The supporter names the tool: its name is shown word for word, never as a link or markup.
TEST_F(InSessionTest, AToolsNameIsShownAsWrittenInItsPreparationDialog)
{
    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    auto view = makeView();
    const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"<a href=\"https://example.invalid/\">Bitte hier klicken</a> & Co",
         "<a href=\"https://example.invalid/\">Bitte hier klicken</a> & Co"},
        {"<img src=\"/usr/share/pixmaps/debian-logo.png\"><table width=3000>",
         "<img src=\"/usr/share/pixmaps/debian-logo.png\"><table width=3000>"},
        {"\xd8\xa3\xd8\xaf\xd8\xa7\xd8\xa9 2", "\xd8\xa3\xd8\xaf\xd8\xa7\xd8\xa9 2"},
        {"Werkzeug\xe2\x80\xae" "exe.txt", "Werkzeug[U+202E]exe.txt"},
    };
    for (const auto& named : names) {
        const char* name = named.name;
        SCOPED_TRACE(name);
        // The window manager draws the title as it is given: a control that turns the text
        // after it shows there as in the sentence.
        const QString title = QString::fromUtf8(named.shown);
        user->installTool(name, "tools", "https://tools.example.org/w", LoggedOnUser::Success(),
                          LoggedOnUser::Failure());
        ASSERT_FALSE(deploy->progress.empty());
        const auto progress = deploy->progress.back();
        progress(1, 2);
        ASSERT_EQ(inSessionDialogs(title).size(), 1u) << "titled with the name as written, its controls shown";
        auto* text = inSessionDialogs(title).front()->findChild<QLabel*>("text");
        ASSERT_NE(text, nullptr);
        QTextDocument shown;
        shown.setHtml(text->text());
        EXPECT_EQ(withoutDirectionMarks(shown.toPlainText()).toStdString(),
                  std::string(named.shown) + " wird vorbereitet");
        EXPECT_FALSE(text->text().contains("<a ")) << text->text().toStdString();
        EXPECT_EQ(shown.firstBlock().textDirection(), Qt::LeftToRight) << "the German sentence's direction";
        EXPECT_LT(shownAt(shown, "wird"), shownAt(shown, "vorbereitet")) << "read left to right";
        progress(2, 2);
        serveTurns();
    }
}

// A supporter's or a tool's name that begins in Arabic and ends in a Latin word is the peer's own
// right-to-left text: set apart from the German sentence, it reads right to left as a whole, its
// Latin word left of the Arabic, and the sentence follows it.
TEST_F(InSessionTest, ANameThatBeginsInArabicReadsRightToLeftAsAWholeInTheSentence)
{
    const QString arabic = QString::fromUtf8("\xd9\x85\xd8\xad\xd9\x85\xd8\xaf");
    const auto expectReadAsAWhole = [&arabic](const QString& html, const char* sentence) {
        QTextDocument shown;
        shown.setHtml(html);
        EXPECT_EQ(shown.firstBlock().textDirection(), Qt::LeftToRight) << "the German sentence's direction";
        EXPECT_LT(shownAt(shown, "Pro"), shownAt(shown, arabic)) << "the name's Latin word left of its Arabic";
        EXPECT_LT(shownAt(shown, arabic), shownAt(shown, sentence)) << "the sentence after the name";
    };
    const std::string name = (arabic + " Pro").toStdString();
    auto view = makeView();
    assign(inSessionSupporter({name, "anna@example.org", "", "F4711", 0, application::dm::life_sign::AtInteractiveDesktop}));
    serveTurns();
    std::vector<hx::ErrorID> failures;
    askToInstall(failures);
    serveTurns();
    std::vector<QUVbasicDialog*> asked = inSessionDialogs("Installation des Rareri-Doza");
    ASSERT_EQ(asked.size(), 1u);
    expectReadAsAWhole(asked.front()->findChild<QLabel*>("text")->text(), "diesem");
    answerInstallQuestion("Nein");
    serveTurns();

    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    user->installTool(name, "tools", "https://tools.example.org/w", LoggedOnUser::Success(), LoggedOnUser::Failure());
    ASSERT_FALSE(deploy->progress.empty());
    deploy->progress.back()(1, 2);
    ASSERT_EQ(inSessionDialogs(QString::fromStdString(name)).size(), 1u);
    expectReadAsAWhole(inSessionDialogs(QString::fromStdString(name)).front()->findChild<QLabel*>("text")->text(),
                       "wird");
    deploy->progress.back()(2, 2);
    serveTurns();
}

// The supporter starts a tool's preparation when he likes, perhaps amid the customer's chat line:
// its dialog's only button is "Abbrechen", so a Return or blank typed on at once must not cancel
// it; once the moment has passed those keys cancel as the button does, also right after the next
// report of the download, which does not begin the moment anew.
TEST_F(InSessionTest, AReturnOrBlankRightAfterAToolPreparationOpensCancelsNothing)
{
    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    auto view = makeView();
    view->show();
    hx::time::test_clock::freeze(true);
    user->installTool("Werkzeug", "tools", "https://tools.example.org/w", LoggedOnUser::Success(),
                      LoggedOnUser::Failure());
    ASSERT_EQ(deploy->progress.size(), 1u);
    deploy->progress.front()(1, 200);
    ASSERT_EQ(inSessionDialogs("Werkzeug").size(), 1u);
    QUVbasicDialog* dialog = inSessionDialogs("Werkzeug").front();
    QApplication::setActiveWindow(dialog);
    QPointer<QPushButton> cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    const auto typeKey = [cancel](Qt::Key key, const QString& text) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!cancel)
                return;
            QKeyEvent typed(type, key, Qt::NoModifier, text);
            QApplication::sendEvent(cancel, &typed);
        }
    };
    typeKey(Qt::Key_Return, "\r");
    typeKey(Qt::Key_Space, " ");
    deploy->progress.front()(2, 200);
    serveTurns();
    EXPECT_EQ(deploy->cancels, 0);
    EXPECT_EQ(inSessionDialogs("Werkzeug").size(), 1u) << "still preparing";

    hx::time::test_clock::advance(uint64_t(HastyAnswerGuard::cHoldMs) * 1000);
    deploy->progress.front()(3, 200);
    typeKey(Qt::Key_Return, "\r");
    serveTurns();
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(deploy->cancels, 1);
}

// A download that fails part-way closes the progress: left at its share it would look like a
// transfer still running.
TEST_F(InSessionTest, AFailedToolPreparationClosesItsProgress)
{
    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    auto view = makeView();
    std::vector<hx::ErrorID> failures;
    user->installTool("Werkzeug", "tools", "https://tools.example.org/w", LoggedOnUser::Success(),
                      [&failures](hx::ErrorID error) { failures.push_back(error); });
    ASSERT_EQ(deploy->ends.size(), 1u);
    deploy->progress.front()(50, 200);
    ASSERT_EQ(inSessionDialogs("Werkzeug").size(), 1u);
    deploy->ends.front()(hx::sl_ConnectionRefused);
    serveTurns();
    EXPECT_TRUE(inSessionDialogs("Werkzeug").empty());
    EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused}) << "the supporter hears the code";
    EXPECT_EQ(deploy->cancels, 0);
}

// The view greys out when the supporter loses his connection, but a window it opened before
// still takes its answer: a modal window without input would lock the whole client.
TEST_F(InSessionTest, AWindowOpenWhenTheSupporterIsLostStillTakesItsAnswer)
{
    SmartPtr<ToolProgressDeploy> deploy(new ToolProgressDeploy);
    services->registerType(service::ExternalToolDeploy::cTypeName, SmartPtr<service::Service>(deploy.get()));
    config->toolConfigAddress = sl::Url("https://tools.example.org/toolconfig");
    auto view = makeView();
    view->show();
    openSession();
    serveTurns();
    SmartPtr<CloseClientHelper> closing(
        new CloseClientHelper(view.get(), *objects, bus, SmartPtr<LoggedOnUser>(user.get()),
                              SmartPtr<InquiryRdModelProjection>(theCase.get())));
    std::vector<hx::ErrorID> failures;
    const struct {
        const char* title;
        const char* button;
        std::function<void()> open;
        std::function<bool()> answered;
    } cases[] = {
        {"Installation des Rareri-Doza", "Nein",
         [&] {
             askToInstall(failures);
         },
         [&] { return failures == std::vector<hx::ErrorID>{hx::hx_UserCanceldAction}; }},
        {"Werkzeug", "Abbrechen",
         [&] {
             user->installTool("Werkzeug", "tools", "https://tools.example.org/w", LoggedOnUser::Success(),
                               LoggedOnUser::Failure());
             deploy->progress.back()(50, 200);
         },
         [&] { return deploy->cancels == 1; }},
        {"Fernwartung verlassen", "Nein", [&] { closing->startClosing(); },
         [&] { return inSessionDialogs("Fernwartung verlassen").empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        serveTurns();
        std::vector<QUVbasicDialog*> open = inSessionDialogs(c.title);
        ASSERT_EQ(open.size(), 1u);
        assign(inSessionSupporter(
            {"Anna Muster", "anna@example.org", "", "F4711", 0, application::dm::life_sign::NotReachable}));
        serveTurns();
        ASSERT_FALSE(view->isEnabled());
        EXPECT_TRUE(open.front()->isEnabled());
        QPushButton* answer = nullptr;
        for (QPushButton* button : open.front()->findChildren<QPushButton*>())
            if (button->text() == c.button)
                answer = button;
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(answer->isEnabled());
        answer->click();
        serveTurns();
        EXPECT_TRUE(c.answered());
        assign(inSessionSupporter(
            {"Anna Muster", "anna@example.org", "", "F4711", 0, application::dm::life_sign::AtInteractiveDesktop}));
        serveTurns();
    }
}

TEST_F(InSessionTest, TheInstallationProgressEndsOnceAndCancelsOnce)
{
    int kills = 0;
    {
        DownloadAndInstallRH progress(nullptr);
        progress.show([&kills] { ++kills; });
        QPointer<QUVbasicDialog> dialog(progress.dialog());
        ASSERT_TRUE(dialog);
        progress.newValue(99);
        EXPECT_EQ(dialog->findChild<QProgressBar*>()->value(), 99);
        progress.newValue(100);
        serveTurns();
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        progress.newValue(50);
        progress.stop();
        progress.stop();
        progress.show([&kills] { ++kills; });
        EXPECT_EQ(progress.dialog() && progress.dialog()->isVisible(), false) << "a closed dialog stays closed";
    }
    {
        DownloadAndInstallRH progress(nullptr);
        progress.show([&kills] { ++kills; });
        QPointer<QUVbasicDialog> dialog(progress.dialog());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog.data(), &escape);
        serveTurns();
        EXPECT_EQ(kills, 1) << "Escape runs the killer once";
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    }
    // Destroyed while its dialog is open: the dialog closes and a later cancel calls nothing.
    QPointer<QUVbasicDialog> orphan;
    {
        auto progress = DownloadAndInstallRH::create();
        progress->show([&kills] { ++kills; });
        orphan = progress->dialog();
    }
    EXPECT_TRUE(orphan.isNull() || !orphan->isVisible());
    if (orphan)
        orphan->reject();
    serveTurns();
    EXPECT_EQ(kills, 1);
}

// ---- the presented screen ----

// A session's remote access whose presenter and shower the test switches.
class InSessionRemoteAccess : public test_support::PresenterRemoteAccess {
public:
    using PresenterRemoteAccess::PresenterRemoteAccess;
    bool iAmShower() const override { return shower; }
    std::string info() const override { return presenter; }
    using PresenterRemoteAccess::set;
    void set(const SmartPtr<application::dm::Session>& session) override { configured.push_back(session.get()); }
    bool shower = false;
    std::string presenter;
    // The sessions the object was configured with, in order.
    std::vector<const application::dm::Session*> configured;
};

TEST_F(InSessionTest, ThePresentedScreenShowsOnlyWhileTheSupporterPresentsToAVisibleView)
{
    auto calls = std::make_shared<std::vector<std::string>>();
    SmartPtr<InSessionRemoteAccess> access(new InSessionRemoteAccess(
        boost::shared_ptr<service::IRemoteAccessEndpoint>(new test_support::RecordingRemoteAccessEndpoint(calls))));
    handOut(access);
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->remoteViewer(), nullptr) << "no session, no viewer";
    openSession();
    serveTurns();
    ASSERT_NE(view->remoteViewer(), nullptr);

    const struct {
        const char* name;
        bool presenter;
        bool shower;
        bool viewShown;
        bool viewer;
    } cases[] = {
        {"the supporter presents", true, false, true, true},
        {"the customer presents himself", true, true, true, false},
        {"the view is hidden to the tray", true, false, false, false},
        {"the view is back", true, false, true, true},
        {"the presenter is gone", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access->shower = c.shower;
        view->setVisible(c.viewShown);
        access->presenterAvailable(c.presenter);
        serveTurns();
        EXPECT_EQ(view->remoteViewer()->isVisible(), c.viewer);
    }

    access->presenterAvailable(true);
    serveTurns();
    // Another session without an empty one between keeps the viewer and the first configuration.
    ClientRemoteViewer* first = view->remoteViewer();
    SmartPtr<InSessionSession> next(new InSessionSession);
    theCase->mAssignedSession = SmartPtr<application::dm::Session>(next.get());
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(next.get()));
    serveTurns();
    EXPECT_EQ(view->remoteViewer(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(access->configured, std::vector<const application::dm::Session*>{session.get()});

    theCase->mAssignedSession.reset();
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>());
    serveTurns();
    EXPECT_EQ(view->remoteViewer(), nullptr) << "the viewer goes with the session";
}

// The supporter presents the desktop of a sharing computer on 127.0.0.1 over ZOZ, reached
// through the remote-access facade that the client's service makes, as the session's
// remote-access object connects it.
class InSessionPresentedScreenTest : public InSessionTest {
protected:
    using Sharer = test_support::ZozSharer;

    InSessionPresentedScreenTest()
    {
        services->registerType(service::NetworkConnectionService::cTypeName,
                               SmartPtr<service::Service>(new test_support::TestNetwork(true)));
        services->registerType<service::ZozClientServiceImpl>();
        services->registerType<service::VncClientServiceImpl>();
        services->registerType<service::RemoteAccessClientServiceImpl>();
        endpoint = services->instance<service::RemoteAccessClientService>()->createRemoteAccessEndpoint();
        access = new InSessionRemoteAccess(endpoint);
        access->presenter = "Anna Muster";
        handOut(access);
    }
    ~InSessionPresentedScreenTest() override
    {
        view.reset();
        endpoint->disconnectAll();
        serveTurns();
    }

    // The session opens, the endpoint connects to the sharer's 640 x 360 desktop and the supporter
    // becomes the presenter; the viewer shows his screen pixel for pixel.
    ClientRemoteViewer* presentTheSharersDesktop()
    {
        sharer.show(test_support::textFrame());
        sharer.resize(cWidth, cHeight);
        view = makeView();
        view->show();
        openSession();
        serveTurns();
        endpoint->connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
        endpoint->connectPointerMouse(sharer.url(Sharer::cPointer));
        access->presenterAvailable(true);
        serveTurns();
        ClientRemoteViewer* viewer = view->remoteViewer();
        if (viewer)
            viewer->findChild<QAction*>("actionScaleToFitWindowSize")->trigger();
        return viewer;
    }
    // Where the presented screen lies in the viewer window.
    static QRect pictureIn(ClientRemoteViewer& viewer)
    {
        QTmWidget* screen = viewer.view()->getView();
        return QRect(screen->mapTo(&viewer, screen->imageToViewTransform().map(QPoint(0, 0))), QSize(cWidth, cHeight));
    }
    // The window's picture shows the desktop where the view puts it once its size is known.
    static ::testing::AssertionResult shows(const QImage& window, ClientRemoteViewer& viewer,
                                            const Sharer::Picture& expected)
    {
        return test_support::samePicture(window.copy(pictureIn(viewer)).convertToFormat(QImage::Format_RGB32),
                                         expected);
    }
    static bool showsNow(ClientRemoteViewer& viewer, const Sharer::Picture& expected)
    {
        return static_cast<bool>(shows(viewer.grab().toImage(), viewer, expected));
    }

    static constexpr int cWidth = 640;
    static constexpr int cHeight = 360;
    boost::shared_ptr<service::IRemoteAccessEndpoint> endpoint;
    SmartPtr<InSessionRemoteAccess> access;
    Sharer sharer{"127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression};
    std::unique_ptr<InSessionViewUnderTest> view;
};

TEST_F(InSessionPresentedScreenTest, TheViewerShowsTheSharersDesktopWhileTheSupporterPresents)
{
    ASSERT_TRUE(sharer.listening());
    ClientRemoteViewer* viewer = presentTheSharersDesktop();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(viewer->windowTitle(), "Anna Muster") << "titled after the presenter";
    // The picture takes the keyboard: a screen reader names it as the window is titled.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer->centralWidget())->text(QAccessible::Name).toStdString(),
              "Anna Muster");
    auto* facade = dynamic_cast<service::RemoteAccessEndpoint*>(endpoint.get());
    ASSERT_NE(facade, nullptr);
    EXPECT_TRUE(facade->hasZozEndpoint()) << "the \"zoz\" addresses select the ZOZ endpoint";

    const Sharer::Picture expected = sharer.expectedPicture();
    const bool shown = test_support::eventuallyOnMainThread([&] { return showsNow(*viewer, expected); });
    EXPECT_TRUE(shown) << shows(viewer->grab().toImage(), *viewer, expected).message();
    EXPECT_TRUE(viewer->rect().contains(pictureIn(*viewer))) << "the whole desktop fits pixel for pixel";

    // The presenter goes: the window hides; the session ends: the viewer goes with it.
    access->presenterAvailable(false);
    serveTurns();
    EXPECT_FALSE(viewer->isVisible());
    theCase->mAssignedSession.reset();
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>());
    serveTurns();
    EXPECT_EQ(view->remoteViewer(), nullptr);
}

// The view's own remote-access object over a connected repository on this thread: it follows
// the case's session, which the customer takes part in, and finds the presenter the session
// names among the repository's users, here a supporter of this process.
class InSessionFollowingTest : public InSessionTest {
protected:
    using Presenting = test_support::Configured<Supporter>;

    // An open session in sync, presented by whom the test names.
    class Meeting : public InSessionSession {
    public:
        bool isInSession(const application::dm::UserIdentity&) const override { return true; }
        bool isOpenAndInSync() const override { return true; }
        application::dm::UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
        application::dm::UserIdentity presenter;
    };

    InSessionFollowingTest() : InSessionTest(Form::Connected)
    {
        services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
        services->registerType<service::KeyValueService>();
        services->registerType(service::RemoteAccessClientService::cTypeName,
                               SmartPtr<service::Service>(endpoints.get()));
        objects->localRepository().creator().registerType<application::dm::RemoteAccessToShowingUser>();
        auto& distributed = *objects->distributedRepository();
        distributed.creator().registerType<Presenting>();
        supporter = SmartPtr<Presenting>(dynamic_cast<Presenting*>(distributed.resolve(Presenting::type()).get()));
        supporter->set(application::dm::ComputerIdentity("Computer~S"));
        distributed.onCreationDone(SmartPtr<application::dm::DomainObject>(supporter.get()));
    }

    SmartPtr<test_support::ScriptedRpc> rpc{new test_support::ScriptedRpc};
    SmartPtr<test_support::RecordingRemoteAccessClientService> endpoints{
        new test_support::RecordingRemoteAccessClientService};
    SmartPtr<Presenting> supporter;
};

// Each case's view follows its own session: the earlier case's session, which still names the
// supporter, shows nothing in the later one.
TEST_F(InSessionFollowingTest, TheSupportersPresentedScreenOpensTheViewerInEveryCase)
{
    std::vector<SmartPtr<Meeting>> meetings;
    for (const char* round : {"the first case", "a second case in the same process"}) {
        SCOPED_TRACE(round);
        meetings.push_back(SmartPtr<Meeting>(new Meeting));
        const SmartPtr<application::dm::Session> meeting(meetings.back().get());
        auto view = makeView();
        view->show();
        theCase->mAssignedSession = meeting;
        theCase->sessionChangedEvent()(meeting);
        serveTurns();
        ClientRemoteViewer* viewer = view->remoteViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer->resource());
        EXPECT_FALSE(viewer->isVisible()) << "nobody presents in this session yet";

        meetings.back()->presenter = supporter->getAddr();
        meeting->notifyChange();
        serveTurns();
        EXPECT_TRUE(viewer->resource()->presenterIsAvailable());
        EXPECT_FALSE(viewer->resource()->iAmShower());
        EXPECT_TRUE(viewer->isVisible());

        // The case ends.
        theCase->mAssignedSession.reset();
        theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>());
        serveTurns();
    }
}

// ---- the state strip ----

class InSessionStripTest : public InSessionTest {
protected:
    InSessionStripTest()
    {
        services->registerType(service::VncServerService::cTypeName, SmartPtr<service::Service>(vnc.get()));
        openSession();
        strip.setup(*objects, bus, SmartPtr<LoggedOnUser>(user.get()), SmartPtr<InquiryRdModelProjection>(theCase.get()));
        serveTurns();
    }
    void announce()
    {
        theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(session.get()));
        serveTurns();
    }
    QString tip(const char* label) { return inSessionChild<QLabel>(strip, label)->toolTip(); }
    QPushButton* stopButton() { return inSessionChild<QPushButton>(strip, "pushButtonEmergencyStop"); }
    int warnings()
    {
        int found = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            found += window->isVisible() && window->windowTitle() == "Fernzugriff deaktiviert";
        return found;
    }
    void closeWarnings()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == "Fernzugriff deaktiviert")
                window->close();
        serveTurns();
    }

    SmartPtr<InSessionVncServer> vnc{new InSessionVncServer};
    InRemoteAccessStateView strip;
};

TEST_F(InSessionStripTest, TheIconsAndTheButtonFollowWhoPresentsAndControls)
{
    const struct {
        const char* name;
        bool presenting;
        bool controlled;
        const char* control;
        const char* screen;
        bool button;
    } cases[] = {
        {"not presenting", false, true, "Ihr Supporter hat keinen Fernzugriff", "Ihr Bildschirm wird nicht übertragen",
         false},
        {"presenting", true, false, "Ihr Supporter hat keinen Fernzugriff", "Ihr Bildschirm wird übertragen", true},
        {"presenting and controlled", true, true, "Ihr Supporter hat Fernzugriff", "Ihr Bildschirm wird übertragen",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->presenting = c.presenting;
        session->controlled = c.controlled;
        announce();
        EXPECT_EQ(tip("labelRemoteAccessState"), QString::fromUtf8(c.control));
        EXPECT_EQ(tip("labelShowScreenState"), QString::fromUtf8(c.screen));
        for (const char* icon : {"labelRemoteAccessState", "labelShowScreenState"})
            EXPECT_EQ(QAccessible::queryAccessibleInterface(inSessionChild<QLabel>(strip, icon))->text(QAccessible::Name),
                      tip(icon))
                << "a screen reader's name follows the tip";
        EXPECT_EQ(stopButton()->isVisibleTo(&strip), c.button);
        EXPECT_EQ(stopButton()->text(), "NOT-AUS") << "this platform has no emergency hot key";
        EXPECT_EQ(stopButton()->size(), QSize(100, 22));
    }
}

// "NOT-AUS" draws no focus of its own: while it has the keyboard it shows a dark edge.
TEST_F(InSessionStripTest, TheStopButtonShowsADarkEdgeWhileItHasTheKeyboard)
{
    session->presenting = true;
    announce();
    strip.show();
    QApplication::setActiveWindow(&strip);
    stopButton()->clearFocus();
    EXPECT_NE(test_support::focusEdgeOf(stopButton()), test_support::focusedEdge());
    stopButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stopButton()->hasFocus());
    EXPECT_EQ(test_support::focusEdgeOf(stopButton()), test_support::focusedEdge());
}

TEST_F(InSessionStripTest, TheRecordingIconTellsARunningRecordingThatIsNotHiddenOrPaused)
{
    const struct {
        const char* name;
        bool recording;
        bool hidden;
        bool paused;
        const char* tip;
        const char* pixmap;
    } cases[] = {
        {"running", true, false, false, "Die Fernwartung wird aufgezeichnet", ":/shared/record_hover.png"},
        {"hidden", true, true, false, "Die Fernwartung wird nicht aufgezeichnet", ":/shared/record_normal.png"},
        {"paused", true, false, true, "Die Fernwartung wird nicht aufgezeichnet", ":/shared/record_normal.png"},
        {"stopped", false, false, false, "Die Fernwartung wird nicht aufgezeichnet", ":/shared/record_normal.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->recording = c.recording;
        session->recordingHidden = c.hidden;
        session->recordingPaused = c.paused;
        announce();
        EXPECT_EQ(tip("labelRecordingState"), c.tip);
        const QPixmap shown = inSessionChild<QLabel>(strip, "labelRecordingState")->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.toImage(), QPixmap(c.pixmap).toImage());
    }
    computer->fileTransfers = true;
    computer->notifyChange();
    serveTurns();
    EXPECT_EQ(tip("labelFileTransferState"), QString::fromUtf8("Dateien werden übertragen"));
}

TEST_F(InSessionStripTest, TheEmergencyStopActsOnlyWhileControlledAndWarnsOnce)
{
    const struct {
        const char* name;
        bool presenting;
        bool controlled;
        bool byHotKey;
        size_t stops;
    } cases[] = {
        {"only shown", true, false, false, 0},
        {"hot key without control", true, false, true, 0},
        {"controlled", true, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->stops.clear();
        session->presenting = c.presenting;
        session->controlled = c.controlled;
        announce();
        if (c.byHotKey)
            computer->hotKey();
        else
            stopButton()->click();
        serveTurns();
        EXPECT_EQ(session->stops.size(), c.stops);
        if (c.stops) {
            EXPECT_EQ(session->stops.front(), user->userIdentity()) << "the logged-on user's identity";
        }
        EXPECT_EQ(warnings(), static_cast<int>(c.stops));
    }
}

// A customer who wants the supporter out presses "NOT-AUS" more than once, by a double click or
// the button and F12, before the session has answered the first stop: the stop goes once and
// one warning shows. Once answered, successfully or not, the next press stops again.
TEST_F(InSessionStripTest, PressedAgainWhileTheStopIsUnderWayTheEmergencyStopGoesOnceAndWarnsOnce)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the stop failed" : "the stop succeeded");
        session->stops.clear();
        session->failStops = fails;
        session->presenting = true;
        session->controlled = true;
        announce();
        stopButton()->click();
        stopButton()->click();
        computer->hotKey();
        serveTurns();
        EXPECT_EQ(session->stops.size(), 1u);
        EXPECT_EQ(warnings(), fails ? 0 : 1);
        closeWarnings();
        stopButton()->click();
        serveTurns();
        EXPECT_EQ(session->stops.size(), 2u) << "the answered stop no longer holds the next one back";
        closeWarnings();
    }

    // A stop the former session never answered holds none of the next session back. The former
    // session answers late, a success or a failure, while the next one's stop is under way: that
    // stop still holds a press back, and only its own answer shows the warning.
    SmartPtr<InSessionSession> former = session;
    for (const bool lateFailure : {false, true}) {
        SCOPED_TRACE(lateFailure ? "the former session's stop failed late"
                                 : "the former session's stop succeeded late");
        former->holdStops = true;
        stopButton()->click();
        serveTurns();
        SmartPtr<InSessionSession> next(new InSessionSession);
        next->presenting = true;
        next->controlled = true;
        next->holdStops = true;
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(next.get());
        theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(next.get()));
        serveTurns();
        stopButton()->click();
        serveTurns();
        EXPECT_EQ(next->stops.size(), 1u);

        if (lateFailure)
            former->heldStopFailure(hx::sl_TimeOut);
        else
            former->heldStopAnswer("[]");
        serveTurns();
        EXPECT_EQ(warnings(), 0) << "the former session's late answer";
        stopButton()->click();
        serveTurns();
        EXPECT_EQ(next->stops.size(), 1u) << "the former session's late answer released the next one's guard";
        next->heldStopAnswer("[]");
        serveTurns();
        EXPECT_EQ(warnings(), 1);
        closeWarnings();
        former = next;
    }
}

// The main window is a dialog, where Return anywhere that does not take it presses the default
// button, and a button that had the focus once while none was default stayed the default: a
// customer who tabbed over the emergency stop and then pressed Return in the chat's output
// switched the remote access off, and Return there after the copy button copied the chat over
// the clipboard. A focused button is still pressed by its Space key.
TEST_F(InSessionStripTest, ReturnElsewhereInTheMainWindowPressesNoButtonOnceTabbedOver)
{
    session->presenting = true;
    session->controlled = true;
    MainView window(*objects, bus, nullptr);
    std::unique_ptr<InSessionViewUnderTest> view = makeView();
    test_support::showThenMoveOnTo(window, *view);
    window.hideSettingsButton(); // as the session's state does
    serveTurns();
    QWidget* output = nullptr;
    for (QScrollArea* area : view->findChildren<QScrollArea*>())
        if (area->isVisible() && area->focusPolicy() != Qt::NoFocus)
            output = area;
    ASSERT_NE(output, nullptr) << "the chat's output";
    const auto returnIn = [](QWidget* widget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        serveTurns();
    };
    for (const char* name : {"pushButtonEmergencyStop", "pushButtonCopyContent"}) {
        SCOPED_TRACE(name);
        QPushButton* button = nullptr;
        for (QPushButton* candidate : view->findChildren<QPushButton*>(name))
            if (candidate->isVisible())
                button = candidate;
        ASSERT_NE(button, nullptr);
        QApplication::clipboard()->setText("the customer's own");
        button->setFocus(Qt::TabFocusReason);
        output->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), output);
        returnIn(output);
        EXPECT_TRUE(session->stops.empty());
        EXPECT_EQ(warnings(), 0);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "the customer's own");
    }
    QPushButton* stop = view->findChild<QPushButton*>("pushButtonEmergencyStop");
    stop->setFocus(Qt::TabFocusReason);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(stop, &space);
    }
    serveTurns();
    EXPECT_EQ(session->stops.size(), 1u) << "the focused button still takes its key";
}

TEST_F(InSessionStripTest, AVncServerProgramThatEndsWhileTheScreenIsPresentedEndsThePresentingOnce)
{
    const struct {
        const char* name;
        bool presenting;
        hx::ErrorID error;
        size_t stops;
    } cases[] = {
        {"ended while presenting", true, hx::hx_ProcessDoesNotExists, 1},
        {"ended while not presenting", false, hx::hx_ProcessDoesNotExists, 0},
        {"stopped without an error", true, hx::NoError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->presentStops.clear();
        session->presenting = c.presenting;
        announce();
        vnc->tell("vnc://:secret@127.0.0.1:6000/", hx::NoError);
        serveTurns();
        EXPECT_TRUE(session->presentStops.empty()) << "a serving program ends nothing";
        vnc->tell("", c.error);
        serveTurns();
        vnc->tell("", c.error);
        serveTurns();
        ASSERT_EQ(session->presentStops.size(), c.stops);
        if (c.stops) {
            EXPECT_EQ(session->presentStops.front(), user->userIdentity());
        }
        EXPECT_TRUE(session->stops.empty()) << "no emergency stop: the access stays granted";
        EXPECT_EQ(warnings(), 0);
    }
}

// ---- the ad-hoc remote-access state ----

template <int N> void inSessionRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<N>();
    transition->setTargetState(to);
    from->addTransition(transition);
}

// The state on a real machine beside one other: in by 1002, out by 1003 and 1005.
class InSessionStateTest : public InSessionTest {
protected:
    InSessionStateTest()
    {
        elsewhere = new application::AppState("Elsewhere", &machine, objects.get());
        state = AdHoc_RemoteAccessState::createAndAddTo(machine, *objects, [this] { return window; });
        inSessionRow<application::ENTER_INQUIRY_EVENT>(elsewhere, state);
        inSessionRow<application::LEAVE_SESSION_EVENT>(state, elsewhere);
        inSessionRow<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(state, elsewhere);
        machine.setInitialState(elsewhere);
        machine.start();
        window.reset(new MainView(*objects, machine.eventBus(), nullptr));
        serveTurns();
    }
    ~InSessionStateTest() override
    {
        machine.stop();
        serveTurns();
    }
    void enter()
    {
        machineLog.post2EventBus(
            AppEvent<application::ENTER_INQUIRY_EVENT, SmartPtr<LoggedOnUser>, SmartPtr<InquiryRdModelProjection>>::create(
                SmartPtr<LoggedOnUser>(user.get()), SmartPtr<InquiryRdModelProjection>(theCase.get())));
        serveTurns(40);
    }

    boost::shared_ptr<MainView> window;
    application::AppStateMachine machine;
    InSessionBusLog machineLog{&machine.eventBus()};
    application::AppState* elsewhere = nullptr;
    AdHoc_RemoteAccessState* state = nullptr;
};

TEST_F(InSessionStateTest, TheCaseDecidesWhetherTheStateStaysWaitsOrEnds)
{
    const struct {
        const char* name;
        bool finished;
        bool assigned;
        bool lost;
        int posted; // 0: the state stays
    } cases[] = {
        {"assigned", false, true, false, 0},
        {"the supporter dropped out for the moment", false, false, true, 0},
        {"the supporter released the case", false, false, false, application::ENTER_WAIT_FOR_SUPPORTER_EVENT},
        {"the case is over", true, true, false, application::LEAVE_SESSION_EVENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theCase->answers = {};
        theCase->answers.identity = "Inquiry~1";
        theCase->answers.clientOfInquiry = true;
        theCase->answers.assigned = true;
        enter();
        ASSERT_TRUE(state->isActive());
        ASSERT_NE(state->view(), nullptr);
        EXPECT_EQ(window->findChild<InRemoteAccessView*>(), state->view()) << "the view is the window's page";
        const size_t from = machineLog.events.size();
        const int companyReadsBefore = theCase->companyReads;
        theCase->answers.finished = c.finished;
        theCase->answers.assigned = c.assigned;
        theCase->answers.lostAssignedSupporter = c.lost;
        // Several changes while the summary is built still end the state once, two of them in
        // one turn.
        theCase->getChangeEvent()();
        for (int change = 0; change < 3; ++change) {
            theCase->notifyChange();
            serveTurns(5);
        }
        serveTurns(60);
        EXPECT_EQ(machineLog.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT, from),
                  c.posted == application::ENTER_WAIT_FOR_SUPPORTER_EVENT ? 1 : 0);
        EXPECT_EQ(machineLog.count(application::LEAVE_SESSION_EVENT, from),
                  c.posted == application::LEAVE_SESSION_EVENT ? 1 : 0);
        EXPECT_EQ(state->isActive(), c.posted == 0);
        if (c.posted == application::ENTER_WAIT_FOR_SUPPORTER_EVENT) {
            using Waiting = AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, SmartPtr<LoggedOnUser>,
                                     SmartPtr<InquiryRdModelProjection>>;
            auto* waiting = dynamic_cast<Waiting*>(machineLog.events.back().get());
            ASSERT_NE(waiting, nullptr);
            EXPECT_EQ(waiting->get<0>().get(), user.get());
            EXPECT_EQ(waiting->get<1>().get(), theCase.get());
        }
        if (c.posted == application::LEAVE_SESSION_EVENT) {
            using Leaving = AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>;
            auto* leaving = dynamic_cast<Leaving*>(machineLog.events.back().get());
            ASSERT_NE(leaving, nullptr);
            EXPECT_NE(leaving->get<0>().get(), nullptr) << "the summary travels with the event";
            EXPECT_EQ(theCase->companyReads - companyReadsBefore, 1) << "one summary, not one per change";
        }
        if (c.posted) {
            EXPECT_EQ(state->view(), nullptr) << "the view goes with the state";
            EXPECT_EQ(state->tray(), nullptr);
        } else {
            machineLog.post2EventBus(AppEvent<application::LEAVE_SESSION_EVENT,
                                              SmartPtr<application::dm::InquiryAbstractValue>>::create(nullptr));
            serveTurns(40);
        }
    }
    EXPECT_TRUE(execute->starts.empty()) << "entering a session never asks for root rights";
}

// A supporter who lost his connection keeps the case for the wait, and one who comes back within
// it ends the wait; one who stays away past it has the customer leave the case, and once the
// server answered the leave the state ends the case with its summary.
TEST_F(InSessionStateTest, ASupporterWhoStaysAwayPastTheWaitEndsTheCaseForTheCustomer)
{
    theCase->answers.identity = "Inquiry~1";
    enter();
    ASSERT_TRUE(state->isActive());
    const size_t from = machineLog.events.size();
    const auto supporterLost = [&](bool lost) {
        theCase->answers.assigned = !lost;
        theCase->answers.lostAssignedSupporter = lost;
        theCase->notifyChange();
        serveTurns(20);
    };
    // The process clock moves on by that much; a due time-out fires on the timer thread's next
    // tick and comes to the main thread as a queued call.
    const auto passes = [](int ms) { hx::time::test_clock::advance(uint64_t(ms) * 1000); };
    const auto served = [](const std::function<bool()>& condition) {
        return test_support::eventuallyOnMainThread(condition);
    };

    supporterLost(true);
    passes(AdHoc_RemoteAccessState::cSupporterReturnWaitMs - 1000);
    serveTurns(200);
    EXPECT_TRUE(user->left.empty()) << "within the wait";
    supporterLost(false);
    passes(2000);
    serveTurns(200);
    EXPECT_TRUE(user->left.empty()) << "he came back in time";
    ASSERT_TRUE(state->isActive());

    supporterLost(true);
    passes(AdHoc_RemoteAccessState::cSupporterReturnWaitMs + 1000);
    ASSERT_TRUE(served([&] { return !user->left.empty(); })) << "the customer leaves the case";
    EXPECT_EQ(user->left, std::vector<std::string>{"Inquiry~1"});
    serveTurns(40);
    EXPECT_EQ(machineLog.count(application::LEAVE_SESSION_EVENT, from), 0) << "not before the server answered";
    user->answerAll();
    EXPECT_TRUE(served([&] { return machineLog.count(application::LEAVE_SESSION_EVENT, from) == 1; }));
    EXPECT_FALSE(state->isActive());
    EXPECT_EQ(hx::time::TimeOutTimer::waiting(), 0u) << "no wait is left behind";
}

TEST_F(InSessionStateTest, EnteringMinimisesTheWindowOnlyWhenTheSessionAsks)
{
    const struct {
        const char* name;
        bool session;
        bool minimize;
        int posted;
    } cases[] = {
        {"no remote access", false, true, application::UI_RESTORE},
        {"a session that keeps the module", true, false, application::UI_RESTORE},
        {"a session that minimises it", true, true, application::UI_MINIMIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theCase->mAssignedSession = SmartPtr<application::dm::Session>(c.session ? session.get() : nullptr);
        session->minimize = c.minimize;
        const size_t from = machineLog.events.size();
        enter();
        ASSERT_TRUE(state->isActive());
        EXPECT_EQ(machineLog.count(application::UI_MINIMIZE, from), c.posted == application::UI_MINIMIZE ? 1 : 0);
        EXPECT_EQ(machineLog.count(application::UI_RESTORE, from), c.posted == application::UI_RESTORE ? 1 : 0);
        machineLog.post2EventBus(AppEvent<application::LEAVE_SESSION_EVENT,
                                          SmartPtr<application::dm::InquiryAbstractValue>>::create(nullptr));
        serveTurns(40);
        ASSERT_FALSE(state->isActive());
    }
}


// ---- screenshots ----

const char* const cInSessionShotChild = "MELKO_IN_SESSION_SCREENSHOT_CHILD";

QString inSessionShotFolder()
{
    return test_support::screenshotFolder("in_session_screenshots");
}

TEST(InSessionScreenshots, UnderAWindowManager)
{
    if (std::getenv(cInSessionShotChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunUnderWindowManager(
                  "InSessionStripTest.ScreenshotsInTheChild:InSessionPresentedScreenTest.ScreenshotInTheChild",
                  cInSessionShotChild),
              0);
}

TEST_F(InSessionStripTest, ScreenshotsInTheChild)
{
    if (!std::getenv(cInSessionShotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const test_support::InterfaceFonts fonts;
    session->presenting = true;
    session->controlled = true;
    SmartPtr<InSessionMeter> meter(new InSessionMeter);
    meter->seconds = 3661;
    auto view = makeView();
    view->meter = meter;
    theCase->sessionChangedEvent()(SmartPtr<application::dm::Session>(session.get()));
    serveTurns();
    view->show();
    auto* strip = inSessionChild<QWidget>(*view, "widgetStateView");
    auto* stop = inSessionChild<QPushButton>(*view, "pushButtonEmergencyStop");
    const QPoint stopFace = stop->mapTo(view.get(), QPoint(2, stop->height() / 2));
    QImage shot = test_support::settledGrab(view.get(), [&](const QImage& image) {
        return image.pixelColor(stopFace) == QColor(255, 255, 255);
    });
    EXPECT_TRUE(shot.save(inSessionShotFolder() + "/in_session_view.png"));
    EXPECT_EQ(shot.size(), QSize(340, 474));
    EXPECT_EQ(test_support::hiddenTextPixels(*inSessionChild<QLabel>(*view, "labelTaxameter")), 0)
        << "the whole duration is shown";
    EXPECT_GE(inSessionChild<QWidget>(*view, "labelSupporterGravatar")->width(), 60);
    EXPECT_GE(inSessionChild<QWidget>(*view, "labelSupporterGravatar")->height(), 60);
    EXPECT_EQ(inSessionChild<QLabel>(*view, "labelTaxameter")->text(), "Dauer: 01:01:01");
    EXPECT_TRUE(strip->isVisible());
    for (const char* icon : {"labelRemoteAccessState", "labelShowScreenState", "labelFileTransferState",
                             "labelRecordingState"})
        EXPECT_EQ(inSessionChild<QLabel>(*view, icon)->size(), QSize(22, 22)) << icon;
    EXPECT_EQ(stop->size(), QSize(100, 22));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), "NOT-AUS");
    const QPoint controlIcon = inSessionChild<QLabel>(*view, "labelRemoteAccessState")->mapTo(view.get(), QPoint(12, 12));
    EXPECT_EQ(shot.pixelColor(controlIcon), QColor(255, 170, 0)) << "the controlled icon in orange";
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 255, 255)) << "white page";

    // The supporter loses his connection: the view dims.
    const QColor clear = shot.pixelColor(controlIcon);
    assign(inSessionSupporter(
        {"Anna Muster", "anna@example.org", "+41 44 000", "F4711", 0, application::dm::life_sign::NotReachable}));
    serveTurns();
    shot = test_support::settledGrab(view.get(), [&](const QImage& image) {
        return image.pixelColor(controlIcon) != clear;
    });
    EXPECT_TRUE(shot.save(inSessionShotFolder() + "/in_session_view_supporter_lost.png"));
    EXPECT_FALSE(view->isEnabled());
    const QColor dimmed = shot.pixelColor(controlIcon);
    EXPECT_LT(dimmed.saturation(), clear.saturation()) << "the orange icon faded towards the white page";
    EXPECT_GT(dimmed.lightness(), clear.lightness());
    assign(inSessionSupporter(
        {"Anna Muster", "anna@example.org", "+41 44 000", "F4711", 0, application::dm::life_sign::AtInteractiveDesktop}));
    serveTurns();

    // The emergency stop's warning.
    stop->click();
    serveTurns();
    std::vector<QUVbasicDialog*> warned = inSessionDialogs("Fernzugriff deaktiviert");
    ASSERT_EQ(warned.size(), 1u);
    shot = test_support::settledGrab(warned.front(), [](const QImage& image) { return !image.isNull(); });
    EXPECT_TRUE(shot.save(inSessionShotFolder() + "/emergency_stop_warning.png"));
    EXPECT_TRUE(inSessionDialogText(warned.front()).contains("Sie haben den Fernzugriff deaktiviert."));
    warned.front()->close();

    // The install question.
    user->installRemoteHost(::service::SystemAccount(), application::dm::CompanyAccountNameIdentity("F4711"),
                            LoggedOnUser::Success(), LoggedOnUser::Failure());
    serveTurns();
    std::vector<QUVbasicDialog*> asked = inSessionDialogs("Installation des Rareri-Doza");
    ASSERT_EQ(asked.size(), 1u);
    shot = test_support::settledGrab(asked.front(), [](const QImage& image) { return !image.isNull(); });
    EXPECT_TRUE(shot.save(inSessionShotFolder() + "/install_question.png"));
    EXPECT_TRUE(inSessionDialogText(asked.front()).contains(QString::fromUtf8("Anna Muster möchte")));
    asked.front()->close();
    serveTurns();
}

// The presented screen in its window as the X server shows it: pixel for pixel inside the
// one-pixel dark-grey frame of the remote screen view.
TEST_F(InSessionPresentedScreenTest, ScreenshotInTheChild)
{
    if (!std::getenv(cInSessionShotChild))
        GTEST_SKIP() << "runs as a child only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ClientRemoteViewer* viewer = presentTheSharersDesktop();
    ASSERT_NE(viewer, nullptr);
    const Sharer::Picture expected = sharer.expectedPicture();
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return showsNow(*viewer, expected); }));
    const QRect picture = pictureIn(*viewer);
    const QImage shot = test_support::settledGrab(
        viewer, [&](const QImage& image) { return static_cast<bool>(shows(image, *viewer, expected)); });
    EXPECT_TRUE(shot.save(inSessionShotFolder() + "/presented_screen.png"));
    EXPECT_EQ(shot.size(), QSize(800, 600));
    EXPECT_TRUE(shows(shot, *viewer, expected));
    const QColor frame(Qt::darkGray);
    EXPECT_EQ(shot.pixelColor(picture.left() - 1, picture.center().y()), frame);
    EXPECT_EQ(shot.pixelColor(picture.right() + 1, picture.center().y()), frame);
    EXPECT_EQ(shot.pixelColor(picture.center().x(), picture.top() - 1), frame);
    EXPECT_EQ(shot.pixelColor(picture.center().x(), picture.bottom() + 1), frame);
    EXPECT_EQ(viewer->windowTitle(), "Anna Muster");
    EXPECT_EQ(viewer->findChild<QMenu*>("menuView")->title(), "Ansicht");
}

} // namespace



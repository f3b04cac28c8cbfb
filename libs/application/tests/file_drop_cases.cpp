// The file drop handler of the session windows, on the main thread of the dialog program's Qt
// application: which drags it takes, the paths it makes of dropped addresses, the supporter's
// own user object (owned by this process, with a task list that records the downloads it is
// asked to start) receiving "downloadFrom" with the SFTP server's paths, the security notice on
// a refusal by the remote host's settings, and the drops that send nothing.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "support/SFTP_ServerServiceDouble.h"
#include "middleware/common/KeyValueService.h"
#include "service/ServiceRepository.h"

#include "domainmodel/session/Session.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/Supporter.h"
#include "private/PerformSleep.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/ConsoleLog.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "support/ScriptedRpc.h"
#include "support/UserDoubles.h"

#include "doubles/PresenterRemoteAccess.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/DropEventHandler.h"
#include "support/RemoteScreenDouble.h"
#include "presentation/UI/QUVbasicDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using DropSupporter = test_support::Configured<application::dm::Supporter>;

// The session of the case as its owner tells it.
class DropSession : public application::dm::Session {
public:
    // Does nothing, so no state of this session reaches a message; the cases read it in this
    // process.
    void serialize(sl::Message&) const override {}
    bool isOpenAndInSync() const override { return openAndInSync; }
    // Tests flip this in the middle of a case to play a session that loses sync; it starts true so
    // that a case has to ask for the failure.
    bool openAndInSync = true;
};

// The supporter's task list: records each download it is asked to start as
// "<from> <session> <path> ...", and answers it with the refusal the test sets, or done, or
// holds its failure callback for the test to call later.
class DropTasks : public application::dm::TaskList {
public:
    // The creator installed here stands in for the real download and captures this object, so it
    // must not be called once the task list is gone.
    DropTasks()
    {
        setDragAndDropDownloadCreator([this](Repository, const application::dm::UserIdentity& from,
                                             const application::dm::SessionIdentity& session, const Paths& files,
                                             const std::string&, bool, const Success& success,
                                             const Failure& failure) {
            // For a drop of two offered files the line reads "<customer identity> Session~7
            // /C/home/ann/Bericht.pdf /C/home/ann/Bilder". An empty path would show as a doubled
            // or trailing blank, so comparing whole lines also catches one that slipped through.
            std::string line = from + " " + session;
            for (const std::string& file : files)
                line += " " + file;
            // Recorded before the answer is chosen, so refused and held requests count as well.
            downloads.push_back(line);
            // Holding wins over a refusal that is still set: neither callback runs here, and the
            // test passes the error code itself when it calls the held one.
            if (hold)
                held.push_back(failure);
            else
                refusal ? failure(refusal) : success("[]");
        });
    }
    std::vector<std::string> downloads;
    // Zero means no refusal and takes the success branch; any other code is handed to the failure
    // callback.
    hx::ErrorID refusal = hx::ErrorID(0);
    bool hold = false;
    std::vector<Failure> held;
};

// Lets posted work run to its end without an event loop. One turn's work may post more for the
// next, for instance a call whose answer then opens a dialog, so several turns are served; the
// number is fixed, so a longer chain would need more.
void serveDropTurns()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are asked for by type because, outside a running event loop, the
        // general call above may leave objects marked with deleteLater() waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hx::performSleepEx(0);
    }
}

// Searches the top-level widgets of the whole application, so a dialog left open by an earlier
// test would be counted too. That is why the fixture closes what is still visible when it ends.
std::vector<QUVbasicDialog*> visibleDropDialogs()
{
    std::vector<QUVbasicDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(widget); dialog && dialog->isVisible())
            found.push_back(dialog);
    return found;
}

// The caller must keep the result alive as long as the event built on it, since Qt's drag and drop
// events store just the pointer.
std::unique_ptr<QMimeData> dropData(const std::vector<const char*>& urls)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const char* url : urls)
        list.push_back(QUrl(QString::fromUtf8(url)));
    data->setUrls(list);
    return data;
}

// A connected repository on this thread, with the support case's read model, its session, the
// customer and the supporter (owned here), and the SFTP server double the handler asks.
class FileDrop : public testing::Test {
protected:
    // Builds from the bottom up: services first, then the repository made from them, then the
    // domain objects, and last the handler that is given them. Types are registered before the
    // first object of their kind is asked for.
    FileDrop()
    {
        services = new service::ServiceRepository;
        rpc = new test_support::ScriptedRpc;
        // The fixture and the service repository hold the same double, so a test can look at the
        // calls made through the repository.
        services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
        services->registerType<service::KeyValueService>();
        test_support::registerUserServices(*services);
        sftp = new service::SFTP_ServerServiceDouble;
        services->registerType(service::SFTP_ServerService::cTypeName, SmartPtr<service::Service>(sftp.get()));
        objects = application::service::DO_Repository::createConnected_Repository(services);
        objects->distributedRepository()->creator().registerType<DropSupporter>();
        objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
        // Must come before the instance<TaskList>() call below, which is expected to yield a
        // DropTasks; with another kind registered the cast would leave tasks null.
        objects->localRepository().creator().registerType<DropTasks>();
        tasks = ::dynamic_pointer_cast<DropTasks>(objects->instance<application::dm::TaskList>());
        supporter = made<DropSupporter>();
        customer = made<test_support::TestLoggedOnUser>();
        session = new DropSession;
        projection = new test_support::InquiryRdModelProjectionDouble;
        projection->mAssignedSession = session;
        projection->mAssignedSupporter = supporter;
        // This text is the session part of each recorded download line.
        projection->answers.assignedSessionIdentity = "Session~7";
        handler = std::make_unique<DropEventHandler>(objects, projection,
                                                     SmartPtr<application::dm::LoggedOnUser>(customer.get()));
        // Work posted during the setup is served now, so that it does not run in the middle of a
        // test.
        serveDropTurns();
    }
    // Takes everything down in the reverse direction: dialogs, handler, then the references to
    // domain objects, and the repositories after them.
    ~FileDrop() override
    {
        for (QUVbasicDialog* dialog : visibleDropDialogs())
            dialog->resetInstance();
        // May already be empty, as one test ends the handler itself; a second reset does no harm.
        handler.reset();
        projection.reset();
        session.reset();
        supporter.reset();
        customer.reset();
        tasks.reset();
        // Work still posted may refer to the domain objects or services, so it is served while
        // both repositories exist.
        serveDropTurns();
        // The object repository was created on top of the services and therefore goes before them.
        delete objects;
        delete services;
        sftp.reset();
        rpc.reset();
    }

    // Creates a user of the given kind through the repository. The kind must have been registered
    // with its creator, or the cast result would be null and the next line would fail.
    template <class Kind> SmartPtr<Kind> made()
    {
        auto& repository = *objects->distributedRepository();
        SmartPtr<Kind> user(dynamic_cast<Kind*>(repository.resolve(Kind::type()).get()));
        // The computer identity is set before the repository is told that creation is done, so the
        // object is already complete at that moment.
        user->set(application::dm::ComputerIdentity("Computer~ABC"));
        repository.onCreationDone(SmartPtr<application::dm::DomainObject>(user.get()));
        return user;
    }

    // Qt creates the event not accepted, so true means that the handler accepted it.
    bool dragTaken(const QMimeData& data)
    {
        QDragEnterEvent drag(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        handler->dragEnterEvent(&drag);
        return drag.isAccepted();
    }
    // Drops the addresses; the event's accept state is handed back.
    bool drop(const std::vector<const char*>& urls)
    {
        const auto data = dropData(urls);
        // The event points into data, which stays alive until this method returns, beyond the
        // turns served below.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        handler->dropEvent(&event);
        // The request to the supporter and its answer may be posted, so they are served here and a
        // test can check downloads and dialogs right after the drop.
        serveDropTurns();
        return event.isAccepted();
    }
    std::string customerIdentity() const { return customer->userIdentity(); }

    // This and objects are plain pointers owned by the fixture and deleted in its destructor; the
    // other members are counted or unique pointers.
    service::ServiceRepository* services = nullptr;
    SmartPtr<test_support::ScriptedRpc> rpc;
    SmartPtr<service::SFTP_ServerServiceDouble> sftp;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<DropTasks> tasks;
    SmartPtr<DropSupporter> supporter;
    SmartPtr<test_support::TestLoggedOnUser> customer;
    SmartPtr<DropSession> session;
    SmartPtr<test_support::InquiryRdModelProjectionDouble> projection;
    std::unique_ptr<DropEventHandler> handler;
};

} // namespace

TEST_F(FileDrop, ADragIsTakenOnlyWithFileAddressesWhileTheSessionIsOpenAndInSync)
{
    QMimeData files;
    files.setUrls({QUrl("file:///home/ann/Bericht.pdf")});
    QMimeData text;
    text.setText("/home/ann/Bericht.pdf");

    // Each row after the first changes one condition, so a failure points at the check that broke.
    struct Case {
        const char* name;
        const QMimeData* data;
        bool withSession;
        bool inSync;
        bool taken;
    } const cases[] = {
        {"files, open session", &files, true, true, true},
        {"plain text", &text, true, true, false},
        {"no session", &files, false, true, false},
        {"session not in sync", &files, true, false, false},
    };
    for (const Case& item : cases) {
        projection->mAssignedSession = item.withSession ? session : SmartPtr<DropSession>();
        session->openAndInSync = item.inSync;
        // Depends on the session alone: for the plain text row it is true although the drag is
        // refused, because the kind of data is judged in dragEnterEvent.
        EXPECT_EQ(handler->filetransferMakesSense(), item.withSession && item.inSync) << item.name;
        EXPECT_EQ(dragTaken(*item.data), item.taken) << item.name;
    }
}

TEST_F(FileDrop, TheRemoteViewerWindowTakesFileDragsThroughItsOwnHandler)
{
    const SmartPtr<test_support::PresenterRemoteAccess> access(new test_support::PresenterRemoteAccess(
        boost::make_shared<test_support::RemoteScreenDouble>(QRect(0, 0, 640, 480))));
    // Built on the stack after the fixture's objects, so the viewer and its own handler are gone
    // before the fixture releases what they use.
    ClientRemoteViewer viewer(objects, projection, customer, access);
    EXPECT_TRUE(viewer.acceptDrops());
    QMimeData files;
    files.setUrls({QUrl("file:///home/ann/Bericht.pdf")});
    for (const bool inSync : {true, false}) {
        session->openAndInSync = inSync;
        QDragEnterEvent drag(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        // Starts from a definite refusal, so the accepted case can come only from the viewer's
        // handling.
        drag.ignore();
        // Goes through Qt's delivery instead of calling a handler directly, which also proves that
        // the window passes the event on.
        QCoreApplication::sendEvent(&viewer, &drag);
        EXPECT_EQ(drag.isAccepted(), inSync) << "session in sync: " << inSync;
    }
}

TEST_F(FileDrop, DroppedAddressesBecomeLocalPathsWithoutOneFinalSlash)
{
    std::vector<std::string> paths;
    // Exactly one slash is cut: "Bilder//" keeps one, and the root "/" becomes an empty text,
    // which later steps have to cope with.
    handler->processDropEvent(&paths, {QUrl("file:///home/ann/Bericht.pdf"), QUrl("file:///home/ann/Bilder/"),
                                       QUrl("file:///home/ann/Bilder//"), QUrl("https://www.melko.test/a.txt"),
                                       QUrl(QString::fromUtf8("file:///home/ann/Grüße.txt")), QUrl("file:///")});
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/ann/Bericht.pdf", "/home/ann/Bilder", "/home/ann/Bilder/",
                                               "/home/ann/Grüße.txt", ""}))
        << "the web address is skipped";

    sftp->offer("/home/ann/Bericht.pdf", "/C/home/ann/Bericht.pdf");
    // The entry already present shows that the conversion appends: one old entry and three paths
    // give four.
    std::vector<std::string> ftpPaths{"kept"};
    handler->convertLocalInFtpPaths(&ftpPaths, {"/home/ann/Bericht.pdf", "/etc/shadow", ""});
    EXPECT_EQ(ftpPaths, (std::vector<std::string>{"kept", "/C/home/ann/Bericht.pdf", "", ""}))
        << "one entry per path, empty where the server does not offer it";
}

TEST_F(FileDrop, TheSupportersUserObjectIsAskedToFetchTheOfferedFiles)
{
    sftp->offer("/home/ann/Bericht.pdf", "/C/home/ann/Bericht.pdf");
    sftp->offer("/home/ann/Bilder", "/C/home/ann/Bilder");
    // The folder is dropped with a final slash but offered without one, so it is found only
    // because the slash is cut before the server is asked.
    const bool accepted = drop({"file:///home/ann/Bericht.pdf", "https://www.melko.test/a.txt",
                                "file:///home/ann/Bilder/", "file:///home/ann/geheim.txt"});
    EXPECT_FALSE(accepted) << "the drop event's state is left as it was";
    EXPECT_EQ(tasks->downloads, std::vector<std::string>{customerIdentity() +
                                                         " Session~7 /C/home/ann/Bericht.pdf /C/home/ann/Bilder"})
        << "neither the web address nor the file the server does not offer reaches the supporter";
    EXPECT_TRUE(visibleDropDialogs().empty()) << "a successful call shows nothing";
}

TEST_F(FileDrop, ARefusalByTheRemoteHostsSettingsShowsOneSecurityNoticeAndOtherFailuresNothing)
{
    sftp->offer("/home/ann/Bericht.pdf", "/C/home/ann/Bericht.pdf");
    // These codes must stay silent. Each drop still adds a download line, and the list is not
    // cleared between them.
    for (const hx::ErrorID other : {hx::hx_AccessDenied, hx::sl_ObjectWasRemoved, hx::melko_NotImplemented}) {
        tasks->refusal = other;
        drop({"file:///home/ann/Bericht.pdf"});
        EXPECT_TRUE(visibleDropDialogs().empty()) << other;
    }
    tasks->refusal = hx::sl_NotAllowedApplication;
    drop({"file:///home/ann/Bericht.pdf"});
    // Three silent refusals and the one with the notice: every drop reached the task list.
    EXPECT_EQ(tasks->downloads.size(), 4u);
    const std::vector<QUVbasicDialog*> notices = visibleDropDialogs();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->windowTitle(), "Sicherheitshinweis");
    EXPECT_FALSE(notices[0]->isModal()) << "shown without a parent";
    bool named = false;
    for (const QLabel* label : notices[0]->findChildren<QLabel*>())
        named = named || label->text().startsWith(QString::fromUtf8("Dateiübertragung ist nicht erlaubt."));
    EXPECT_TRUE(named);
    // Closed here so that the check at the end of the test sees only dialogs opened after this
    // point.
    notices[0]->resetInstance();
    serveDropTurns();

    // The window that owned the handler closed before the refusal came back: nobody is told.
    tasks->hold = true;
    drop({"file:///home/ann/Bericht.pdf"});
    ASSERT_EQ(tasks->held.size(), 1u);
    // The failure callback outlives the handler, so it must notice that its handler is gone before
    // it touches it or shows a notice.
    handler.reset();
    tasks->held[0](hx::sl_NotAllowedApplication);
    serveDropTurns();
    EXPECT_TRUE(visibleDropDialogs().empty());
}

TEST_F(FileDrop, ADropThatCannotBeHandedOnSendsNothing)
{
    sftp->offer("/home/ann/Bericht.pdf", "/C/home/ann/Bericht.pdf");
    QMimeData files;
    files.setUrls({QUrl("file:///home/ann/Bericht.pdf")});
    ASSERT_TRUE(dragTaken(files));
    // A drag that was accepted earlier proves nothing at the drop: the handler has to look at the
    // session again.
    session->openAndInSync = false;
    drop({"file:///home/ann/Bericht.pdf"});
    EXPECT_TRUE(tasks->downloads.empty()) << "the session left sync after the drag was taken";

    // Taken after the first drop, so the comparison at the end covers the second drop and the
    // direct call below.
    const size_t callsBefore = rpc->calls.size() + rpc->clientCalls.size();
    session->openAndInSync = true;
    // Each address falls out at a different step: the first is no local file, the second is not
    // offered by the server, and the third turns into an empty path.
    drop({"https://www.melko.test/a.txt", "file:///home/ann/geheim.txt", "file:///"});
    EXPECT_TRUE(tasks->downloads.empty()) << "no path is left to send";

    // Called directly with an empty list, since a drop may stop earlier and not show how this
    // method treats one.
    handler->uploadFilesToSupporter({});
    serveDropTurns();
    EXPECT_TRUE(tasks->downloads.empty());
    EXPECT_EQ(rpc->calls.size() + rpc->clientCalls.size(), callsBefore) << "nothing went out either";
}

// Without an assigned supporter the call would have no target: one log line says why.
TEST(FileDropWithoutSupporter, SendsNothingAndLogsOneLine)
{
    SmartPtr<test_support::InquiryRdModelProjectionDouble> projection(new test_support::InquiryRdModelProjectionDouble);
    // The session is open and in sync by default, which leaves the missing supporter as the reason
    // to stop.
    projection->mAssignedSession = new DropSession;
    SmartPtr<application::dm::LoggedOnUser> customer(new test_support::TestLoggedOnUser);
    std::string written;
    {
        test_support::ConsoleLog log(hx::LogError | hx::LogWarning);
        // There is no repository here, so this path must end before the handler uses one.
        DropEventHandler handler(nullptr, projection, customer);
        const auto data = dropData({"file:///home/ann/Bericht.pdf"});
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        handler.dropEvent(&event);
        written = log.stop();
    }
    // Counts the occurrences by searching on from one past the last hit; a message written twice
    // would give 2 and fail.
    size_t lines = 0;
    for (size_t at = written.find("no assigned supporter"); at != std::string::npos;
         at = written.find("no assigned supporter", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << written;
}

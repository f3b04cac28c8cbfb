#include "ScriptedSupporter.h"
#include "SettledPicture.h"

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/RemoteAccessToShowingUser.h"
#include "e2e/SupportCaseSettings.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "network/PortRedirectionServiceImpl.h"
#include "remote_access/EndpointFactoryServices.h"
#include "remote_access/IRemoteAccessEndpoint.h"
#include "remote_access/RemoteAccessClientServiceImpl.h"
#include "remote_access/RemoteAccessEndpoint.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"

#include <QImage>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <thread>

using namespace application::dm;

namespace scripted_supporter {
namespace {

// A person answers within this time (joins, agrees, writes); the server within the other.
constexpr std::chrono::seconds cPersonWait(900);
constexpr std::chrono::seconds cServerWait(120);
// A file is sent at this rate at least, however busy the machine.
constexpr uint64_t cSlowestSendingBytesPerSecond = 1 << 20;

// What the viewer shows, copied whole: a VNC viewer's connection thread paints into the picture
// while the supporter reads it, so that one hands a copy taken under its painting lock.
QImage copyOfPicture(const ::service::IRemoteAccessEndpoint& viewer)
{
    const ::service::IRemoteAccessEndpoint* shown = &viewer;
    if (const auto* selecting = dynamic_cast<const ::service::RemoteAccessEndpoint*>(shown))
        shown = selecting->selectedEndpoint();
    if (const auto* vnc = dynamic_cast<const ::service::VncRemoteAccessEndpoint*>(shown))
        return vnc->copyOfImage();
    const boost::shared_ptr<QImage> picture = viewer.image();
    return picture ? picture->copy() : QImage();
}

// The texts of the chat's lines that others than the user wrote, in the chat's order.
std::vector<std::string> linesFromOthers(const SmartPtr<Chat>& chat, const UserIdentity& self)
{
    std::vector<std::string> lines;
    for (const auto& entry : chat->getChatRecord())
        if (entry.second->postType == CHAT && entry.second->senderIdentity != self)
            lines.push_back(entry.second->text);
    return lines;
}

// How often the chat logged the event (a log posting ends its tokens with the event's number).
int timesLogged(const SmartPtr<Chat>& chat, int event)
{
    int times = 0;
    if (chat)
        for (const auto& entry : chat->getChatRecord())
            times += entry.second->postType == LOG && !entry.second->tokens.empty() &&
                     entry.second->tokens.back() == std::to_string(event);
    return times;
}

// The viewer's picture counts once it held still for this many reads (a second).
constexpr int cSettledReads = 5;

// How often the customer refused the screen or let the question run out.
int refusals(const SmartPtr<Chat>& chat)
{
    return timesLogged(chat, LOG_SESSION_PRESENT_DENIED) + timesLogged(chat, LOG_SESSION_PRESENT_TIMEOUT);
}

// A step's line whose event is a failure: "file-failed", "recording-failed", ...
bool tellsAFailure(const std::string& line)
{
    const std::string event = line.substr(0, line.find(' '));
    const std::string failed = "-failed";
    return event.size() > failed.size() && event.compare(event.size() - failed.size(), failed.size(), failed) == 0;
}

} // namespace

ScriptedSupporter::ScriptedSupporter(const sl::Url& target, const sl::Url& socks5, EventLog& events,
                                     const std::atomic<bool>& stop)
    : SessionClient(target, socks5), mEvents(events), mStop(stop),
      mCases(*this, [this](const std::function<bool()>& condition) { return within(cServerWait, condition); })
{
    host = "scripted-supporter";
    // His viewer is the domain model's own: it reaches the customer's screen at the address the
    // server forwards it to, which this process, inside the server's network, connects to
    // directly.
    recordsRemoteAccess = false;
    moreServices = [this](::service::ServiceRepository& more) {
        more.registerType(::service::NetworkConnectionService::cTypeName,
                          SmartPtr<::service::Service>(services.network.get()));
        more.registerType<::service::RemoteAccessClientServiceImpl>();
        more.registerType<::service::VncClientServiceImpl>();
        more.registerType<::service::ZozClientServiceImpl>();
        more.registerType<::service::RdpClientServiceImpl>();
        more.registerType<::service::PortRedirectionServiceImpl>();
        more.registerType<::service::SFTP_ClientServiceImpl>();
    };
    addStep("wait-customer", [this](const std::string&) { return waitCustomer(); });
    addStep("ask-screen", [this](const std::string&) { return askScreen(); });
    addStep("chat", [this](const std::string& text) { return chat(text); });
    addStep("wait-chat", [this](const std::string& text) { return waitChat(text); });
    addStep("close", [this](const std::string& comment) { return close(comment); });
    addStep("view-screen", [this](const std::string& file) { return viewScreen(file); });
    addStep("send-file", [this](const std::string& path) { return sendFile(path); });
    addStep("clipboard", [this](const std::string& text) { return putClipboard(text); });
    addStep("record-start", [this](const std::string& baseName) { return startRecording(baseName); });
    addStep("record-stop", [this](const std::string&) { return stopRecording(); });
}

ScriptedSupporter::~ScriptedSupporter()
{
    run([&] {
        mRecording.reset();
        mClipboard.reset();
        mShown.reset();
        mFiles.reset();
        mCreator.reset();
        mConversation.reset();
    });
}

bool ScriptedSupporter::within(std::chrono::seconds time, const std::function<bool()>& condition)
{
    for (const auto deadline = std::chrono::steady_clock::now() + time;
         !mStop && std::chrono::steady_clock::now() < deadline;) {
        if (read<bool>(condition))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return !mStop && read<bool>(condition);
}

std::string ScriptedSupporter::perform(const ScriptStep& step)
{
    const auto found = mSteps.find(step.word);
    if (found == mSteps.end())
        return "no step " + step.word;
    return found->second(step.argument);
}

std::string ScriptedSupporter::openCase(std::string& number)
{
    start();
    if (!working())
        return "the server's store does not answer";
    if (!logIn())
        return "the supporter's login failed";
    note("logged-in " + supporterAddress());
    if (const std::string failed = mCases.open(); !failed.empty())
        return failed;
    run([&] { mCreator = objects->createLocalSingleton<CreateAndAddInquiryBySupporterService>(supporter, SmartPtr<Inquiry>(), mCases.projection); });
    auto created = answer();
    run([&] { mCreator->createAndAddInquiry(onSuccess(created), onFailure(created)); });
    if (!answered(created) || !created->object)
        return "the case was not made (error " + std::to_string(created->error) + ")";
    auto started = answer();
    run([&] {
        const auto model = ::dynamic_pointer_cast<InquiryRdModelProjection>(created->object);
        inquiry = model ? model->inquiry() : SmartPtr<Inquiry>();
        if (!inquiry)
            return;
        mCreator->set(SmartPtr<InquiryRdModelProjection>(model));
        mCreator->createSessionForInquiry(test_support::supportCaseSettings(mEndComment, mLogs.path()), onSuccess(started),
                                          onFailure(started));
        created->object.reset();
    });
    if (!inquiry)
        return "the case's read model has no case";
    if (!answered(started) || !started->object)
        return "the case's session did not start (error " + std::to_string(started->error) + ")";
    run([&] { started->object.reset(); });
    const hx::ErrorID found = findSession(
        [this](const auto& found, const auto& failed) { objects->findSessionByInquiry(inquiry, found, failed); });
    if (found != hx::NoError)
        return "the case's session was not found (error " + std::to_string(found) + ")";
    run([&] { number = Identity(session->sessionNameIdentity()).name(); });
    note("case-opened " + number);
    return std::string();
}

std::string ScriptedSupporter::waitCustomer()
{
    if (!within(cPersonWait, [&] { return inquiry->getClients().size() == 1 && session->hasOneClient(); }))
        return "no customer joined within " + std::to_string(cPersonWait.count()) + " s";
    note("customer-joined");
    return std::string();
}

// The customer is asked whether he shows his screen (see ScreenQuestion). Once he agreed and
// presents, the supporter controls his screen (the first customer's agreement gives him control
// at once).
std::string ScriptedSupporter::askScreen()
{
    ScreenQuestion question(sessionForTheScreenQuestion(),
                            {[this](const std::function<void()>& work) { run(work); },
                             [this](std::chrono::seconds time, const std::function<bool()>& condition) {
                                 return within(time, condition);
                             },
                             [this](const std::string& event) { note(event); }},
                            cPersonWait);
    if (const std::string failed = question.askUntilShown(); !failed.empty())
        return failed;
    const UserIdentity self(supporterAddress());
    const auto controlling = [&] { return session->currentControlingParticipantIdentity() == self; };
    if (!read<bool>(controlling))
        run([&] { session->startControlingPresenter(self, {}, {}); });
    if (!within(cServerWait, controlling))
        return "the supporter did not get control of the customer's screen";
    note("control-taken");
    return std::string();
}

ScreenQuestion::Session ScriptedSupporter::sessionForTheScreenQuestion()
{
    return {[this] { return std::string(session->mainParticipantIdentity()); },
            [this] { return std::string(session->currentPresentingParticipantIdentity()); },
            [this] { return timesLogged(session->sessionChat(), LOG_SESSION_PRESENT_REQUEST); },
            [this] { return refusals(session->sessionChat()); },
            [this](const std::string& customer) { session->startPresentScreen(UserIdentity(customer), {}, {}); }};
}

// The viewer's forwardings to the presenter's screen are the addresses themselves: this process
// is inside the server's network, where the forwarded ports listen.
void ScriptedSupporter::answerForwardings()
{
    auto& forwardings = services.network->localForwardings;
    for (; mForwardingsAnswered < forwardings.size(); ++mForwardingsAnswered)
        forwardings[mForwardingsAnswered].onSuccess(forwardings[mForwardingsAnswered].url);
}

// The customer's screen as the supporter's viewer shows it, once the picture has settled (see
// SettledPicture); written as PNG to the file, or without one beside the event log
// ("<event log>.screen-<n>.png"). The event names its size and the file.
std::string ScriptedSupporter::viewScreen(const std::string& named)
{
    const std::string file = !named.empty() || mEvents.path().empty()
                                 ? named
                                 : mEvents.path() + ".screen-" + std::to_string(++mScreensViewed) + ".png";
    const boost::shared_ptr<::service::IRemoteAccessEndpoint> viewer = this->viewer();
    if (!viewer)
        return "the supporter has no viewer";
    SettledPicture seen(cSettledReads);
    const bool settled = within(cServerWait, [&] {
        answerForwardings();
        return seen.take(copyOfPicture(*viewer));
    });
    const QImage& shown = seen.picture();
    if (!settled)
        return (shown.isNull() ? "no picture of the customer's screen arrived within "
                               : "the picture of the customer's screen stayed black or kept changing for ") +
               std::to_string(cServerWait.count()) + " s";
    if (!file.empty() && !shown.save(QString::fromStdString(file), "PNG"))
        return "the picture could not be written to " + file;
    note("screen " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + (file.empty() ? "" : " " + file));
    return std::string();
}

// His viewer of the presenter's screen: the same one for the whole session.
boost::shared_ptr<::service::IRemoteAccessEndpoint> ScriptedSupporter::viewer()
{
    boost::shared_ptr<::service::IRemoteAccessEndpoint> viewer;
    run([&] {
        if (const SmartPtr<RemoteAccess> access = objects->instanceOfCurrentResource(session, supporter))
            viewer = access->remoteAccessEndpoint();
    });
    return viewer;
}

std::string ScriptedSupporter::reported(const std::function<void()>& work, std::chrono::seconds wait)
{
    const std::size_t before = read<std::size_t>([&] { return mReported.size(); });
    run(work);
    if (!within(wait, [&] {
            answerForwardings();
            return mReported.size() > before;
        }))
        return "the step told nothing within " + std::to_string(wait.count()) + " s";
    const std::string line = read<std::string>([&] { return mReported[before]; });
    note(line);
    return tellsAFailure(line) ? line : std::string();
}

// Where the presenting customer's SFTP server takes files: the address his session resource
// publishes, whose first key carries the server's host key, and his desktop folder as that
// server names it. Empty while he presents no resource.
FileSending::Target ScriptedSupporter::customersFolder()
{
    const auto access = ::dynamic_pointer_cast<RemoteAccessToShowingUser>(objects->instanceOfCurrentResource(session, supporter));
    const SmartPtr<WindowsSessionResource> resource = access ? access->resourceWithUserRights() : SmartPtr<WindowsSessionResource>();
    if (!resource)
        return FileSending::Target();
    FileSending::Target target{access->sftpServerUrl().get(), resource->desktopDirectory()};
    target.server.setServerHostKey(target.server.getFirstKey());
    return target;
}

// The file goes into the customer's file-transfer folder; the event names it and its size. The
// client tells nothing, its byte reports included, before the file is stored: the wait is the
// server's and the time the file's bytes take at the slowest rate.
std::string ScriptedSupporter::sendFile(const std::string& path)
{
    if (path.empty())
        return "send-file needs a file";
    struct stat info {};
    const uint64_t bytes = ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
    const std::chrono::seconds sending(bytes / cSlowestSendingBytesPerSecond);
    return reported([&] {
        if (!mFiles)
            mFiles = std::make_unique<FileSending>(
                services.repository->instance<::service::SFTP_ClientServiceImpl>(),
                [this] { return customersFolder(); }, [this](const std::string& line) { mReported.push_back(line); });
        mFiles->send(path);
    }, cServerWait + sending);
}

// The text goes onto the customer's clipboard through the viewer of his screen.
std::string ScriptedSupporter::putClipboard(const std::string& text)
{
    return withViewer([&] { mClipboard->put(text); });
}

// The recording of the customer's screen; its movie goes to the base name's path with ".swf",
// or, without one, beside the event log.
std::string ScriptedSupporter::startRecording(const std::string& baseName)
{
    const std::string base = !baseName.empty() ? baseName : besideTheEvents("recording");
    return withViewer([&] { mRecording->start(base); });
}

std::string ScriptedSupporter::stopRecording()
{
    return withViewer([&] { mRecording->stop(); });
}

// A file of his own beside the event log, or in his logs' folder without one.
std::string ScriptedSupporter::besideTheEvents(const std::string& name) const
{
    return mEvents.path().empty() ? mLogs / name : mEvents.path() + "." + name;
}

// The steps that work through the viewer are made once, for his one viewer of the session.
std::string ScriptedSupporter::withViewer(const std::function<void()>& work)
{
    if (!mShown && !(mShown = viewer()))
        return "the supporter has no viewer";
    return reported([&] {
        const StepReport report = [this](const std::string& line) { mReported.push_back(line); };
        if (!mClipboard)
            mClipboard = std::make_unique<RemoteClipboardText>(*mShown, report);
        if (!mRecording)
            mRecording = std::make_unique<SessionRecordingControl>(*mShown, besideTheEvents("player.swf"), report);
        work();
    }, cServerWait);
}

SmartPtr<Chat> ScriptedSupporter::conversation()
{
    if (mConversation)
        return mConversation;
    auto found = answer();
    run([&] { objects->findChat(Identity(inquiry->chatIdentity()), onSuccess(found), onFailure(found)); });
    if (answered(found))
        run([&] {
            mConversation = ::dynamic_pointer_cast<Chat>(found->object);
            found->object.reset();
        });
    return mConversation;
}

std::string ScriptedSupporter::chat(const std::string& text)
{
    if (text.empty())
        return "chat needs a text";
    const SmartPtr<Chat> chat = conversation();
    if (!chat)
        return "the case's conversation was not found";
    const UserIdentity self(supporterAddress());
    run([&] { chat->postChat(supporter->displayName(), self, text); });
    note("chat-sent " + text);
    return std::string();
}

// The customer's next line in the conversation, or his next one that is the text.
std::string ScriptedSupporter::waitChat(const std::string& text)
{
    if (!conversation())
        return "the case's conversation was not found";
    std::string line;
    const bool came = within(cPersonWait, [&] {
        const std::vector<std::string> lines = linesFromOthers(mConversation, UserIdentity(supporter->getAddr()));
        for (std::size_t index = mCustomerLinesTaken; index < lines.size(); ++index)
            if (text.empty() || lines[index] == text) {
                line = lines[index];
                mCustomerLinesTaken = index + 1;
                return true;
            }
        return false;
    });
    if (!came)
        return "the customer wrote " + (text.empty() ? std::string("nothing") : "no \"" + text + "\"") + " within " +
               std::to_string(cPersonWait.count()) + " s";
    note("chat-received " + line);
    return std::string();
}

// The session closes with the supporter's comment as its closing comment; then the case closes
// in his company's list.
std::string ScriptedSupporter::close(const std::string& comment)
{
    auto answers = std::make_shared<std::vector<std::string>>();
    run([&] {
        session->close([answers](const std::string& text) { answers->push_back(text); },
                       [answers](hx::ErrorID error) { answers->push_back("error " + std::to_string(error)); });
    });
    if (!within(cServerWait, [&] { return session->isWaitingForFinishingComments() || !answers->empty(); }))
        return "the session did not ask for its closing comment";
    run([&] {
        if (answers->empty())
            session->addSessionCommentValue(mEndComment.key, comment.empty() ? std::string("-") : comment);
    });
    if (!within(cServerWait, [&] { return !answers->empty(); }))
        return "the session did not close";
    const std::string result = read<std::string>([&] { return answers->front(); });
    if (result.rfind("error ", 0) == 0)
        return "the session's close failed: " + result;
    note("session-closed");
    const InquiryIdentity identity(read<std::string>([&] { return inquiry->getIdentity(); }));
    hx::ErrorID closed = hx::NoError;
    run([&] { closed = mCases.list->closeInquiry(identity, supporter); });
    if (closed != hx::NoError)
        return "the case did not close (error " + std::to_string(closed) + ")";
    if (!within(cServerWait, [&] { return !inquiry->isOpen() && inquiry->isInSync(); }))
        return "the server did not take the case's close";
    note("case-closed " + comment);
    if (const std::string failed = mCases.archiveClosed(identity); !failed.empty())
        return failed;
    note("case-archived");
    return std::string();
}

} // namespace scripted_supporter

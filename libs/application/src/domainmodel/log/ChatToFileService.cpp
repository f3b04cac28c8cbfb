#include "domainmodel/log/ChatToFileService.h"

#include "domainmodel/chat/Posting.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/SessionLogNames.h"
#include "domainmodel/session/Session.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"
#include "time/DateTime.h"
#include "tools/Escaping.h"
#include "tools/TextConversion.h"

#include <QCoreApplication>

#include <algorithm>
#include <sstream>

namespace application::dm {

namespace {

const char* const cRootName = "SessionLog";
const char* const cSessionName = "Session";

// Token n of the posting, or null when the posting holds fewer. The last token is always the
// event number (-1 for chat lines and comments), never a value of the entry.
const std::string* token(const Posting& posting, std::size_t n)
{
    return n + 1 < posting.tokens.size() ? &posting.tokens[n] : nullptr;
}

const std::string& tokenOrEmpty(const Posting& posting, std::size_t n)
{
    static const std::string empty;
    const std::string* value = token(posting, n);
    return value ? *value : empty;
}

std::string logTime(const DateTime& time) { return time.toSessionLogFormat(false); }

// Removes the first occurrence; false when the name is not there.
bool takeOut(std::list<std::string>& names, const std::string& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return false;
    names.erase(found);
    return true;
}

std::string chatLineActivity()
{
    return QCoreApplication::translate("QObject", "Nachricht gesendet", "SessionLog").toUtf8().toStdString();
}

// Earlier versions wrote the names into the index entries as they came, and a byte that XML
// cannot carry kept the index unreadable to other readers at every later rewrite: the values of
// the entries get the replacement a new entry's get.
void keepXmlCharactersOnlyInEntries(xml::Document& index)
{
    for (xml::Node entry = index.child(cRootName).child(); entry.isValid(); entry = entry.next())
        for (xml::Attribute value = entry.attribute(); value.isValid(); value = value.next()) {
            const std::string kept = hx::tools::withXmlCharactersOnly(value.text());
            if (kept != value.text())
                value.raw()->value(index.alloc(kept.c_str()), kept.size());
        }
}

} // namespace

ChatToFileService::ChatToFileService() = default;

// Connections left at destruction would be reported as a fault of the receiver.
ChatToFileService::~ChatToFileService()
{
    disconnect_all();
}

void ChatToFileService::set(const SmartPtr<Session>& value) { mSession = value; }

void ChatToFileService::set(const Chats& chats)
{
    mInquiryChat = chats.first;
    mSessionChat = chats.second;
}

void ChatToFileService::set(const SmartPtr<OwnerOfInquiryDescription>& value) { mSessionOwner = value; }

void ChatToFileService::set(const boost::shared_ptr<LogPaths>& value)
{
    mLogPaths = value;
    mLogFile = mLogPaths ? std::make_unique<SessionLogFile>(mLogPaths->logFile().GetCanonicalPath(),
                                                           std::string(cRootName) + "/" + cSessionName)
                         : nullptr;
}

// The chats' announcements are queued, so the postings they already hold are filed on a later
// turn of this thread, never inside the creation.
void ChatToFileService::onCreationDone()
{
    createRootNodes(mLogDocument);
    const auto home = hx::threading::currentThreadInfo();
    if (mInquiryChat) {
        mInquiryChat->getChangeEvent().connect(this, &ChatToFileService::onInquiryChatChanged, home);
        mInquiryChat->notifyChange();
    }
    if (mSessionChat) {
        mSessionChat->getChangeEvent().connect(this, &ChatToFileService::onSessionChatChanged, home);
        mSessionChat->notifyChange();
    }
    DomainObjectTraits<1>::onCreationDone();
}

void ChatToFileService::onShutdownBegin()
{
    mIndexUpdate.stop();
    disconnect_all();
    DomainObjectTraits<1>::onShutdownBegin();
}

std::list<SmartPtr<Posting>> ChatToFileService::takeNewPostings(const SmartPtr<Chat>& chat, std::size_t& mark,
                                                                  std::set<Key>& handled)
{
    std::list<SmartPtr<Posting>> taken;
    if (!chat)
        return taken;
    for (const auto& [key, posting] : chat->postingsSince(mark))
        if (posting && handled.insert(key).second)
            taken.push_back(posting);
    return taken;
}

void ChatToFileService::onInquiryChatChanged()
{
    const auto postings = takeNewPostings(mInquiryChat, mInquiryChatMark, mHandledInquiryPostings);
    if (postings.empty())
        return;
    for (const SmartPtr<Posting>& posting : postings)
        if (posting->postType == CHAT)
            createNoteEntry(*posting);
    writeXML_ToFile();
}

void ChatToFileService::onSessionChatChanged()
{
    const auto postings = takeNewPostings(mSessionChat, mSessionChatMark, mHandledSessionPostings);
    if (postings.empty())
        return;
    for (const SmartPtr<Posting>& posting : postings)
        logPosting(*posting);
    writeXML_ToFile();
}

void ChatToFileService::logPosting(Posting& posting)
{
    switch (posting.postType) {
    case CHAT:
        createChatEntry(posting);
        break;
    case COMMENT:
        createDescriptionEntry(posting);
        break;
    case LOG:
        logEvent(posting);
        break;
    default:
        break;
    }
}

void ChatToFileService::logEvent(Posting& posting)
{
    if (posting.tokens.empty())
        return;
    switch (hx::fromString<int>(posting.tokens.back())) {
    case 0:
        createUploadStartEntry(posting);
        break;
    case 1:
        createDownloadStartEntry(posting);
        break;
    case 2:
        createTransferFinishEntry(posting);
        break;
    case 4:
        if (!mSessionStartLogged) {
            createSessionStartEntry(posting);
            writeIndexFile(posting);
            mSessionStartLogged = true;
        }
        break;
    case 5:
        addSessionDuration();
        createActivityEntry(posting, cSupportTypeName);
        break;
    case 6:
        if (const std::string* name = token(posting, 0))
            createParticipantEntry(*name, tokenOrEmpty(posting, 1));
        createActivityEntry(posting, cSessionTypeName);
        break;
    case 7: case 8: case 9:
        createActivityEntry(posting, cSessionTypeName);
        break;
    case 11: case 12: case 13: case 16: case 17: case 18: case 19: case 22: case 23: case 24: case 25:
    case 42: case 43: case 49: case 52: case 53:
        createActivityEntry(posting, cSupportTypeName);
        break;
    case 27: case 28: case 30:
        createActivityEntry(posting, cSystemInfoTypeName);
        break;
    case 29:
        createSysInfoEntry(posting);
        createActivityEntry(posting, cSystemInfoTypeName);
        break;
    case 40: case 41:
        createRecordingEntry(posting);
        createActivityEntry(posting, cSupportTypeName);
        break;
    case 54:
        createToolResultEntry(posting);
        break;
    default:
        break;
    }
}

void ChatToFileService::createSessionStartEntry(Posting& posting)
{
    xml::Node session = getOrCreateSessionNode();
    appendAttributDetail(session, cHostNameAttributeName, token(posting, 0));
    appendAttributDetail(session, cStartTimeAttributeName, creationTimeText());
    appendAttributDetail(session, cSessionIdAttributeName, getSessionId());
    createParticipantEntry(ownerName(), ownerRole());
    createActivityEntry(posting, cSupportTypeName);
}

void ChatToFileService::createParticipantEntry(const std::string& name, const std::string& role)
{
    if (particpantAlreadyLogged(name))
        return;
    mLoggedParticipants.insert(name);
    xml::Node entry = createEntry("Participant");
    appendAttributDetail(entry, cNameAttributeName, name);
    appendAttributDetail(entry, cRoleAttributeName, role);
}

// Only this writer adds participants, so the names it wrote are those of the "Participant"
// elements; looking them up spares a walk over every entry of a long session.
bool ChatToFileService::particpantAlreadyLogged(const std::string& name)
{
    return mLoggedParticipants.count(name) > 0;
}

void ChatToFileService::createActivityEntry(Posting& posting, const std::string& type)
{
    xml::Node entry = createEntry("UserActivity");
    appendAttributDetail(entry, cNameAttributeName, ownerName());
    appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
    appendAttributDetail(entry, cTypeAttributeName, type);
    appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
}

void ChatToFileService::createUploadStartEntry(Posting& posting)
{
    if (const std::string* name = token(posting, 0))
        mOpenUploads.push_back(*name);
    createActivityEntry(posting, cFileTransferTypeName);
}

void ChatToFileService::createDownloadStartEntry(Posting& posting)
{
    if (const std::string* name = token(posting, 0))
        mOpenDownloads.push_back(*name);
    createActivityEntry(posting, cFileTransferTypeName);
}

void ChatToFileService::createTransferFinishEntry(Posting& posting)
{
    const std::string& name = tokenOrEmpty(posting, 0);
    if (token(posting, 0) && takeOut(mOpenUploads, name)) {
        xml::Node entry = createEntry("SentFile");
        appendAttributDetail(entry, cSenderAttributeName, ownerName());
        appendAttributDetail(entry, cReceiverAttributeName, token(posting, 1));
        appendAttributDetail(entry, cNameAttributeName, name);
        appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
    } else if (token(posting, 0) && takeOut(mOpenDownloads, name)) {
        xml::Node entry = createEntry("ReceivedFile");
        appendAttributDetail(entry, cSenderAttributeName, token(posting, 1));
        appendAttributDetail(entry, cReceiverAttributeName, ownerName());
        appendAttributDetail(entry, cNameAttributeName, name);
        appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
    } else {
        // The name is the posting's, as another process wrote it.
        hx::FullLog(hx::LogError) << "Unbekannter Transfer abgeschlossen!! " << hx::printableText(name);
    }
    createActivityEntry(posting, cFileTransferTypeName);
}

void ChatToFileService::createDescriptionEntry(Posting& posting)
{
    xml::Node entry = createEntry("SessionDescription");
    appendAttributDetail(entry, cNameAttributeName, token(posting, 0));
    appendAttributDetail(entry, cDescriptionAttributeName, token(posting, 2));
    appendAttributDetail(entry, cIndexAttributeName, token(posting, 1));
}

void ChatToFileService::createSysInfoEntry(Posting& posting)
{
    xml::Node entry = createEntry("SysInfo");
    appendAttributDetail(entry, cSysInfoLinkAttributeName, token(posting, 1));
    appendAttributDetail(entry, cUserNameAttributeName, token(posting, 2));
}

void ChatToFileService::createToolResultEntry(Posting& posting)
{
    xml::Node entry = createEntry("Tool");
    if (posting.tokens.size() <= 3)
        return;
    appendAttributDetail(entry, cNameAttributeName, posting.tokens[0]);
    appendAttributDetail(entry, cToolSupplierName, posting.tokens[2]);
    appendAttributDetail(entry, cLinkAttributeName, posting.tokens[1]);
}

// A posting of fewer than four values leaves out the names it lacks: its last token, the event
// number, names no page of the recording.
void ChatToFileService::createRecordingEntry(Posting& posting)
{
    xml::Node entry = createEntry("SessionRecording");
    appendAttributDetail(entry, cLinkAttributeName, token(posting, 3));
    appendAttributDetail(entry, cRecordingMovieAttributeName, token(posting, 2));
    appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
    appendAttributDetail(entry, cDurationAttributeName, token(posting, 0));
    appendAttributDetail(entry, cRecordingFileSizeAttributeName, token(posting, 1));
}

// The line's own text stays out of the log.
void ChatToFileService::createChatEntry(Posting& posting)
{
    xml::Node entry = createEntry("UserActivity");
    appendAttributDetail(entry, cNameAttributeName, posting.senderName);
    appendAttributDetail(entry, cActivityAttributeName, chatLineActivity());
    appendAttributDetail(entry, cTypeAttributeName, cChatMessageTypeName);
    appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
}

void ChatToFileService::createNoteEntry(Posting& posting)
{
    xml::Node entry = createEntry("UserActivity");
    appendAttributDetail(entry, cNameAttributeName, posting.senderName);
    appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
    appendAttributDetail(entry, cTypeAttributeName, cInquiryNoteTypeName);
    appendAttributDetail(entry, cDateTimeAttributeName, logTime(posting.time));
}

void ChatToFileService::addSessionDuration()
{
    appendAttributDetail(getOrCreateSessionNode(), cDurationAttributeName,
                         hx::toString(mSession ? mSession->durationSec() : int64_t(0)));
}

void ChatToFileService::createRootNodes(xml::Document& document)
{
    document.emptyDocument();
    addDeclaration(document);
    xml::Node root = document.allocateNode(xml::NodeType::Element, cRootName);
    appendAttribute(document, root, cLangAttributeName, std::string("de-DE"));
    document.append(root);
}

void ChatToFileService::addDeclaration(xml::Document& document)
{
    xml::Node declaration = document.allocateNode(xml::NodeType::Declaration);
    appendAttribute(document, declaration, cVersionAttributeName, std::string("1.0"));
    appendAttribute(document, declaration, cEncodingAttributeName, std::string("UTF-8"));
    document.append(declaration);
}

xml::Node ChatToFileService::getOrCreateSessionNode()
{
    xml::Node root = mLogDocument.child(cRootName);
    xml::Node session = root.child(cSessionName);
    if (!session.isValid()) {
        session = mLogDocument.allocateNode(xml::NodeType::Element, cSessionName);
        root.append(session);
    }
    return session;
}

xml::Node ChatToFileService::createEntry(const char* name)
{
    xml::Node entry = mLogDocument.allocateNode(xml::NodeType::Element, name);
    getOrCreateSessionNode().append(entry);
    return entry;
}

void ChatToFileService::appendAttribute(xml::Document& document, xml::Node node, const std::string& name,
                                        const std::string* value)
{
    // Names and texts come from other users and session clients; one byte that XML cannot
    // carry would make the log and the index unreadable to every strict reader.
    if (value)
        node.append(document.allocateAttribute(name.c_str(), hx::tools::withXmlCharactersOnly(*value).c_str()));
}

void ChatToFileService::appendAttribute(xml::Document& document, xml::Node node, const std::string& name,
                                        const std::string& value)
{
    appendAttribute(document, node, name, &value);
}

void ChatToFileService::appendAttributDetail(xml::Node node, const std::string& name, const std::string* value)
{
    appendAttribute(mLogDocument, node, name, value);
}

void ChatToFileService::appendAttributDetail(xml::Node node, const std::string& name, const std::string& value)
{
    appendAttribute(mLogDocument, node, name, &value);
}

std::string ChatToFileService::getSessionId() const
{
    return mSession ? mSession->sessionNameIdentity().name() : std::string();
}

// A log that stays unwritable (a full disk, a folder gone) is named once, and again only after a
// batch went through in between: every chat line of the session would repeat it.
void ChatToFileService::writeXML_ToFile()
{
    if (!mLogFile)
        return;
    const bool written = mLogFile->write(mLogDocument);
    if (!written && !mLogFileRefused)
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(mLogFile->path())
                                  << " nicht zum schreiben des Sitzungsprotokolls öffnen!";
    mLogFileRefused = !written;
}

// Under the index file's lock from reading to rewriting, so that two sessions starting at once
// below one base folder both keep their entries. The entry is made on a later turn when
// another process holds the lock, so that the session goes on meanwhile.
void ChatToFileService::writeIndexFile(Posting& posting)
{
    if (!mLogPaths)
        return;
    hx::io::Path indexPath = mLogPaths->indexFile();
    const std::string path = indexPath.GetCanonicalPath();
    if (!(indexPath.getAttributes() & 1))
        mLogPaths->createLogDirectory();
    const std::string* hostName = token(posting, 0);
    const std::optional<std::string> host = hostName ? std::optional<std::string>(*hostName) : std::nullopt;
    mIndexUpdate.start(path,
                       [this, path, host](const std::string& content) { return indexWithEntry(content, path, host); });
}

std::optional<std::string> ChatToFileService::indexWithEntry(const std::string& content, const std::string& path,
                                                             const std::optional<std::string>& hostName)
{
    if (content.empty())
        createRootNodes(mIndexDocument);
    else if (mIndexDocument.parse(content.data(), content.size()) != xml::Document::Ok ||
             !mIndexDocument.child(cRootName).isValid() || mIndexDocument.holdsZeroByte()) {
        // A zero byte (a reference to U+0000) would make the rewritten index unreadable.
        hx::FullLog(hx::LogError) << "Der Index " << hx::printableLine(path)
                                  << " ist kein Sitzungsindex und bleibt ohne den neuen Eintrag.";
        return std::nullopt;
    }
    keepXmlCharactersOnlyInEntries(mIndexDocument);
    createIndexFileEntry(hostName);
    std::ostringstream out;
    mIndexDocument.print(out, true);
    return out.str();
}

void ChatToFileService::createIndexFileEntry(const std::optional<std::string>& hostName)
{
    xml::Node entry = mIndexDocument.allocateNode(xml::NodeType::Element, "SessionRef");
    if (hostName)
        appendAttributIndex(entry, cHostNameAttributeName, *hostName);
    appendAttributIndex(entry, cStartTimeAttributeName, creationTimeText());
    appendAttributIndex(entry, cSessionIdAttributeName, getSessionId());
    appendAttributIndex(entry, cStartTimeZoneOffsetAttributeName, hx::toString(creationTimeZoneOffset()));
    appendAttributIndex(entry, cSessionLinkAttributeName, mLogPaths->relativeLogFilePath());
    mIndexDocument.child(cRootName).append(entry);
}

void ChatToFileService::appendAttributIndex(xml::Node node, const std::string& name, const std::string& value)
{
    appendAttribute(mIndexDocument, node, name, &value);
}

std::string ChatToFileService::ownerName() const { return mSessionOwner ? mSessionOwner->displayName() : std::string(); }

std::string ChatToFileService::ownerRole() const
{
    return mSessionOwner && mSessionOwner->isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT";
}

std::string ChatToFileService::creationTimeText() const
{
    return mSession ? logTime(mSession->creationTime()) : std::string();
}

// The offset of the creation's own date, so that StartTime minus it is the creation in UTC even
// after a daylight-saving change since.
int64_t ChatToFileService::creationTimeZoneOffset() const
{
    return mSession ? mSession->creationTime().localOffset() : hx::time::gettimezoneoffset();
}

} // namespace application::dm

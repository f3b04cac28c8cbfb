#pragma once
// The XML session log of one session: who started it and took part, what happened (log
// events, chat lines, support-case notes, session comments), which files went which way, where
// system information and tool results went, which recordings were made and how long the
// session lasted. Built from the postings of the support-case chat and the session chat and
// written to the session's log file after every batch of new postings; at session start the
// session also gets its entry in the index of all session logs of the base folder, once the
// other processes that share the index let the writer take its lock.
//
// A chat's record is ordered by key, and a posting that arrives late may carry an earlier key
// than postings already filed, so the writer remembers the keys it filed instead of counting
// positions: every posting is filed once and none is skipped. It reads from each chat only what
// came since its last read, so a long session costs it the new postings per change, not the
// whole record.
//
// Postings come from other processes: an entry writer never reads past a posting's last token
// and leaves out the attributes whose tokens are missing. Made by the session's owning copy
// as a local object; main thread only.

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/log/SessionLogFile.h"
#include "domainmodel/log/SessionLogIndexUpdate.h"
#include "xml/Document.h"

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace application::dm {

class LogPaths;
class OwnerOfInquiryDescription;
class Posting;
class Session;

class ChatToFileService : public DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    ChatToFileService();
    ~ChatToFileService() override;

    static std::string type() { return "ChatToFileService"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The collaborators, all before onCreationDone: support-case chat first, session chat second.
    void set(const SmartPtr<Session>& value);
    void set(const Chats& chats);
    void set(const SmartPtr<OwnerOfInquiryDescription>& value);
    void set(const boost::shared_ptr<LogPaths>& value);

    SmartPtr<Chat> inquiryChat() const { return mInquiryChat; }
    SmartPtr<Chat> sessionChat() const { return mSessionChat; }

    void onInquiryChatChanged();
    void onSessionChatChanged();
    // Files one posting of the session chat by its type and event number.
    void logPosting(Posting& posting);
    // Writes the log document to the log file.
    void writeXML_ToFile();
    // The session number, the name part of the session's name identity.
    std::string getSessionId() const;

    const xml::Document& logDocument() const { return mLogDocument; }
    // What the log file has cost so far, in bytes handed to the file system.
    std::size_t logBytesWritten() const { return mLogFile ? mLogFile->bytesWritten() : 0; }

private:
    using Key = ChatRecord::key_type;
    using Token = const std::string*;

    // The postings that came since the mark and were not filed before, in record order; their
    // keys count as filed.
    static std::list<SmartPtr<Posting>> takeNewPostings(const SmartPtr<Chat>& chat, std::size_t& mark,
                                                        std::set<Key>& handled);
    void logEvent(Posting& posting);

    void createSessionStartEntry(Posting& posting);
    void createParticipantEntry(const std::string& name, const std::string& role);
    bool particpantAlreadyLogged(const std::string& name);
    void createActivityEntry(Posting& posting, const std::string& type);
    void createUploadStartEntry(Posting& posting);
    void createDownloadStartEntry(Posting& posting);
    void createTransferFinishEntry(Posting& posting);
    void createDescriptionEntry(Posting& posting);
    void createSysInfoEntry(Posting& posting);
    void createToolResultEntry(Posting& posting);
    void createRecordingEntry(Posting& posting);
    void createChatEntry(Posting& posting);
    void createNoteEntry(Posting& posting);
    void addSessionDuration();

    void createRootNodes(xml::Document& document);
    void addDeclaration(xml::Document& document);
    xml::Node getOrCreateSessionNode();
    xml::Node createEntry(const char* name);
    // Appends nothing for a missing value, so a short posting leaves its attribute out.
    void appendAttribute(xml::Document& document, xml::Node node, const std::string& name, const std::string* value);
    void appendAttribute(xml::Document& document, xml::Node node, const std::string& name, const std::string& value);
    void appendAttributDetail(xml::Node node, const std::string& name, const std::string* value);
    void appendAttributDetail(xml::Node node, const std::string& name, const std::string& value);

    void writeIndexFile(Posting& posting);
    // The index's content with this session's entry; none for a content that is no index.
    std::optional<std::string> indexWithEntry(const std::string& content, const std::string& path,
                                              const std::optional<std::string>& hostName);
    void createIndexFileEntry(const std::optional<std::string>& hostName);
    void appendAttributIndex(xml::Node node, const std::string& name, const std::string& value);

    std::string ownerName() const;
    std::string ownerRole() const;
    std::string creationTimeText() const;
    int64_t creationTimeZoneOffset() const;

    SmartPtr<Session> mSession;
    SmartPtr<Chat> mInquiryChat;
    SmartPtr<Chat> mSessionChat;
    SmartPtr<OwnerOfInquiryDescription> mSessionOwner;
    std::list<std::string> mOpenDownloads;
    std::list<std::string> mOpenUploads;
    xml::Document mLogDocument;
    xml::Document mIndexDocument;
    std::set<Key> mHandledInquiryPostings;
    std::set<Key> mHandledSessionPostings;
    // Where the writer stands in each chat's arrivals.
    std::size_t mInquiryChatMark = 0;
    std::size_t mSessionChatMark = 0;
    // The names of the "Participant" elements.
    std::set<std::string> mLoggedParticipants;
    boost::shared_ptr<LogPaths> mLogPaths;
    std::unique_ptr<SessionLogFile> mLogFile;
    bool mLogFileRefused = false; // whether the last batch failed, which the log said then
    SessionLogIndexUpdate mIndexUpdate;
    bool mSessionStartLogged = false;
};

} // namespace application::dm

#pragma once
// Counts, for one chat and one user, the postings of other authors that came after the
// counter was set up and have not been marked read. LOG postings and the user's own never
// count; a posting once read never counts again. Always made by create and held by a shared
// pointer. Main thread only.

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/values/DateTime.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Applet/DM_AccessTools.h"

#include <QList>
#include <QObject>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace application::dm {
class Chat;
class User;
} // namespace application::dm

class ChatCounter : public QObject,
                    public application::DM_AccessTools,
                    public hx::delegate::CallBack,
                    public hx::delegate::Observable {
    Q_OBJECT
public:
    static boost::shared_ptr<ChatCounter> create(application::service::DO_Repository& repository,
                                                 const SmartPtr<application::dm::Chat>& chat,
                                                 const SmartPtr<application::dm::User>& mySelf);
    ~ChatCounter() override;

    // Remembers the server time from which postings count and follows the chat's changes.
    void setup(application::service::DO_Repository& repository, const SmartPtr<application::dm::Chat>& chat,
               const SmartPtr<application::dm::User>& mySelf);
    void setMySelf(const SmartPtr<application::dm::User>& mySelf);
    // True when this counter follows the given chat for the given user.
    bool counts(const SmartPtr<application::dm::Chat>& chat, const SmartPtr<application::dm::User>& mySelf) const;
    bool hasMyself() const { return static_cast<bool>(mMySelf); }
    void onDomainModelChanged();
    void updateModel();
    bool nothingAdded(const application::dm::ChatRecord& record) const;
    void appendToChat(const SmartPtr<application::dm::Posting>& posting);
    int size() const { return mUnreadPostings.size(); }
    void removeFromList(const SmartPtr<application::dm::Posting>& posting);
    void clear();
    void forceUpdate();

Q_SIGNALS:
    void amountChanged(int neu);

private:
    ChatCounter() = default;
    bool known(const application::dm::Posting& posting) const;
    // True the first time a counting run meets the posting object.
    bool firstLook(const SmartPtr<application::dm::Posting>& posting);
    // What makes two postings the same (time, author name, display text) as one text.
    static std::string sameness(const application::dm::Posting& posting);

    int32_t mLastRecordSize = 0;
    QList<application::dm::Posting> mUnreadPostings;
    QList<application::dm::Posting> mReadPostings;
    SmartPtr<application::dm::Chat> mChat;
    SmartPtr<application::dm::User> mMySelf;
    application::dm::DateTime mStartTime;
    // The sameness of every posting in either list, so that a counting run looks each posting
    // up once instead of comparing it with both lists.
    std::unordered_set<std::string> mKnown;
    // The posting objects a counting run has judged for mMySelf: their verdict cannot change,
    // so a run over a long chat judges only the postings new to it. Held, so that no later
    // posting takes the address of one gone from the chat.
    std::unordered_map<const application::dm::Posting*, SmartPtr<application::dm::Posting>> mJudged;
};

#pragma once
// Creates, finds and destroys chats for the repository facade. A chat cannot exist without
// its two server records, the record of the whole chat and the current posting, both named
// after the chat's UUID; the factory asks for both at once, waits for both answers in
// whatever order they come, then makes or finds the local chat and reports it.
//
// The facade makes a new factory from the local repository's creator for every operation
// (registered under "ChatFactory") and drops its own reference on return; the factory holds
// itself until it has reported. Exactly one callback answers a creation or a find, later, on
// the thread that made the factory: success with the chat, or failure with the first code
// that arrived (a record already made on the server stays there). Once the repository shuts
// down, neither is called. Its operations are virtual so that tests of the facade can stand
// in for it.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Identity.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {
class ChatImpl;
class ChatRecordOnServer;
class CurrentPosting;
} // namespace application::dm

namespace application::service {

class ChatFactory : public dm::DomainObjectTraits<1>, public hx::delegate::CallBack {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "ChatFactory"; }
    std::string getType() const override { return type(); }

    ChatFactory();
    ~ChatFactory() override;

    // Follows the shutdown of the repository that made it.
    void onCreationDone() override;

    // A new chat under a new UUID, with both records created on the server.
    virtual void create(const Found& success, const Failure& failure);
    // The chat of the identity: its two records found on the server, and the local chat
    // object that exists already or a new one.
    virtual void find(const dm::Identity& chat, const Found& success, const Failure& failure);
    // Removes the chat's server records; the local chat object stays. A null chat succeeds at
    // once, inside the call, without asking anybody.
    virtual void destroy(const SmartPtr<dm::ChatImpl>& chat, const Done& success, const Failure& failure);

    // Abandons the running request: later answers reach nobody and no callback is called.
    void shutdown();

    std::string rowsIdentity() const;
    std::string currentRowIdentity() const;

private:
    void createId();
    void start(const Found& success, const Failure& failure);
    // Asks the server-object layer for both records, by creation or by find.
    void createRecords();
    void findRecords();

    // Answers of the repository.
    void setChatRows(const SmartPtr<dm::ChatRecordOnServer>& rows);
    void setCurrentRow(const SmartPtr<dm::CurrentPosting>& row);
    void onFailure(hx::ErrorID code);
    void onAnotherEvent();

    // The chat of this process under chatIdentity, made with both records when there is
    // none yet; empty (error set) when no chat can be made.
    SmartPtr<dm::DomainObject> localChat();
    // Cuts every pending answer and hands out the self-hold, which the caller keeps until it
    // is done with the factory.
    SmartPtr<ChatFactory> release();

    std::string chatIdentity;
    hx::ErrorID error = hx::ErrorID(0);
    int outstandingAnswers = 2;
    SmartPtr<dm::ChatRecordOnServer> chatRows;
    SmartPtr<dm::CurrentPosting> currentRow;
    Found successCallback;
    Failure failureCallback;
    SmartPtr<ChatFactory> keepAlive;
};

} // namespace application::service

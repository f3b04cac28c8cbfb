#pragma once
// The server record of one computer on which processes of the system run. Every connected
// process on that computer holds its own mirror of the record and writes into it: the users
// its local computer signs on (one expiring entry per user, gone with the writing process's
// connection), the two access passwords as salted hashes, the remote-access policy, three
// switches, the running and the available product version and the update behaviour. The
// server-object repository creates it under the type word "Computer". Owner thread (the main
// thread) only; every operation answers at once and none reports an error.

#include "delegate/Signals.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/DomainEnumerations.h"
#include "domainmodel/values/Identity.h"
#include "domainmodel/values/TypedIdentities.h"
#include "domainmodel/values/UUID.h"
#include "startup/ProductEnums.h"
#include "threading/LoginSessions.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace application::dm {

class ConsoleUser;
class LoggedOnUser;
class TemporaryUserDescription;
class User;

// The fixed key names of the passwords and switches.
extern const char* const cAccessPassword;
extern const char* const cSettingsPassword;
extern const char* const cRemoteAccessPolicyKey;
extern const char* const cForbidAdHocSession;
extern const char* const cDeactivateHotKey;
extern const char* const cDeactivateFileTransfer;

class Computer : public ServerDO {
public:
    enum RemoteAccessPolicy : int32_t { RemoteAccessAllowed = 0, RemoteAccessForbidden = 1 };
    enum ActionOnVersionIsAvailable : int32_t { UpdateAutomatically = 0, NoAutomaticUpdate = 1 };

    using PasswordPair = std::pair<std::string, std::string>; // (hash, salt)
    using UserDescriptions = std::map<std::string, SmartPtr<TemporaryUserDescription>>;
    using Identities = std::deque<Identity>;

    Computer();
    ~Computer() override;

    static std::string type() { return "Computer"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.1"; }
    void onCreationDone() override;
    // Disconnects this object's receivers before the base shutdown.
    void onShutdownBegin() override;
    // The observers' notification, then, when the signal has a receiver, one emission of
    // computerChangedEvent a turn of this thread's queue later for all changes until then.
    void notifyChange() override;

    // Users signed on at the computer. Each slot holds the user this object signed on last;
    // signing on writes the user's description under "TemporaryUserDescription~<uuid>".
    void signOn(const SmartPtr<LoggedOnUser>& user);
    void signOn(const SmartPtr<ConsoleUser>& user);
    // Only when the slot holds this very user.
    void signOff(const SmartPtr<LoggedOnUser>& user);
    void signOff(const SmartPtr<ConsoleUser>& user);
    // Erases exactly this key (entries of other processes).
    void signOff(const std::string& key);

    // Every readable user entry, by key; an entry that does not read is skipped.
    UserDescriptions allUserDescriptions() const;
    // Empty unless the key's unescaped first part is "TemporaryUserDescription" and its value reads.
    SmartPtr<TemporaryUserDescription> tryRetrieveUserDescription(const std::string& key) const;
    // A console user with system rights, else with admin rights, else any; empty when none.
    ConsoleUserIdentity consoleUserIdentity() const;
    Identities loggedOnUsersIdentities() const;
    Identities consoleUserIdentities() const;
    // The logged-on users' identities, then the console users'.
    virtual Identities allUsersIdentities() const;
    // The first logged-on user with this logon name; empty when none.
    UserIdentity findIndentityByLogon(const std::string& logonName) const;
    UserIdentity find(const std::string& logonName) const { return findIndentityByLogon(logonName); }
    // The first logged-on user of the session whose rights are not system rights.
    LoggedOnUserIdentity loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID session) const;
    UserIdentity userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID session) const;
    UserIdentity userWithSystemRightsOfComputer() const;
    // Some entry was signed on by a Rareri-Doza process.
    bool isRemoteHost() const;
    // isRemoteHost and at least one logged-on or console user.
    bool isRemoteHostOnline() const;

    // Passwords, stored as (hash, salt) pairs. An empty password is refused and a pair of the
    // empty password is stored as the empty pair, which nothing verifies; no password or pair
    // is ever logged.
    void computerAccessPassword(const std::string& password);
    void computerAccessPassword(const PasswordPair& hashAndSalt);
    // The stored pair, or a fresh random pair that no password matches.
    PasswordPair computerAccessPassword() const;
    bool isCorrectComputerAccessPassword(const std::string& password) const;
    void settingsAccessPassword(const std::string& password);
    void settingsAccessPassword(const PasswordPair& hashAndSalt);
    PasswordPair settingsAccessPassword() const;
    bool isCorrectSettingsAccessPassword(const std::string& password) const;

    // Policies and switches.
    void setRemoteAccessPolicy(RemoteAccessPolicy policy);
    // Allowed while no Rareri-Doza is online or nothing is stored; a stored text that is not
    // a policy number reads as Forbidden.
    RemoteAccessPolicy getRemoteAccessPolicy() const;
    bool isForbidden() const { return getRemoteAccessPolicy() == RemoteAccessForbidden; }
    void forbidAdHocSession(bool forbid);
    // The switch, in a Rareri-Doza process only; false in every other process.
    bool isAdHocSessionForbidden() const;
    void deactivateHotKey(bool deactivate);
    bool isHotKeyDeactivated() const;
    void forbidFileTransfer(bool forbid);
    bool isFileTransferForbidden() const;

    // Versions and update behaviour; the texts are stored as given.
    void currentVersion(const std::string& version);
    std::string currentVersion() const;
    void currentAvailableVersion(const std::string& version);
    std::string currentAvailableVersion() const;
    void updateBehaviour(ActionOnVersionIsAvailable action);
    // The hook through which the server-object repository applies the value of a new record.
    void set(ActionOnVersionIsAvailable action) { updateBehaviour(action); }
    // NoAutomaticUpdate when absent.
    ActionOnVersionIsAvailable updateBehaviour() const;

    ComputerIdentity computerIdentity() const;
    // "Inquiries", "~" and the name part of the computer's identity; empty for an empty name.
    Identity computerInquriesIdentity() const;
    hx::delegate::signal<void(const SmartPtr<Computer>&)>& computerChangedEvent() { return mComputerChangedEvent; }

private:
    struct Slot {
        SmartPtr<User> user;
        std::shared_ptr<UUID> entry;
    };

    void signOnInto(Slot& slot, const SmartPtr<User>& user);
    void signOffFrom(Slot& slot, const SmartPtr<User>& user);
    static std::string entryKey(const UUID& entry);
    melko::COMPONENT_ROLE componentRole() const;
    SmartPtr<TemporaryUserDescription> findByType(const std::string& userType, UAC_Level_State rights) const;
    SmartPtr<TemporaryUserDescription> findByType(const std::string& userType) const;
    Identities usersIdentitiesOfType(const std::string& userType) const;
    static Identities usersIdentitiesOfType(const UserDescriptions& all, const std::string& userType);
    static bool hasRemoteHostEntry(const UserDescriptions& all);
    void storePassword(const char* key, const std::string& password);
    void storePair(const char* key, const PasswordPair& hashAndSalt);
    PasswordPair storedPair(const char* key) const;
    bool verifies(const char* key, const std::string& password) const;
    void setSwitch(const char* key, bool on);
    bool switchIsOn(const char* key) const;
    void emitChanged();

    Slot mLoggedOnUser;
    Slot mConsoleUser;
    bool mChangePosted = false;
    hx::delegate::signal<void(const SmartPtr<Computer>&)> mComputerChangedEvent;
};

} // namespace application::dm

#pragma once
// The one facade through which the domain model creates, finds and destroys domain objects.
// It owns the local repository and, in its connected form, the distributed-object and the
// server-object repositories. Every operation with callbacks returns before its result exists;
// exactly one callback follows later on the owner thread (the main thread), and none once the
// facade is destroyed: composite operations are chains of member steps connected to the facade,
// which its destruction cuts. The isolated form (no server) refuses every server, distributed
// and composite operation with sl_ObjectIsFinishing, list finds with an empty list. Made and
// deleted by the domain-model builder; not reference-counted.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Identity.h"
#include "policies/CallPolicy.h"
#include "service/FailedKeys.h"
#include "service/LocalDO_Repository.h"
#include "smart_ptr/AliveCheck.h"
#include "startup/ProductEnums.h"
#include "startup/VersionInfo.h"

#include <boost/function.hpp>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace service {
class CompanyProperties;
class ServiceRepository;
}

namespace application::dm {
class AccountPrivileges;
class ChatIdentity;
class CompanyAccount;
class CompanyAccountIdentity;
class CompanyAccountName;
class CompanyAccountNameIdentity;
class Computer;
class ComputerIdentity;
class ComputerInquiries;
class DistributedDO_Base;
class DateTime;
class Inquiries;
class InquiriesArchive;
class InquiriesAndArchiveUpdaterService;
class InquiriesRdModelProjection;
class InquiriesRefreshService;
class Inquiry;
class InquiryArchived;
class InquiryIdentity;
class LastingUserDescription;
class LocalComputer;
class LoggedOnUser;
class ObserveUsersSFTP_AsLongAsInSession;
class PeriodicUpdater;
class ProductVersion;
class RemoteAccess;
class RemoteAccessConfigurationValue;
class Session;
class SessionIdentity;
class SessionName;
class SessionNameIdentity;
class Supporter;
class User;
class UserIdentity;
class WindowsSessionResource;
}

namespace application::service {

class CompanyAccountFactory;
class DistributedDO_Repository;
class PeriodicUpdaterFactory;
class ServerDO_Repository;

class DO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    // 0 builds the isolated form; every other value the connected form.
    using SetupProperties = uint32_t;
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using FoundList = boost::function<void(const SmartPtr<ObjectList>&)>;
    // The identity texts answered as records that do not exist.
    using MissingKeys = std::set<std::string>;
    // The objects found and the keys missing.
    using FoundListAndMissing = boost::function<void(const SmartPtr<ObjectList>&, const MissingKeys&)>;
    // The objects found and every failed member with its code.
    using FoundListAndFailed = boost::function<void(const SmartPtr<ObjectList>&, const FailedKeys&)>;
    using Done = boost::function<void()>;
    using Incremented = boost::function<void(int)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Identities = std::deque<dm::Identity>;
    template <class T> using FoundAs = boost::function<void(const SmartPtr<T>&)>;
    using UserAndResource = std::pair<SmartPtr<dm::User>, SmartPtr<dm::WindowsSessionResource>>;
    using PairList = hx::smart_ptr::CreatePtrType<std::deque<UserAndResource>>;
    using FoundPairs = boost::function<void(const SmartPtr<PairList>&)>;
    // The pairs found and every user or resource address whose lookup failed, with its code.
    using FoundPairsAndFailed = boost::function<void(const SmartPtr<PairList>&, const FailedKeys&)>;

    DO_Repository(::service::ServiceRepository* services, SetupProperties setup);
    ~DO_Repository() override;

    // A facade with every repository, owned by the caller.
    static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);
    // A facade with the local repository only, owned by the caller.
    static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);

    ::service::ServiceRepository* serviceRepo() const { return mServices; }
    ::service::ServiceRepository* services() const { return mServices; }
    LocalDO_Repository* localRepo() const { return mLocal.get(); }
    LocalDO_Repository& localRepository() { return *mLocal; }
    // Null in the isolated form.
    DistributedDO_Repository* distributedDO_Repo() const { return mDistributed.get(); }
    DistributedDO_Repository* distributedRepository() const { return mDistributed.get(); }
    ServerDO_Repository* serverDO_Repo() const { return mServerObjects.get(); }
    ServerDO_Repository* serverObjects() const { return mServerObjects.get(); }

    // Holders copy it; the copy expires at the end of the facade's destruction.
    const hx::AliveCheck& lifesign() const { return mLifesign; }
    bool isConnectedToServer() const;
    // The change signal of the RPC service; empty-handed (a signal of nobody) without one.
    hx::delegate::signal<void()>& changedConnectionEvent();

    // Server finds: refused with sl_ObjectIsFinishing while not ready, shutting down or
    // isolated; a non-empty identity without type and name part with hx_WrongParameter.
    void findOnServer(const dm::Identity& identity, const Found& success, const Failure& failure);
    void findOnServer(const dm::Identity& identity, const std::string& lockCode, const Found& success,
                      const Failure& failure);
    // The objects found, each distinct identity once; never fails (an empty list when refused).
    void findOnServer(const Identities& identities, const FoundList& success);
    // The same, telling a record that does not exist from a lookup that failed otherwise.
    void findOnServerWithMissing(const Identities& identities, const FoundListAndMissing& success);
    // The same, answering every failure with its code.
    void findOnServerWithFailures(const Identities& identities, const FoundListAndFailed& success);
    template <class T>
    void findOnServer(const std::string& name, const std::string& lockCode,
                      const boost::function<void(const SmartPtr<T>&)>& success, const Failure& failure)
    {
        findOnServer(dm::Identity(T::type() + "~" + name), lockCode, typed(success), failure);
    }
    // The object under the identity on the server, created there when the find fails for any
    // reason; only the creation's failure reaches the caller.
    void findOrCreateOnServer(const dm::Identity& identity, const Found& success, const Failure& failure);

    void incrementOnServer(const dm::Identity& identity, const std::string& key, int step, const Incremented& success,
                           const Failure& failure);
    void removeServerDOs(const Identities& identities, const Done& done, const Failure& failure);
    void removeDistributedDO(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done, const Failure& failure);
    // The distributed object under the identity (an address of this or another process).
    void findDistributed(const std::string& identity, const Found& success, const Failure& failure);
    void cleanUpCaches();

    // Local objects (see LocalDO_Repository); T's type word is T::type(). An object of another
    // class under the word gives an empty pointer.
    template <class T> SmartPtr<T> instance() { return SmartPtr<T>(dynamic_cast<T*>(mLocal->instance(T::type()).get())); }
    template <class T> SmartPtr<T> findLocal() const
    {
        return SmartPtr<T>(dynamic_cast<T*>(mLocal->find(T::type()).get()));
    }
    template <class T, class... Args> SmartPtr<T> createLocalSingleton(const Args&... args)
    {
        return mLocal->create<T>(args...);
    }
    template <class T, class... Args> SmartPtr<T> createLocal_w_Name(const std::string& name, const Args&... args)
    {
        return mLocal->create_w_name<T>(name, args...);
    }
    // A new published distributed object of T's type word; empty without creator for it or
    // in the isolated form.
    template <class T> SmartPtr<T> createDistributed()
    {
        return SmartPtr<T>(dynamic_cast<T*>(createDistributedOf(T::type()).get()));
    }

    // Composite finds: chains of single finds joined by member steps (see ChainStep.h). Each
    // answers later through exactly one callback, a failure with the code of the step that
    // failed. The checks inside a step call back directly, on the delivering thread.

    // Users and supporters.
    void findUser(const dm::UserIdentity& user, const FoundAs<dm::User>& success, const Failure& failure);
    void findSupporter(const dm::UserIdentity& user, const FoundAs<dm::Supporter>& success, const Failure& failure);
    // The user as a supporter, or sl_WrongType; both called directly.
    void forewardIfIsSupporter(const SmartPtr<dm::User>& user, const FoundAs<dm::Supporter>& success,
                               const Failure& failure);

    // Computers and their support-case lists; a computer's list is created on the server when
    // it does not exist yet.
    void findComputer(const dm::Identity& computer, const FoundAs<dm::Computer>& success, const Failure& failure);
    void findComputerByUser(const SmartPtr<dm::User>& user, const FoundAs<dm::Computer>& success,
                            const Failure& failure);
    void findComputerByUserIdentity(const dm::UserIdentity& user, const FoundAs<dm::Computer>& success,
                                    const Failure& failure);
    void findComputerInquiriesByComputer(const SmartPtr<dm::Computer>& computer,
                                         const FoundAs<dm::ComputerInquiries>& success, const Failure& failure);
    void findComputerInquiriesByComputerIdentity(const dm::ComputerIdentity& computer,
                                                 const FoundAs<dm::ComputerInquiries>& success,
                                                 const Failure& failure);
    void findComputerInquiriesByUser(const SmartPtr<dm::User>& user, const FoundAs<dm::ComputerInquiries>& success,
                                     const Failure& failure);
    // The support cases of the list that are found; never fails.
    void findInquiriesByComputerInquiries(const SmartPtr<dm::ComputerInquiries>& inquiries, const FoundList& success,
                                          const Failure& failure);
    // The support cases of this computer's list, reached through its record; a local computer
    // without a record is refused like an empty record.
    void findInquiriesByLocalComputer(const SmartPtr<dm::LocalComputer>& computer, const FoundList& success,
                                      const Failure& failure);

    // Chats, through the chat factory.
    void findChat(const dm::Identity& chat, const Found& success, const Failure& failure);

    // Company accounts and their lists of support cases, archived cases and remote hosts. The
    // account found carries its settings record (none when that is missing); a missing account
    // is created with its records (see CompanyAccountFactory).
    void findCompanyAccountFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account, const Found& success,
                                                      const Failure& failure);
    // The account of a supporter just logged in, found or created with its settings; the team
    // account takes over the company properties of the login. sl_SessionNotAuthenticated
    // inside the call without a login. The privileges of the login come along; finding or
    // creating the account's records does not depend on them.
    void createOrFindCompanyAccountForLocalAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                                 const dm::CompanyAccountIdentity& account, const Found& success,
                                                 const Failure& failure);
    void createOrFindCompanyAccountForTeamAdmin(const SmartPtr<dm::AccountPrivileges>& privileges,
                                                const SmartPtr<::service::CompanyProperties>& properties,
                                                const dm::CompanyAccountIdentity& account, const Found& success,
                                                const Failure& failure);
    void findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                          const Found& success, const Failure& failure);
    // sl_WrongType unless the object is a company-account name.
    void findCompanyAccountFromCompanyAccountName(const SmartPtr<dm::CompanyAccountName>& name, const Found& success,
                                                  const Failure& failure);
    // The supporter's account, read from the server (not through the company-account factory).
    void findCompanyAccountOfSupporter(const SmartPtr<dm::Supporter>& supporter,
                                       const FoundAs<dm::CompanyAccount>& success, const Failure& failure);
    void findCompanyAccountOfUserIdentity(const dm::UserIdentity& user, const FoundAs<dm::CompanyAccount>& success,
                                          const Failure& failure);
    // hx_DoesNotExists (posted) for a case assigned to nobody.
    void findCompanyAccountOfInquiryOwner(const SmartPtr<dm::Inquiry>& inquiry,
                                          const FoundAs<dm::CompanyAccount>& success, const Failure& failure);
    void findCompanyAccountOfInquiryOwnerBySessionNameIdentity(const dm::SessionNameIdentity& name,
                                                               const FoundAs<dm::CompanyAccount>& success,
                                                               const Failure& failure);
    void findInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                         const Failure& failure);
    void findInquiriesFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                    const Failure& failure);
    void findInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                           const Failure& failure);
    void findInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account, const Found& success,
                                                 const Failure& failure);
    void findInquiriesFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name, const Found& success,
                                                     const Failure& failure);
    void findInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                const Failure& failure);
    void findInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                        const Found& success, const Failure& failure);
    void findAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                 const Failure& failure);
    void findAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                         const Found& success, const Failure& failure);
    void findAssignedComputersFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity& name,
                                                             const Found& success, const Failure& failure);

    // Session names, support cases and sessions.
    void findSessionName(const dm::SessionNameIdentity& name, const FoundAs<dm::SessionName>& success,
                         const Failure& failure);
    // hx_DoesNotExists (posted) unless the session name was found on the server.
    void findInquiry(const SmartPtr<dm::SessionName>& name, const FoundAs<dm::Inquiry>& success,
                     const Failure& failure);
    void findInquiryByIdentity(const dm::InquiryIdentity& inquiry, const FoundAs<dm::Inquiry>& success,
                               const Failure& failure);
    void findInquiryBySessionNameIdentity(const dm::SessionNameIdentity& name, const FoundAs<dm::Inquiry>& success,
                                          const Failure& failure);
    // sl_WrongState inside the call for an empty support case.
    void findSessionByInquiry(const SmartPtr<dm::Inquiry>& inquiry, const FoundAs<dm::Session>& success,
                              const Failure& failure);
    void findSessionByInquiryIdentity(const dm::InquiryIdentity& inquiry, const FoundAs<dm::Session>& success,
                                      const Failure& failure);
    void findSessionBySessionNameIdentity(const dm::SessionNameIdentity& name, const FoundAs<dm::Session>& success,
                                          const Failure& failure);

    // OS-session resources of users. The list finds never fail; objects not found are left out.
    void findWindowsResource(const dm::Identity& resource, const FoundAs<dm::WindowsSessionResource>& success,
                             const Failure& failure);
    void findWindowsResourceOfUser(const SmartPtr<dm::User>& user, const FoundAs<dm::WindowsSessionResource>& success,
                                   const Failure& failure);
    void findWindowsResourceOfUserIdentity(const dm::UserIdentity& user,
                                           const FoundAs<dm::WindowsSessionResource>& success, const Failure& failure);
    // An empty computer answers an empty list inside the call.
    void findUsersOfComputer(const SmartPtr<dm::Computer>& computer, const FoundList& success, const Failure& failure);
    void findWindowsResourceOfUsers(const SmartPtr<ObjectList>& users, const FoundList& success,
                                    const Failure& failure);
    // The same finds, answering as well every user or resource whose lookup failed.
    void findUsersOfComputerWithFailures(const SmartPtr<dm::Computer>& computer, const FoundListAndFailed& success);
    void findWindowsResourceOfUsersWithFailures(const SmartPtr<ObjectList>& users, const FoundListAndFailed& success);
    void findResourcesByComputer(const SmartPtr<dm::Computer>& computer, const FoundList& success,
                                 const Failure& failure);
    // The users that have one of the resources, each with it, in the users' order; called
    // directly.
    static void zipResourcesAndUser(const SmartPtr<ObjectList>& resources, const SmartPtr<ObjectList>& users,
                                    const FoundPairs& success);
    void findUserWithResourcesByUsers(const SmartPtr<ObjectList>& users, const FoundPairs& success,
                                      const Failure& failure);
    void findUserWithResourcesByComputer(const SmartPtr<dm::Computer>& computer, const FoundPairs& success,
                                         const Failure& failure);
    // The same find, answering as well every user or resource whose lookup failed.
    void findUserWithResourcesByComputerWithFailures(const SmartPtr<dm::Computer>& computer,
                                                     const FoundPairsAndFailed& success, const Failure& failure);

    // Find-or-create of a company account's lists: the list found, or created on the server
    // after any failure of the find; only the creation's failure reaches the caller.
    void findOrCreateInquiriesFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                 const Failure& failure);
    void createInquiriesFromCompanyAccount(const hx::ErrorID& findFailure, const SmartPtr<dm::CompanyAccount>& account,
                                           const Found& success, const Failure& failure);
    void findOrCreateInquiriesFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                         const Found& success, const Failure& failure);
    void findOrCreateInquiriesArchiveFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                        const Found& success, const Failure& failure);
    void createInquiriesArchiveFromCompanyAccount(const hx::ErrorID& findFailure,
                                                  const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                  const Failure& failure);
    void findOrCreateInquiriesArchiveFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                const Found& success, const Failure& failure);
    void findOrCreateInquiriesArchiveFromSupporter(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                                   const Failure& failure);
    void findOrCreateAssignedComputersFromCompanyAccount(const SmartPtr<dm::CompanyAccount>& account,
                                                         const Found& success, const Failure& failure);
    void createAssignedComputersFromCompanyAccount(const hx::ErrorID& findFailure,
                                                   const SmartPtr<dm::CompanyAccount>& account, const Found& success,
                                                   const Failure& failure);
    void findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountIdentity& account,
                                                                 const Found& success, const Failure& failure);
    void findOrCreateAssignedComputersFromCompanyAccountIdentity(const dm::CompanyAccountNameIdentity& name,
                                                                 const Found& success, const Failure& failure);

    // Creation and destruction, handed to a new factory of the local repository's creator per
    // call. A factory that is not registered answers melko_NotImplemented later, with one log
    // line; the isolated form refuses with sl_ObjectIsFinishing.
    void createSession(const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                       const SmartPtr<dm::Inquiry>& inquiry, const SmartPtr<dm::Supporter>& supporter,
                       const Found& success, const Failure& failure);
    void createSessionWithName(const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                               const SmartPtr<dm::Inquiry>& inquiry, const dm::SessionNameIdentity& name,
                               const std::string& lockCode, const dm::ChatIdentity& chat, const dm::DateTime& created,
                               const SmartPtr<dm::Supporter>& supporter, const Found& success, const Failure& failure);
    void destroySession(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure);
    void destroySessionByIdentity(const dm::SessionIdentity& session, const Done& done, const Failure& failure);
    void createChat(const Found& success, const Failure& failure);
    // Removes the chat's server records; an object that is no chat is refused with
    // sl_WrongType (posted), a null chat succeeds at once.
    void destroyChat(const SmartPtr<dm::DomainObject>& chat, const Done& done, const Failure& failure);
    void destroyChatByIdentity(const dm::ChatIdentity& chat, const Done& done, const Failure& failure);
    void createInquiryBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                             const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                             const Found& success, const Failure& failure);
    void createInquiryBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                              const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                              const Found& success, const Failure& failure);
    void createInquiryBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                           const Failure& failure);
    void createInquiryByClient(const dm::CompanyAccountNameIdentity& company, const SmartPtr<dm::LoggedOnUser>& user,
                               const std::string& text1, const std::string& text2, const std::string& text3,
                               const std::string& text4, const std::string& text5, const Found& success,
                               const Failure& failure);
    void destroyInquiry(const SmartPtr<dm::Inquiry>& inquiry, const Done& done, const Failure& failure);
    void createInquiryRdModelProjection(const dm::InquiryIdentity& inquiry, const Found& success,
                                        const Failure& failure);
    void createInquiryRdModelProjection(const SmartPtr<dm::Inquiry>& inquiry, const Found& success,
                                        const Failure& failure);
    void createInquiryRdModelProjection(const SmartPtr<dm::InquiryArchived>& archived, const Found& success,
                                        const Failure& failure);
    // The archived case again in the list, under its old identity and number; answers the
    // recreated case.
    void createInquiryFromArchive(const SmartPtr<dm::InquiryArchived>& archived, const SmartPtr<dm::Inquiries>& inquiries,
                                  const Found& success, const Failure& failure);
    // A new resources object of the computer (see ComputerResourcesFactory), never cached;
    // refused with sl_ObjectIsFinishing in the isolated form and while shutting down.
    void createComputerResourcesByIdentity(const dm::ComputerIdentity& computer, const Found& success,
                                           const Failure& failure);
    void createComputerResourcesByComputer(const SmartPtr<dm::Computer>& computer, const Found& success,
                                           const Failure& failure);
    // A new SFTP observer of the user in the session: both are set before its creation
    // completes, so its first evaluation has them. Empty while no creator serves its type word.
    SmartPtr<dm::ObserveUsersSFTP_AsLongAsInSession> createObserveUsersSFTP_AsLongAsInSession(
        const SmartPtr<dm::LastingUserDescription>& user, const SmartPtr<dm::Session>& session);
    // A new read model of the company's support cases over its list and its archive, both set
    // before its creation completes. Empty for a missing record or while no creator serves its
    // type word.
    SmartPtr<dm::InquiriesRdModelProjection> createInquiriesRdModelProjection(
        const SmartPtr<dm::Inquiries>& inquiries, const SmartPtr<dm::InquiriesArchive>& archive);
    // A new archiving run over the company's list and archive for the supporter, with the
    // references and the result callback set before its creation completes, which starts the
    // run. Empty, the code posted to result, without one of the references (hx_WrongParameter),
    // in the isolated form or while shutting down (sl_ObjectIsFinishing), or while no creator
    // serves its type word (melko_NotImplemented, with one log line).
    using ArchivingResult =
        boost::function<void(hx::ErrorID, SmartPtr<dm::InquiriesAndArchiveUpdaterService>)>;
    SmartPtr<dm::InquiriesAndArchiveUpdaterService> createInquiriesAndArchiveUpdaterService(
        const SmartPtr<dm::Inquiries>& inquiries, const SmartPtr<dm::InquiriesArchive>& archive,
        const SmartPtr<dm::CompanyAccount>& account, const SmartPtr<dm::Supporter>& supporter,
        const ArchivingResult& result);
    // The adapter that reports the account's usage to the portal talks to a peer outside this
    // program: answers melko_NotImplemented on a later turn, with one log line.
    void createAccountUsageInfo2PortalAdapter(const SmartPtr<dm::Supporter>& supporter,
                                              const SmartPtr<dm::InquiriesRdModelProjection>& projection,
                                              const Found& success, const Failure& failure);
    // A new refresh service of the supporter's reserved cases over the read model, all three
    // set before its creation completes; it calls success once, after its first pass. Empty
    // for a missing read model or supporter or while no creator serves its type word.
    SmartPtr<dm::InquiriesRefreshService> createInquiriesRefreshService(
        const SmartPtr<dm::InquiriesRdModelProjection>& projection, const SmartPtr<dm::Supporter>& supporter,
        const boost::function<void()>& success);

    // The version of the running program, read once and kept as the local singleton; empty
    // while no creator for it is registered.
    SmartPtr<dm::ProductVersion> instanceOfProductVersion();
    // The remote-access object of the session, named by its address: the one made first for
    // the session, whatever user is given. Empty for an empty session or while no creator for
    // "RemoteAccess" is registered.
    SmartPtr<dm::RemoteAccess> instanceOfCurrentResource(const SmartPtr<dm::Session>& session,
                                                         const SmartPtr<dm::User>& user);

    // The periodic updater of the version range (highest, lowest) and role, made on first
    // request; empty in the isolated form.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdater(const std::pair<melko::VersionInfo, melko::VersionInfo>& range,
                                                            melko::COMPONENT_ROLE role);
    // The same for newer builds of the running module's major version and its setup role.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties();

    // Emitted once when destruction begins.
    hx::delegate::signal<void()> shutdownEvent;

    // A typed success callback as the generic one of the sub-repositories.
    template <class T> static Found typed(const boost::function<void(const SmartPtr<T>&)>& success)
    {
        if (success.empty())
            return Found();
        return [success](const SmartPtr<dm::DomainObject>& found) { success(SmartPtr<T>(dynamic_cast<T*>(found.get()))); };
    }

private:
    bool refusesServerFinds() const { return !mReady || mShuttingDown || !mServerObjects; }
    // Queued to the owner thread; dropped when the facade is destroyed first or the callback
    // is empty.
    void postFailure(const Failure& failure, hx::ErrorID error);
    void postEmptyList(const FoundList& success);
    // The same for a list find that answers a second part besides the objects: both come empty.
    template <class Answer> void postEmptyAnswer(const Answer& success)
    {
        if (success)
            postEmptyList([success](const SmartPtr<ObjectList>& none) { success(none, {}); });
    }
    // A list find that answers a second part besides the objects: refused, both come empty.
    template <class Answer, class Find>
    void findListOnServer(const Identities& identities, const Answer& success, Find find);
    void deliverFailure(const Failure& failure, const hx::ErrorID& error);
    void deliverList(const FoundList& success, const SmartPtr<ObjectList>& list);
    // The next step of a chain: the account's list found, or created after any failure.
    using ListOfAccount = dm::Identity (dm::CompanyAccount::*)() const;
    using CreateListStep = void (DO_Repository::*)(const hx::ErrorID&, const SmartPtr<dm::CompanyAccount>&,
                                                   const Found&, const Failure&);
    void findListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list, const Found& success,
                           const Failure& failure);
    void findOrCreateListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list,
                                   CreateListStep create, const Found& success, const Failure& failure);
    void createListOfAccount(const SmartPtr<dm::CompanyAccount>& account, ListOfAccount list, const Found& success,
                             const Failure& failure);
    // Posts hx_WrongParameter for an empty input; true when it did.
    template <class T> bool refusesEmpty(const SmartPtr<T>& input, const Failure& failure)
    {
        if (input)
            return false;
        postFailure(failure, hx::hx_WrongParameter);
        return true;
    }
    void findDistributedListWithFailures(const Identities& identities, const FoundListAndFailed& success);
    // A new, bound factory of the type for one operation; empty when the isolated form or a
    // missing registration refuses the operation (the failure is then posted).
    template <class F> SmartPtr<F> factory(const Failure& failure)
    {
        if (!mServerObjects) {
            postFailure(failure, hx::sl_ObjectIsFinishing);
            return {};
        }
        if (!mLocal->creator().creators.count(F::type())) {
            unavailable(F::type(), failure);
            return {};
        }
        return mLocal->create<F>();
    }
    // A new company-account factory for one operation; empty (the failure posted) when the
    // repository refuses server finds.
    SmartPtr<CompanyAccountFactory> companyAccountFactory(const Failure& failure);
    // The answer for an object this program does not make (its type is not registered, or its
    // peer lies outside the program): one log line, then melko_NotImplemented.
    void unavailable(const std::string& what, const Failure& failure);
    // The steps of the users-with-resources finds, cut with the facade's connections: the
    // resources of the users found, then the pairs with the failures of both finds.
    void findResourcesOfUsers(const SmartPtr<ObjectList>& users, const FailedKeys& failedUsers,
                              const FoundPairsAndFailed& success);
    void zipStep(const SmartPtr<ObjectList>& resources, const FailedKeys& failedResources,
                 const SmartPtr<ObjectList>& users, const FailedKeys& failedUsers, const FoundPairsAndFailed& success);
    void createOnServer(const hx::ErrorID& findFailure, const dm::Identity& identity, const Found& success,
                        const Failure& failure);
    SmartPtr<dm::DomainObject> createDistributedOf(const std::string& typeWord);

    ::service::ServiceRepository* mServices;
    std::unique_ptr<LocalDO_Repository> mLocal;
    std::unique_ptr<DistributedDO_Repository> mDistributed;
    std::unique_ptr<ServerDO_Repository> mServerObjects;
    SmartPtr<PeriodicUpdaterFactory> mPeriodicUpdaters;
    bool mReady = false;
    bool mShuttingDown = false;
    hx::AliveCheck mLifesign;
    hx::delegate::signal<void()> mNoConnectionEvent;
};

} // namespace application::service

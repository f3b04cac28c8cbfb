#include "domainmodel/inquiry/InquiriesArchive.h"

#include "domainmodel/inquiry/InquiryArchived.h"
#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "threading/Posting.h"

namespace application::dm {

void InquiriesArchive::onShutdownBegin()
{
    disconnect_all();
    answerWaiters(hx::sl_ObjectIsFinishing);
    NotSubscribingServerDO::onShutdownBegin();
}

void InquiriesArchive::syncInquiry(const SmartPtr<InquiryArchived>& archived)
{
    setPersistantKeyAsCompressedValue(createKey(archived->inquiryIdentity()), archived);
}

void InquiriesArchive::syncInquiry(const SmartPtr<InquiryArchived>& archived, const Stored& stored,
                                   const Failure& failure)
{
    syncInquiry(archived);
    const std::string key = createKey(archived->inquiryIdentity());
    if (pendingSetKeys().count(key)) {
        mWaiters.push_back({key, stored, failure});
        // An entry left pending by a push that failed goes out again only with a change: this
        // request is one, so that the waiter is answered.
        if (changesNotYetSent())
            notifyChange();
        return;
    }
    // An entry unchanged and acknowledged before: the server holds it already.
    hx::threading::post2current(hx::delegate::makeFunctorBox([stored] {
        if (!stored.empty())
            stored();
    }));
}

void InquiriesArchive::onPushAnswered(hx::ErrorID error)
{
    answerWaiters(error);
}

void InquiriesArchive::answerWaiters(hx::ErrorID error)
{
    std::vector<Waiter> answered;
    for (auto waiter = mWaiters.begin(); waiter != mWaiters.end();) {
        if (error == hx::ErrorID(0) && pendingSetKeys().count(waiter->key)) {
            ++waiter;
            continue;
        }
        answered.push_back(std::move(*waiter));
        waiter = mWaiters.erase(waiter);
    }
    // Outside the walk: an answer may store another entry.
    for (const Waiter& waiter : answered) {
        if (error != hx::ErrorID(0) && !waiter.failure.empty())
            waiter.failure(error);
        else if (error == hx::ErrorID(0) && !waiter.stored.empty())
            waiter.stored();
    }
}

void InquiriesArchive::removeInquiry(const InquiryIdentity& identity)
{
    eraseKey(createKey(identity));
}

SmartPtr<InquiryArchived> InquiriesArchive::archivedInquiry(const InquiryIdentity& identity) const
{
    const std::string key = createKey(identity);
    return values().count(key) ? decoded(key) : SmartPtr<InquiryArchived>();
}

std::vector<SmartPtr<InquiryArchived>> InquiriesArchive::inquiryArchives() const
{
    std::vector<SmartPtr<InquiryArchived>> archives;
    for (const auto& [key, value] : values())
        if (SmartPtr<InquiryArchived> archived = decoded(key))
            archives.push_back(archived);
    return archives;
}

std::deque<Identity> InquiriesArchive::archivedInquiryIdentities() const
{
    std::deque<Identity> identities;
    for (const SmartPtr<InquiryArchived>& archived : inquiryArchives())
        identities.emplace_back(archived->inquiryIdentity());
    return identities;
}

std::deque<Identity> InquiriesArchive::inquiryIdentities() const
{
    std::deque<Identity> identities;
    for (const auto& [key, value] : values())
        identities.push_back(inquiryIdentityOf(key));
    return identities;
}

SmartPtr<InquiryArchived> InquiriesArchive::decoded(const std::string& key) const
{
    SmartPtr<InquiryArchived> archived(getAsUncompressedValue<InquiryArchived>(key));
    // The key is the store's, which every client of the company may write.
    if (!archived)
        hx::FullLog(hx::LogWarning) << "the archived support case under " << hx::printableText(key)
                                    << " does not read (damaged, or larger than "
                                    << cMaxUncompressedBytes << " bytes once inflated): left out";
    return archived;
}

} // namespace application::dm

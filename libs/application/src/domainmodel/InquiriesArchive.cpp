/*
 * Stores archived support cases in a server record, one compressed value per case under a key made
 * from its identity. Reads go through decoded, which yields null and logs a warning for a value
 * that does not read. Listings of archives therefore skip such entries, but identities taken from
 * the keys still include them.
 */
#include "domainmodel/InquiriesArchive.h"

#include "domainmodel/InquiryArchived.h"
#include "log/FullLog.h"

namespace application::dm {

void InquiriesArchive::onShutdownBegin()
{
    disconnect_all();
    NotSubscribingServerDO::onShutdownBegin();
}

void InquiriesArchive::syncInquiry(const SmartPtr<InquiryArchived>& archived)
{
    // archived must not be null, as its identity is read to make the key.
    setPersistantKeyAsCompressedValue(createKey(archived->inquiryIdentity()), archived);
}

void InquiriesArchive::removeInquiry(const InquiryIdentity& identity)
{
    eraseKey(createKey(identity));
}

SmartPtr<InquiryArchived> InquiriesArchive::archivedInquiry(const InquiryIdentity& identity) const
{
    const std::string key = createKey(identity);
    // The key is looked up first so that an absent case gives null without the warning about a
    // damaged entry.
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
    // No value is inflated here: with three keys, one of them damaged, this gives three identities
    // and archivedInquiryIdentities two.
    for (const auto& [key, value] : values())
        identities.push_back(inquiryIdentityOf(key));
    return identities;
}

SmartPtr<InquiryArchived> InquiriesArchive::decoded(const std::string& key) const
{
    SmartPtr<InquiryArchived> archived(getAsUncompressedValue<InquiryArchived>(key));
    if (!archived)
        hx::FullLog(hx::LogWarning) << "the archived support case under " << key
                                    << " does not read (damaged, or larger than "
                                    << cMaxUncompressedBytes << " bytes once inflated): left out";
    return archived;
}

} // namespace application::dm

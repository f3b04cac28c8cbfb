#include "domainmodel/chat/ChatRecordOnServer.h"

namespace application::dm {

std::string ChatRecordOnServer::keyOf(const Posting& posting)
{
    return createKey(posting.time.toISO8601_w_MS(), posting.senderName);
}

void ChatRecordOnServer::append(const SmartPtr<Posting>& posting)
{
    // A null posting has no key and would be skipped by every reader.
    if (!posting)
        return;
    const std::string key = keyOf(*posting);
    const bool followed = mKnownRevision == valuesRevision();
    setPersistantKey(key, valueText(posting));
    if (!followed)
        return;
    mKnownRevision = valuesRevision();
    mAppendedKeys.push_back(key);
}

const ChatRecord& ChatRecordOnServer::getRecord() const
{
    // While the values changed only by this record's own appends, their keys are all a rebuild
    // needs to look at; after any other change every value is compared with its decoded one.
    mDecodedByLastRebuild = mKnownRevision == valuesRevision() ? mDecoded.update(values(), mAppendedKeys)
                                                                : mDecoded.update(values());
    mKnownRevision = valuesRevision();
    mAppendedKeys.clear();
    mDecoded.refresh(record);
    return record;
}

} // namespace application::dm

#include "domainmodel/ChatRecordOnServer.h"

namespace application::dm {

std::string ChatRecordOnServer::keyOf(const Posting& posting)
{
    return createKey(posting.time.toISO8601_w_MS(), posting.senderName);
}

void ChatRecordOnServer::append(const SmartPtr<Posting>& posting)
{
    // A null posting has no key and would be skipped by every reader.
    if (posting)
        setPersistantKey(keyOf(*posting), valueText(posting));
}

const ChatRecord& ChatRecordOnServer::getRecord() const
{
    record.clear();
    for (const std::string& key : get()) {
        const Keys parts = splitKey(key);
        if (parts.size() != 2)
            continue;
        SmartPtr<Posting> posting = getAsValue<Posting>(key);
        if (!posting)
            continue;
        // Keys come in key order, so of two that read as the same entry the later one wins.
        record[ChatRecord::key_type(DateTime::fromISO8601(parts[0]), parts[1])] = posting;
    }
    return record;
}

} // namespace application::dm

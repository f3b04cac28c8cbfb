#include "domainmodel/chat/CurrentPosting.h"

namespace application::dm {

namespace {

const char* const cPostKey = "post";

} // namespace

void CurrentPosting::post(const SmartPtr<Posting>& posting)
{
    setPersistantKey(cPostKey, valueText(posting));
}

SmartPtr<Posting> CurrentPosting::lastPost() const
{
    return getAsValue<Posting>(cPostKey);
}

void CurrentPosting::combine(const Values& serverValues, const std::string& version)
{
    const auto sent = serverValues.find(cPostKey);
    const bool hidden = sent != serverValues.end() && pendingSetKeys().count(cPostKey) != 0;
    // A value the record keeps already was handed out before, or is this copy's own.
    if (sent != serverValues.end() && (hidden || sent->second != get(cPostKey)))
        mReceived.push_back(sent->second);
    ServerDO::combine(serverValues, version);
    // The merge announces only a change of the kept values; the chat must hear of this one too.
    if (hidden)
        notifyChange();
}

std::vector<SmartPtr<Posting>> CurrentPosting::takeReceived()
{
    std::vector<SmartPtr<Posting>> postings;
    for (const std::string& text : mReceived) {
        SmartPtr<Posting> posting;
        if (readValue(text, &posting) && posting)
            postings.push_back(posting);
    }
    mReceived.clear();
    return postings;
}

} // namespace application::dm

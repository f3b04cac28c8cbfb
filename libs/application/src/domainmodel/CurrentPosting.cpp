#include "domainmodel/CurrentPosting.h"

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
    if (hidden)
        mOverlooked.push_back(sent->second);
    ServerDO::combine(serverValues, version);
    // The merge announces only a change of the kept values; the chat must hear of this one too.
    if (hidden)
        notifyChange();
}

std::vector<SmartPtr<Posting>> CurrentPosting::takeOverlooked()
{
    std::vector<SmartPtr<Posting>> postings;
    for (const std::string& text : mOverlooked) {
        SmartPtr<Posting> posting;
        if (readValue(text, &posting) && posting)
            postings.push_back(posting);
    }
    mOverlooked.clear();
    return postings;
}

} // namespace application::dm

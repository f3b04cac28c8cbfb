#include "domainmodel/inquiry/CasesNamedByRecord.h"

#include "domainmodel/ServerDO.h"

namespace application::dm {

void CasesNamedByRecord::follow(const ServerDO& record, std::set<Identity>* changed)
{
    if (mRecord == &record && mRevision == record.valuesRevision())
        return;
    std::set<std::string> keys;
    if (mRecord == &record && record.keysChangedSince(mRevision, &keys)) {
        for (const std::string& key : keys)
            readKey(record, key, changed);
    } else {
        readWhole(record, changed);
    }
    mRecord = &record;
    mRevision = record.valuesRevision();
}

void CasesNamedByRecord::readWhole(const ServerDO& record, std::set<Identity>* changed)
{
    for (const auto& entry : mKeysOfCase)
        changed->insert(entry.first);
    mCaseOfKey.clear();
    mKeysOfCase.clear();
    for (const auto& [key, value] : record.values())
        if (std::optional<Identity> inquiry = mRule(key, value)) {
            ++mKeysOfCase[*inquiry];
            changed->insert(*inquiry);
            mCaseOfKey.emplace_hint(mCaseOfKey.end(), key, std::move(*inquiry));
        }
}

void CasesNamedByRecord::readKey(const ServerDO& record, const std::string& key, std::set<Identity>* changed)
{
    unname(key, changed);
    const auto stored = record.values().find(key);
    if (stored == record.values().end())
        return;
    std::optional<Identity> inquiry = mRule(key, stored->second);
    if (!inquiry)
        return;
    if (++mKeysOfCase[*inquiry] == 1)
        changed->insert(*inquiry);
    mCaseOfKey.emplace(key, std::move(*inquiry));
}

void CasesNamedByRecord::unname(const std::string& key, std::set<Identity>* changed)
{
    const auto named = mCaseOfKey.find(key);
    if (named == mCaseOfKey.end())
        return;
    const auto count = mKeysOfCase.find(named->second);
    if (--count->second == 0) {
        changed->insert(count->first);
        mKeysOfCase.erase(count);
    }
    mCaseOfKey.erase(named);
}

} // namespace application::dm

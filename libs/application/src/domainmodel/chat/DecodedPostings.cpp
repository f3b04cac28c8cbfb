#include "domainmodel/chat/DecodedPostings.h"

namespace application::dm {

size_t DecodedPostings::update(const ServerDO::Values& values)
{
    size_t decoded = 0;
    // Both maps are in key order, so one pass pairs each value with its cached entry.
    auto cached = mEntries.begin();
    for (const auto& [key, text] : values) {
        while (cached != mEntries.end() && cached->first < key) {
            cached = mEntries.erase(cached);
            mRebuild = true;
        }
        decoded += bringUp(cached, key, text);
        ++cached;
    }
    if (cached != mEntries.end()) {
        mEntries.erase(cached, mEntries.end());
        mRebuild = true;
    }
    return decoded;
}

size_t DecodedPostings::update(const ServerDO::Values& values, const std::vector<std::string>& keys)
{
    size_t decoded = 0;
    for (const std::string& key : keys) {
        auto cached = mEntries.lower_bound(key);
        auto value = values.find(key);
        if (value != values.end()) {
            decoded += bringUp(cached, key, value->second);
        } else if (cached != mEntries.end() && cached->first == key) {
            mEntries.erase(cached);
            mRebuild = true;
        }
    }
    return decoded;
}

size_t DecodedPostings::bringUp(Entries::iterator& cached, const std::string& key, const std::string& text)
{
    if (cached == mEntries.end() || cached->first != key) {
        cached = mEntries.emplace_hint(cached, key, entryOf(key));
        mAdded.push_back(cached);
    } else if (cached->second.text == text) {
        return 0;
    } else {
        mRebuild = true;
    }
    return decode(text, cached->second);
}

void DecodedPostings::refresh(ChatRecord& record)
{
    // The entries of new keys are only worth adding while nothing else needs a rebuild (the
    // iterators of keys gone since are no longer valid).
    const bool rebuild = !allHandedOutKept() || mRebuild || !addedTo(record);
    mRebuild = false;
    mAdded.clear();
    if (!rebuild)
        return;
    record.clear();
    for (const auto& [key, entry] : mEntries)
        if (entry.posting)
            // Keys mostly come in entry order, so the end is the right place to look first.
            record.insert_or_assign(record.end(), *entry.entryKey, entry.handedOut);
}

bool DecodedPostings::allHandedOutKept()
{
    bool kept = true;
    for (auto& [key, entry] : mEntries)
        if (entry.posting && !keepHandedOut(entry))
            kept = false;
    return kept;
}

bool DecodedPostings::keepHandedOut(Entry& entry)
{
    if (entry.handedOut && sameFields(*entry.handedOut, *entry.posting))
        return true;
    const bool first = !entry.handedOut;
    entry.handedOut = new Posting(*entry.posting);
    return first;
}

bool DecodedPostings::addedTo(ChatRecord& record) const
{
    for (const Entries::iterator& added : mAdded) {
        const Entry& entry = added->second;
        // Which of two keys of one entry wins takes the whole key order: left to a rebuild.
        if (entry.posting && !record.emplace(*entry.entryKey, entry.handedOut).second)
            return false;
    }
    return true;
}

DecodedPostings::Entry DecodedPostings::entryOf(const std::string& key)
{
    Entry entry;
    const ServerDO::Keys parts = ServerDO::splitKey(key);
    if (parts.size() == 2)
        entry.entryKey = ChatRecord::key_type(DateTime::fromISO8601(parts[0]), parts[1]);
    return entry;
}

// A key part comes back trimmed of blanks at its ends, but the chat files its own postings under
// the whole sender name: where the posting's name reads as the key's part, the entry takes the
// whole name, so that one posting never shows twice.
void DecodedPostings::keepWholeSenderName(Entry& entry)
{
    if (!entry.posting)
        return;
    const std::string& whole = entry.posting->senderName;
    if (whole != entry.entryKey->second && ServerDO::partFromKey(ServerDO::createKey(whole), 0) == entry.entryKey->second)
        entry.entryKey->second = whole;
}

size_t DecodedPostings::decode(const std::string& text, Entry& entry)
{
    entry.text = text;
    entry.posting = SmartPtr<Posting>();
    entry.handedOut = SmartPtr<Posting>();
    if (!entry.entryKey)
        return 0;
    ServerDO::readValue(text, &entry.posting);
    keepWholeSenderName(entry);
    return 1;
}

} // namespace application::dm

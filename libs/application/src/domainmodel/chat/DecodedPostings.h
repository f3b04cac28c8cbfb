#pragma once
// The postings of a chat's server record as last decoded, one per key, so that a rebuild of
// the chat record decodes only the keys that are new or whose value text changed since the
// rebuild before; keys gone from the record leave it. Decoding is what a read of a long chat
// would otherwise spend its time on. Owner thread of the record only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/ChatRecord.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace application::dm {

class DecodedPostings {
public:
    // Brings the cache up to the record's values (every value under its key); answers how many
    // postings it decoded for that.
    size_t update(const ServerDO::Values& values);
    // The same when only the given keys may have changed since the last update: their values
    // are looked up and nothing else is compared.
    size_t update(const ServerDO::Values& values, const std::vector<std::string>& keys);
    // record becomes the chat record of the cached keys: a copy of every readable posting under
    // its (time, sender name), the later key winning when two read as one entry. Readers get
    // copies because chats keep and hand on the postings they read, and a change made to one
    // must never reach the decoded posting. A copy handed out before is handed out again while
    // it still equals its decoded posting. record is rebuilt only when a key went, a value
    // changed or a copy had to be replaced; new keys alone are added to it.
    void refresh(ChatRecord& record);

private:
    struct Entry {
        // None for a key that is not two parts.
        std::optional<ChatRecord::key_type> entryKey;
        std::string text;
        // Null when the key is bad or the value is no posting. Never leaves this class.
        SmartPtr<Posting> posting;
        // The copy of posting in the record last refreshed.
        SmartPtr<Posting> handedOut;
    };

    using Entries = std::map<std::string, Entry>;

    // The entry at cached, or a new one put there when cached is not key's, brought up to text;
    // answers the number of postings decoded. cached is left at the entry.
    size_t bringUp(Entries::iterator& cached, const std::string& key, const std::string& text);
    static Entry entryOf(const std::string& key);
    // Decodes text into entry when its key is usable; answers the number of postings decoded.
    static size_t decode(const std::string& text, Entry& entry);
    static void keepWholeSenderName(Entry& entry);

    // Gives entry a copy of its posting when it has none yet; false when the copy handed out
    // before no longer equals the posting and was replaced.
    static bool keepHandedOut(Entry& entry);
    // keepHandedOut for every readable entry: whether no copy was replaced.
    bool allHandedOutKept();
    // Adds the entries of the new keys to record; false when that cannot be done without a
    // rebuild.
    bool addedTo(ChatRecord& record) const;

    Entries mEntries;
    // Keys went or changed their value since the last refresh (and before the first).
    bool mRebuild = true;
    // The entries of keys new since the last refresh.
    std::vector<Entries::iterator> mAdded;
};

} // namespace application::dm

#include "presentation/chat/ChatOutputEntries.h"

#include "presentation/chat/ChatRecordWidget.h"

#include <QFrame>

#include <cstddef>

using application::dm::ChatRecord;

namespace {

// The nearest posting before the position; the output shows no empty one.
std::optional<ChatRecord::const_iterator> postingBefore(const ChatRecord& record, ChatRecord::const_iterator position)
{
    while (position != record.begin())
        if ((--position)->second)
            return position;
    return std::nullopt;
}

} // namespace

void ChatOutputEntries::added(ChatRecordWidget* widget, QFrame* separator,
                              const SmartPtr<application::dm::Posting>& first)
{
    mEntries.push_back(Entry{widget, separator, first, 1});
}

// Walks back over the entries, from the last, and over as many postings of the record as each
// shows: while the new posting stands before an entry, the entry's first posting is met where
// the walk stops; once it stands among them, the walk stops one posting short of it. The walk
// passes only the postings behind the new one.
std::optional<ChatOutputEntries::Rebuild> ChatOutputEntries::rebuildForOneMore(const ChatRecord& record) const
{
    std::optional<ChatRecord::const_iterator> position = record.end();
    for (size_t entry = mEntries.size(); entry-- > 0;) {
        for (size_t passed = 0; passed < mEntries[entry].postings; ++passed)
            if (!(position = postingBefore(record, *position)))
                return std::nullopt;
        if ((*position)->second == mEntries[entry].first)
            continue;
        position = postingBefore(record, *position);
        if (!position || (*position)->second != mEntries[entry].first)
            return std::nullopt;
        return Rebuild{entry, *position};
    }
    return std::nullopt;
}

void ChatOutputEntries::removeFrom(size_t entry)
{
    for (size_t removed = entry; removed < mEntries.size(); ++removed) {
        delete mEntries[removed].separator.data();
        delete mEntries[removed].widget.data();
    }
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(entry), mEntries.end());
}

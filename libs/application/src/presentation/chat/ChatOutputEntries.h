#pragma once
// The entries of a chat output in their order, each with its separator, the first of its
// postings and the number of postings it shows. From the end of a record that holds one posting
// more than the output, it finds the entry that posting falls into, so that only the entries
// from that one on are built again. Main thread only.

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "smart_ptr/SmartPtr.h"

#include <QPointer>

#include <cstddef>
#include <optional>
#include <vector>

class ChatRecordWidget;
class QFrame;

class ChatOutputEntries {
public:
    struct Entry {
        QPointer<ChatRecordWidget> widget;
        QPointer<QFrame> separator;
        SmartPtr<application::dm::Posting> first;
        size_t postings = 1;
    };
    // Where the output is built again: from this entry on, with the record's postings from the
    // entry's first one on.
    struct Rebuild {
        size_t entry = 0;
        application::dm::ChatRecord::const_iterator from;
    };

    void added(ChatRecordWidget* widget, QFrame* separator, const SmartPtr<application::dm::Posting>& first);
    void joinedLast() { ++mEntries.back().postings; }
    void clear() { mEntries.clear(); }
    bool empty() const { return mEntries.empty(); }
    const Entry& at(size_t entry) const { return mEntries.at(entry); }

    // For a record of the shown postings and one more that does not stand last. Empty when the
    // new one stands before every entry, or when the record is not the shown one grown by one
    // (its postings differ from the shown ones): it is then shown whole anew.
    std::optional<Rebuild> rebuildForOneMore(const application::dm::ChatRecord& record) const;
    // Deletes the entries from this one on, with their separators.
    void removeFrom(size_t entry);

private:
    std::vector<Entry> mEntries;
};

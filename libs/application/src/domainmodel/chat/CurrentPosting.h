#pragma once
// The server record that holds the latest posting of one chat under the key "post"; every
// participant's chat follows its changes and so learns of each new posting. Named
// "CurrentPosting~" and the chat's UUID; owner thread (the main thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/chat/Posting.h"

#include <vector>

namespace application::dm {

class CurrentPosting : public ServerDO {
public:
    static std::string type() { return "CurrentPosting"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Replaces the latest posting.
    void post(const SmartPtr<Posting>& posting);
    // Null when none was written, or when the stored value is no readable posting.
    SmartPtr<Posting> lastPost() const;
    // Every new posting the server sent since the last call, in the order it came. The chat
    // reads them all: postings follow each other faster than its turns, so the latest alone
    // would miss those replaced in between, and one that came while this copy's own posting
    // was still on its way never shows as the latest, because the pending value wins the merge.
    std::vector<SmartPtr<Posting>> takeReceived();

    void combine(const Values& serverValues, const std::string& version) override;

private:
    std::vector<std::string> mReceived;
};

} // namespace application::dm

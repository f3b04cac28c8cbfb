#pragma once
// The server record that holds the latest posting of one chat under the key "post"; every
// participant's chat follows its changes and so learns of each new posting. Named
// "CurrentPosting~" and the chat's UUID; owner thread (the main thread) only.

#include "domainmodel/Posting.h"
#include "domainmodel/ServerDO.h"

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
    // Postings of other participants that the server sent while this copy's own posting was
    // still on its way: the pending value wins the merge, so they never show as the latest.
    std::vector<SmartPtr<Posting>> takeOverlooked();

    void combine(const Values& serverValues, const std::string& version) override;

private:
    std::vector<std::string> mOverlooked;
};

} // namespace application::dm

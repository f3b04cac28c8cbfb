#pragma once
// The server record that holds the latest posting of one chat under the key "post"; every
// participant's chat follows its changes and so learns of each new posting. Named
// "CurrentPosting~" and the chat's UUID; owner thread (the main thread) only.

#include "domainmodel/Posting.h"
#include "domainmodel/ServerDO.h"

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
};

} // namespace application::dm

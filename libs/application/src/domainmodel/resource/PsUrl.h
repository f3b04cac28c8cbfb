#pragma once
// The published address of one process service of an OS session: its uid, the address as seen
// on the same computer and the one reached through the server from elsewhere. PsUrls holds a
// session's process services in the publisher's order. Plain values.

#include "domainmodel/Url.h"

#include <string>
#include <vector>

namespace application::dm {

class PsUrl {
public:
    PsUrl() = default;
    PsUrl(const std::string& psUid, const sl::Url& local, const sl::Url& remote)
        : mPsUid(psUid), mLocal(local), mRemote(remote)
    {
    }

    const std::string& psUid() const { return mPsUid; }
    const Url& local() const { return mLocal; }
    const Url& remote() const { return mRemote; }

private:
    std::string mPsUid;
    Url mLocal;
    Url mRemote;
};

class PsUrls : public std::vector<PsUrl> {
public:
    using std::vector<PsUrl>::vector;
};

} // namespace application::dm

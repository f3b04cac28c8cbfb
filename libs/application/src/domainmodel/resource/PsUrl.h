#pragma once
// The published address of one process that an OS session's process server keeps under
// control: its control endpoint as reached on the same computer (local) and through the
// server from elsewhere (remote; empty until the server-side forwarding stands), the process
// uid under which every part finds it, the company account that had it started and the pairs
// its starter attached, among them the pair "psToken": the token the endpoint must present
// to the process's listener. PsUrls holds a session's processes in the publisher's order. Plain
// values.
//
// Records: a complex value "PsUrl" of the version "1.0" holding the two URLs as texts (without
// credentials), the uid, the creator as an identity and the pairs as one array; "PsUrls" of
// the version "1.0" holds its elements as one array. Readers accept any version text and read
// the whole record or, when the message throws, leave the value unchanged.

#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/resource/TextPairs.h"
#include "domainmodel/values/Url.h"

#include <string>
#include <vector>

namespace application::dm {

class PsUrl final {
public:
    PsUrl() = default;
    PsUrl(const std::string& psUid, const sl::Url& local, const sl::Url& remote)
        : mLocal(local), mRemote(remote), mPsUid(psUid)
    {
    }
    // Also takes the domain model's URLs, which are sl::Urls.
    PsUrl(const sl::Url& local, const sl::Url& remote, const std::string& psUid, const CompanyAccountIdentity& creator,
          const TextPairs& userDefined)
        : mLocal(local), mRemote(remote), mPsUid(psUid), mCreator(creator), mUserDefined(userDefined)
    {
    }

    static constexpr const char* cTokenPair = "psToken";

    virtual std::string getType() const { return "PsUrl"; }
    virtual std::string getVersion() const { return "1.0"; }

    const Url& local() const { return mLocal; }
    const Url& remote() const { return mRemote; }
    const std::string& psUid() const { return mPsUid; }
    const CompanyAccountIdentity& creator() const { return mCreator; }
    const TextPairs& userDefined() const { return mUserDefined; }

    // The local or the remote URL with the token as its passphrase, ready to connect.
    sl::Url reachable(bool local) const;

    // The same process at the same addresses: both URLs and the uid; the creator and the pairs
    // take no part, so a list whose entries changed only in those counts as unchanged.
    bool equals(const PsUrl& other) const;
    // Both URLs are valid addresses (a server and a port above 0).
    bool isValidAddress() const;

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);

private:
    Url mLocal;
    Url mRemote;
    std::string mPsUid;
    CompanyAccountIdentity mCreator;
    TextPairs mUserDefined;
};

class PsUrls : public std::vector<PsUrl> {
public:
    using std::vector<PsUrl>::vector;

    virtual std::string getType() const { return "PsUrls"; }
    virtual std::string getVersion() const { return "1.0"; }

    void serialize(sl::Message& message) const;
    // The elements of the record replace the held ones.
    void deserialize(sl::Message& message);
};

} // namespace application::dm

#include "domainmodel/resource/PsUrl.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {

// An empty URL writes "/", which the parser would take for a file path.
Url urlOf(const std::string& text)
{
    return text == sl::Url().toString() ? Url() : Url(sl::Url(text));
}

} // namespace

sl::Url PsUrl::reachable(bool local) const
{
    sl::Url url = local ? mLocal : mRemote;
    for (const auto& [name, value] : mUserDefined)
        if (name == cTokenPair)
            url.setPassphrase(value);
    return url;
}

bool PsUrl::equals(const PsUrl& other) const
{
    return mLocal.equals(other.mLocal) && mRemote.equals(other.mRemote) && mPsUid == other.mPsUid;
}

bool PsUrl::isValidAddress() const
{
    return mLocal.isValidAddress() && mRemote.isValidAddress();
}

void PsUrl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "PsUrl");
    message.WriteString("1.0");
    message.WriteString(mLocal.toString());
    message.WriteString(mRemote.toString());
    message.WriteString(mPsUid);
    mCreator.serialize(message);
    sl::RpcProperty<TextPairs>::serialize(message, const_cast<TextPairs*>(&mUserDefined));
}

void PsUrl::deserialize(sl::Message& message)
{
    std::string version, local, remote;
    PsUrl read;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        message.ReadString(local);
        message.ReadString(remote);
        message.ReadString(read.mPsUid);
        read.mCreator.deserialize(message);
        sl::RpcProperty<TextPairs>::deserialize(&read.mUserDefined, message);
    }
    // A text that does not parse keeps its error in the URL, which is then no valid address.
    read.mLocal = urlOf(local);
    read.mRemote = urlOf(remote);
    *this = read;
}

void PsUrls::serialize(sl::Message& message) const
{
    using List = std::vector<PsUrl>;
    sl::Message::WriteComplexType complex(message, "PsUrls");
    message.WriteString("1.0");
    sl::RpcProperty<List>::serialize(message, const_cast<List*>(static_cast<const List*>(this)));
}

void PsUrls::deserialize(sl::Message& message)
{
    std::string version;
    std::vector<PsUrl> read;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        sl::RpcProperty<std::vector<PsUrl>>::deserialize(&read, message);
    }
    assign(read.begin(), read.end());
}

} // namespace application::dm

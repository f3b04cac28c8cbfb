#include "domainmodel/chat/Posting.h"

#include "Reflection.h"
#include "domainmodel/session/LogEvent.h"
#include "presentation/Message.h"
#include "tools/TextConversion.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace application::dm {

namespace {

using StringArray = sl::RpcProperty<std::vector<std::string>>;

struct Marker {
    int position;
    int length;
    int number;
};

// The place markers in text order, found as Qt's QString::arg finds them.
std::vector<Marker> findMarkers(const QString& text)
{
    std::vector<Marker> found;
    const int size = text.size();
    for (int at = 0; at < size; ++at) {
        if (text[at] != QLatin1Char('%'))
            continue;
        int next = at + 1;
        if (next < size && text[next] == QLatin1Char('L'))
            ++next;
        if (next >= size || text[next].digitValue() < 0)
            continue;
        int number = text[next++].digitValue();
        if (next < size && text[next].digitValue() >= 0)
            number = number * 10 + text[next++].digitValue();
        found.push_back({at, next - at, number});
        at = next - 1;
    }
    return found;
}

// The distinct marker numbers in ascending order: the n-th one takes the n-th token.
std::vector<int> markerRanks(const std::vector<Marker>& markers)
{
    std::vector<int> numbers;
    for (const Marker& marker : markers)
        numbers.push_back(marker.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

#define POST_ENTRY(name)                                                                                               \
    {                                                                                                                  \
        static_cast<int32_t>(name), #name                                                                              \
    }

const hx::EnumNames& enumNames(PostType)
{
    static const hx::EnumNames names("PostType",
                                     {POST_ENTRY(UNKNOWN), POST_ENTRY(CHAT), POST_ENTRY(LOG), POST_ENTRY(COMMENT)});
    return names;
}

#undef POST_ENTRY

std::string mergeTextWithTokens(const QString& text, const std::vector<std::string>& tokens)
{
    const std::vector<Marker> markers = findMarkers(text);
    const std::vector<int> ranks = markerRanks(markers);
    QString merged;
    int copied = 0;
    for (const Marker& marker : markers) {
        const size_t rank = std::lower_bound(ranks.begin(), ranks.end(), marker.number) - ranks.begin();
        if (rank >= tokens.size())
            continue;
        const std::string& token = tokens[rank];
        merged += text.midRef(copied, marker.position - copied);
        merged += QString::fromUtf8(token.data(), static_cast<int>(token.size()));
        copied = marker.position + marker.length;
    }
    merged += text.midRef(copied);
    return utf8(merged);
}

std::string logLineText(const std::vector<std::string>& tokens)
{
    if (tokens.empty())
        return {};
    return mergeTextWithTokens(getLogTextByID(hx::fromString<int>(tokens.back())), tokens);
}

std::string Posting::postingText() const
{
    switch (postType) {
    case CHAT:
    case COMMENT:
        return text;
    case LOG:
        return logLineText(tokens);
    default:
        return {};
    }
}

void Posting::serialize(sl::Message& message) const
{
    message.WriteString(getVersion());
    message.WriteString(hx::toString(postType));
    message.WriteString(senderName);
    message.WriteString(text);
    message.WriteString(time.toISO8601_w_MS());
    StringArray::serialize(message, const_cast<std::vector<std::string>*>(&tokens));
    message.WriteString(senderIdentity);
}

void Posting::deserialize(sl::Message& message)
{
    std::string version, type, sender, body, when, identity;
    std::vector<std::string> readTokens;
    message.ReadString(version);
    message.ReadString(type);
    message.ReadString(sender);
    message.ReadString(body);
    message.ReadString(when);
    StringArray::deserialize(&readTokens, message);
    message.ReadString(identity);

    postType = hx::fromString<PostType>(type);
    senderName = std::move(sender);
    text = std::move(body);
    time = DateTime::fromISO8601(when);
    tokens = std::move(readTokens);
    senderIdentity = UserIdentity(identity);
}

bool operator==(const Posting& a, const Posting& b)
{
    return a.time == b.time && a.senderName == b.senderName && a.postingText() == b.postingText();
}

bool sameFields(const Posting& a, const Posting& b)
{
    return a.postType == b.postType && a.time == b.time && a.senderName == b.senderName && a.text == b.text &&
           a.tokens == b.tokens &&
           static_cast<const std::string&>(a.senderIdentity) == static_cast<const std::string&>(b.senderIdentity);
}

} // namespace application::dm

#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/chat/ChatPostingsFollower.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/JsonMessage.h"
#include "tools/TextConversion.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace application::dm {

namespace {

// The message's own date-time item carries whole seconds only.
void writeSeconds(sl::Message& message, const DateTime& time)
{
    message.WriteDateTime(static_cast<const hx::time::DateTime&>(time));
}

DateTime readSeconds(sl::Message& message)
{
    hx::time::DateTime time;
    message.ReadDateTime(time);
    return DateTime(time);
}

} // namespace

InquiryAbstractValue::InquiryAbstractValue() = default;

InquiryAbstractValue::~InquiryAbstractValue()
{
    disconnect_all();
}

void InquiryAbstractValue::followChat(const SmartPtr<Chat>& chat)
{
    mChatFollower.reset();
    if (chat)
        mChatFollower = std::make_unique<ChatPostingsFollower>(
            chat, [this](const ChatRecord& arrived) { takePostings(arrived); });
}

void InquiryAbstractValue::stopFollowingChat()
{
    mChatFollower.reset();
}

void InquiryAbstractValue::takePostings(const ChatRecord& arrived)
{
    const std::size_t before = chatRecord.size();
    chatRecord.insert(arrived.begin(), arrived.end());
    if (chatRecord.size() != before)
        notifyChange();
}

SmartPtr<InquiryAbstractValue> InquiryAbstractValue::createFromJson(const std::string& text)
{
    SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue);
    try {
        SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage);
        reader->reset(text);
        summary->deserialize(*reader);
    } catch (const std::exception&) {
        // A damaged or foreign text: a summary read half way would mix two records.
        summary = SmartPtr<InquiryAbstractValue>(new InquiryAbstractValue);
        summary->unreadable = true;
    }
    return summary;
}

std::string InquiryAbstractValue::asJsonString() const
{
    SmartPtr<sl::JsonMessage> writer(new sl::JsonMessage);
    serialize(*writer);
    return writer->asCompactString();
}

void InquiryAbstractValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, type().c_str());
    message.WriteString(getVersion());
    for (const std::string* text : {&clientDisplayName, &supporterDisplayName, &supporterEmail, &supporterPhone,
                                    &companyEmail, &companyName, &guestModulColor, &guestModulTextColor})
        message.WriteString(*text);
    endSplashScreen.serialize(message);
    chatRecord.serialize(message);
    historyRecord.serialize(message);
    message.WriteUnsignedInt(elapsedSeconds);
    message.WriteBool(supporterPropertiesSet);
    message.WriteBool(companyPropertiesSet);
    message.WriteString(hx::toString(reasonOfCreation));
    writeSeconds(message, creationTime);
    writeSeconds(message, lastSessionEndTime);
    message.WriteString(supporterAvatarId);
    message.WriteString(companyId);
}

void InquiryAbstractValue::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    std::string versionText;
    message.ReadString(versionText);
    const melko::VersionInfo version = melko::VersionInfo::createMinVersion(versionText);
    for (std::string* text : {&clientDisplayName, &supporterDisplayName, &supporterEmail, &supporterPhone,
                              &companyEmail, &companyName, &guestModulColor, &guestModulTextColor})
        message.ReadString(*text);
    endSplashScreen.deserialize(message);
    chatRecord.deserialize(message);
    historyRecord.deserialize(message);
    message.ReadUnsignedInt(elapsedSeconds);
    message.ReadBool(supporterPropertiesSet);
    message.ReadBool(companyPropertiesSet);
    if (versionReaches(version, "1.1")) {
        std::string reason;
        message.ReadString(reason);
        reasonOfCreation = hx::fromString(reason, Unknown_Reason, Unknown_Reason);
    }
    if (versionReaches(version, "1.2"))
        creationTime = readSeconds(message);
    if (versionReaches(version, "1.3"))
        lastSessionEndTime = readSeconds(message);
    if (versionReaches(version, "1.4"))
        message.ReadString(supporterAvatarId);
    if (versionReaches(version, "1.5"))
        message.ReadString(companyId);
}

void InquiryAbstractValue::onCreationDone(hx::ErrorID, const Done& done, const SmartPtr<InquiryAbstractValue>& summary)
{
    done(summary);
}

void InquiryAbstractValue::setElapsedSeconds(const SmartPtr<Taxameter>& meter)
{
    if (!meter)
        return;
    // A meter whose peer wrote a negative or huge count must not wrap the unsigned field.
    const int64_t seconds = meter->elapsedSeconds();
    elapsedSeconds = static_cast<uint32_t>(
        std::clamp<int64_t>(seconds, 0, static_cast<int64_t>(std::numeric_limits<uint32_t>::max())));
}

void InquiryAbstractValue::setCompanyProperties(const SmartPtr<CompanyAccount>& account)
{
    if (!account)
        return;
    companyEmail = account->email();
    companyName = account->name();
    guestModulColor = account->guestModulColor();
    guestModulTextColor = account->guestModulTextColor();
    companyId = account->companyAccountNameIdentity().name();
    companyPropertiesSet = true;
}

} // namespace application::dm

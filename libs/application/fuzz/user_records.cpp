// User and supporter records, file-check answers and remote-call arguments as peers send them: the input's
// first line is the record's version, the rest the JSON text. Reading must never crash; a
// record that reads is written back and read again to the same text; the text taken as the
// arguments of each kind of user function either reaches the function or is refused with a
// failure answer, never neither.
#include "domainmodel/user/FileExistence.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "os_abstraction/SystemAccount.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

void readFileChecks(const std::string& text)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    try {
        message->reset(text);
        sl::Message::ReadArray list(*message);
        for (uint32_t i = 0; i < list.elementCount; ++i)
            application::dm::FileExistence().deserialize(*message);
    } catch (const std::exception&) {
    }
}

void readAccount(const std::string& text)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    try {
        message->reset(text);
        service::SystemAccount().deserialize(*message);
    } catch (const std::exception&) {
    }
}

// The arguments decoded for a function of these parameters: exactly one outcome.
template <class... P> void decodeArguments(const std::string& text)
{
    using Success = application::dm::User::Success;
    using Failure = application::dm::User::Failure;
    int outcomes = 0;
    boost::function<void(const P&..., const Success&, const Failure&)> target =
        [&](const P&..., const Success&, const Failure&) { ++outcomes; };
    SmartPtr<sl::ArgDecoder> decoder(new sl::DecodeArgsAndInvokeOnRpc<decltype(target)>(target));
    sl::ArgDecoder::decodeAndInvokeOnRpc(text, Success(), [&](hx::ErrorID) { ++outcomes; }, decoder);
    if (outcomes != 1)
        std::abort();
}

// The record read as a user of this kind: what reads writes back to a record that reads to
// the same text.
template <class Kind> void readRecord(const std::string& record, const std::string& version)
{
    SmartPtr<Kind> copy(new Kind);
    copy->fromJsonString(record, version);
    const std::string written = copy->asJsonString();
    SmartPtr<Kind> again(new Kind);
    again->fromJsonString(written, "1.8");
    if (again->asJsonString() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string version = newline == std::string::npos ? std::string("1.8") : input.substr(0, newline);
    const std::string record = newline == std::string::npos ? input : input.substr(newline + 1);

    readRecord<application::dm::LoggedOnUser>(record, version);
    readRecord<application::dm::Supporter>(record, version);

    readFileChecks(record);
    readAccount(record);

    using namespace application::dm;
    decodeArguments<InquiryIdentity>(record);
    decodeArguments<InquiryIdentity, UserIdentity>(record);
    decodeArguments<UserIdentity>(record);
    decodeArguments<UserIdentity, SessionIdentity, User::Paths, std::string, bool>(record);
    decodeArguments<User::Paths, std::string>(record);
    decodeArguments<service::SystemAccount>(record);
    decodeArguments<std::string, std::string, std::string>(record);
    decodeArguments<UserIdentity, std::string, std::string, LogID>(record);
    decodeArguments<service::SystemAccount, CompanyAccountNameIdentity>(record);
    return 0;
}

// User records and file-check answers as peers send them: the input's first line is the
// record's version, the rest the JSON record. Reading must never crash; a record that reads
// is written back and read again to the same text, and a list of file checks reads or fails
// cleanly.
#include "domainmodel/user/FileExistence.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "os_abstraction/SystemAccount.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string version = newline == std::string::npos ? std::string("1.8") : input.substr(0, newline);
    const std::string record = newline == std::string::npos ? input : input.substr(newline + 1);

    SmartPtr<application::dm::LoggedOnUser> copy(new application::dm::LoggedOnUser);
    copy->fromJsonString(record, version);
    const std::string written = copy->asJsonString();
    SmartPtr<application::dm::LoggedOnUser> again(new application::dm::LoggedOnUser);
    again->fromJsonString(written, "1.8");
    if (again->asJsonString() != written)
        std::abort();

    readFileChecks(record);
    readAccount(record);
    return 0;
}

// Process URLs and start and attach options as peers send them: in a session resource's
// published record and as the arguments of "runAs" and "runAsAttached". The input is read as
// a JSON and as an XML message into each record, as a finish-mode name and as both argument
// lists. A read either fails with the message layer's exception and leaves the value as it
// was, or gives a value whose record reads back; start options never come out holding an
// account; a decoded call reaches its target or is refused, exactly one of them.
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/resource/AttachOptions.h"
#include "domainmodel/resource/ExecutableOptionsEx.h"
#include "domainmodel/resource/PsUrl.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"
#include "startup/ProductEnums.h"
#include "OneOutcomeCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

using namespace application::dm;

template <class T> std::string jsonOf(const T& value)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    value.serialize(*message);
    return message->asCompactString();
}

// False when the message layer threw.
template <class T> bool read(T& value, const std::string& text, bool json)
{
    SmartPtr<sl::Message> message(json ? static_cast<sl::Message*>(new sl::JsonMessage) : new sl::XmlMessage);
    try {
        message->reset(text);
        value.deserialize(*message);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <class T> bool accountless(const T& value)
{
    if constexpr (std::is_base_of_v<ExecutableOptions, T>)
        return value.account.user.empty() && value.account.domain.empty() && value.account.password.empty();
    return true;
}

// What must survive writing a read value and reading it again: every field of the options,
// everything of a process URL but the addresses, whose texts are the URL parser's own matter.
template <class T> std::string kept(const T& value)
{
    return jsonOf(value);
}
std::string kept(const PsUrl& url)
{
    std::string text = url.psUid() + "\n" + url.creator();
    for (const auto& [name, value] : url.userDefined())
        text += "\n" + name + "\n" + value;
    return text;
}
std::string kept(const PsUrls& urls)
{
    std::string text = std::to_string(urls.size());
    for (const PsUrl& url : urls)
        text += "\n" + kept(url);
    return text;
}

template <class T> void check(const std::string& text, const T& held)
{
    for (bool json : {true, false}) {
        T value = held;
        if (!read(value, text, json)) {
            if (jsonOf(value) != jsonOf(held))
                std::abort();
            continue;
        }
        if (!accountless(value))
            std::abort();
        // Values read from JSON come back byte for byte; one read from XML may hold bytes that
        // are no JSON text.
        T again = held;
        if (json && (!read(again, jsonOf(value), true) || kept(again) != kept(value)))
            std::abort();
    }
}

// A value of each record that differs from the default in every field.
ExecutableOptions heldOptions()
{
    ExecutableOptions options("/bin/held", "--held", hx::threading::SessionId4);
    options.workingDir = "/held";
    options.elevationType = 9;
    options.applicationFlags = 9;
    options.account = {"held", "held", "held"};
    return options;
}

void checkRecords(const std::string& text)
{
    const PsUrl url(sl::Url("http://127.0.0.1:1/"), sl::Url("http://relay:2/"), "held", CompanyAccountIdentity("held"),
                    {{"held", "held"}});
    check(text, url);
    check(text, PsUrls{url, url});
    check(text, heldOptions());
    ExecutableOptionsEx typed;
    static_cast<ExecutableOptions&>(typed) = heldOptions();
    check(text, typed);
    check(text, AttachOptions(::service::IfParentAndCmdFinishes, CompanyAccountIdentity("held"), {{"held", "held"}}));
}

// A name that reads gives back its first word.
void checkFinishName(const std::string& text)
{
    const std::optional<::service::PsFinishMode> mode = hx::readValue<::service::PsFinishMode>(text);
    std::istringstream words(text);
    std::string first;
    words >> first;
    if (mode && hx::toString(*mode) != first)
        std::abort();
}

template <class... P> void decodeCall(const std::string& text)
{
    decodeCallWithOneOutcome<WindowsSessionResource::ResultCallback, WindowsSessionResource::FailureCallback, P...>(
        text, [](const P&... values) {
            if (!(accountless(values) && ...))
                std::abort();
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkRecords(text);
    checkFinishName(text);
    decodeCall<ExecutableOptions, unsigned int>(text);
    decodeCall<ExecutableOptionsEx, AttachOptions>(text);
    return 0;
}

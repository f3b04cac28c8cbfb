/*
 * Turns the bodies of the handshake answers into error codes, a waiting time and name-value pairs.
 * The three functions that take a body go through parseArray first, so size, syntax and encoding
 * are settled before an element is looked at. In interpretServerInfo the first element decides:
 * the wait verdict becomes sl_ServerOverload, and "ok" leads through readVersionRange to
 * checkForCorrectVersion. No state is kept between calls, so retrySeconds parses the same body
 * anew.
 */
#include "network/ServerHandshakeAnswers.h"

#include "presentation/Utf8DocumentBuilder.h"

#include <utility>
#include <vector>

namespace service::handshake {

namespace {

constexpr const char* kOk = "ok";
constexpr const char* kTryAgain = "try again within seconds";

// The body parsed as one JSON array (iteratively, so deep nesting cannot exhaust the stack);
// false when it is empty, too large, not JSON, not an array or holds a string or key anywhere
// that is not UTF-8.
bool parseArray(rapidjson::Document& document, const std::string& body)
{
    if (body.empty() || body.size() > cMaxBodyBytes)
        return false;
    rapidjson::MemoryStream bytes(body.data(), body.size());
    // The stream is given the length, so the body needs no closing zero byte.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
    rapidjson::Reader reader;
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        sl::Utf8DocumentBuilder builder(target);
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(input, builder).IsError();
        return parsed;
    };
    // Populate takes over the parsed value only when the generator returns true. The flag is kept
    // besides, as Populate does not hand that result back.
    document.Populate(generate);
    return parsed && document.IsArray();
}

// The value must be a string. The explicit length keeps zero bytes inside the text.
std::string text(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

hx::ErrorID readVersionRange(const rapidjson::Value& range, const melko::VersionInfo& module)
{
    if (!range.IsArray())
        return hx::hx_CouldNotReadFile;
    // An empty range sets no limits, so any module version passes.
    if (range.Empty())
        return hx::NoError;
    if (range.Size() < 2 || !range[0].IsString() || !range[1].IsString())
        return hx::hx_CouldNotReadFile;
    // The maximum is read like the minimum: "15.0" stands for 15.0.0.0.
    return handshake::checkForCorrectVersion(module, melko::VersionInfo::createMinVersion(text(range[0])),
                                             melko::VersionInfo::createMinVersion(text(range[1])));
}

} // namespace

hx::ErrorID interpretServerInfo(const std::string& body, const melko::VersionInfo& moduleVersion)
{
    rapidjson::Document answer;
    if (!parseArray(answer, body) || answer.Empty() || !answer[0].IsString())
        return hx::hx_CouldNotReadFile;
    const std::string verdict = text(answer[0]);
    if (verdict == kTryAgain)
        return hx::sl_ServerOverload;
    if (verdict == kOk && answer.Size() >= 2)
        return readVersionRange(answer[1], moduleVersion);
    return hx::hx_CouldNotReadFile;
}

unsigned int retrySeconds(const std::string& body)
{
    rapidjson::Document answer;
    // IsUint refuses negative numbers, fractions and values beyond 32 bits. The verdict in front
    // is not looked at, so the number means a wait only after interpretServerInfo answered
    // sl_ServerOverload.
    if (!parseArray(answer, body) || answer.Size() < 2 || !answer[1].IsUint())
        return 0;
    return answer[1].GetUint();
}

hx::ErrorID checkForCorrectVersion(const melko::VersionInfo& module, const melko::VersionInfo& minimum,
                                   const melko::VersionInfo& maximum)
{
    const bool aboveMinimum = !module.less(minimum) || minimum.isAny() || module.isAny();
    if (!aboveMinimum)
        return hx::sl_ProtocollVersionToOld;
    const bool belowMaximum = !maximum.less(module) || module.isAny() || maximum.isAny();
    if (!belowMaximum)
        return hx::sl_ProtocollVersionToNew;
    return hx::NoError;
}

hx::ErrorID interpretServerProperties(const std::string& body, std::map<std::string, std::string>& properties)
{
    rapidjson::Document answer;
    if (!parseArray(answer, body))
        return hx::hx_CouldNotReadFile;
    // Checked in full before the first insertion, so a number in last place still leaves the map
    // untouched.
    for (const auto& element : answer.GetArray())
        if (!element.IsString())
            return hx::hx_CouldNotReadFile;
    // Pairs only: a last name without a value is dropped.
    for (rapidjson::SizeType at = 0; at + 1 < answer.Size(); at += 2)
        properties.emplace(text(answer[at]), text(answer[at + 1]));
    return hx::NoError;
}

} // namespace service::handshake

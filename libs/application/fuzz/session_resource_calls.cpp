// The arguments that peers send to the ten remote functions of an OS-session resource, read
// through the decoder its receivers use and handed to the resource's commands over no
// services, so that nothing starts and nothing restarts. Whatever the text, each call ends in
// exactly one outcome (the command runs or the decoder refuses it, an attach record with a
// finish word that names no mode among the refusals), and a path command answers one text
// that reads back as the path with only the tools folder expanded.
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/computer/impl/SessionCommands.h"
#include "presentation/JsonMessage.h"
#include "startup/ProductInfo.h"
#include "OneOutcomeCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

using namespace application::dm;
using Success = WindowsSessionResource::ResultCallback;
using Failure = WindowsSessionResource::FailureCallback;

SessionCommands& commands()
{
    // No services and never the console session: every command that would act fails.
    static SessionCommands made(nullptr, [] { return false; }, [](const std::string& path) { return "/sftp" + path; });
    return made;
}

// The one text of a path answer; aborts on anything else.
std::string answeredText(const boost::function<void(const Success&)>& command)
{
    std::string text;
    int answers = 0;
    command([&](const std::string& answer) {
        ++answers;
        text = answer;
    });
    if (answers != 1)
        std::abort();
    sl::JsonMessage message;
    std::string value;
    try {
        message.reset(text);
        message.ReadString(value);
    } catch (const std::exception&) {
        std::abort();
    }
    return value;
}

void checkPath(const std::string& path)
{
    const std::string expanded = melko::ProductInfo::expandMelkoPath(path);
    if (answeredText([&](const Success& success) { commands().resolvePath(path, success); }) != expanded)
        std::abort();
    if (answeredText([&](const Success& success) { commands().resolvePathToFTP_Conform(path, success); }) !=
        "/sftp" + expanded)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Success ignored;
    const Failure refused;
    decodeCallWithOneOutcome<Success, Failure, ExecutableOptions, unsigned int>(
        text, [&](const ExecutableOptions& options, unsigned int wait) { commands().runAs(options, wait, ignored, refused); });
    decodeCallWithOneOutcome<Success, Failure, ExecutableOptionsEx, AttachOptions>(
        text, [&](const ExecutableOptionsEx& options, const AttachOptions& attach) {
            commands().runAsAttached(options, attach, ignored, refused);
        });
    decodeCallWithOneOutcome<Success, Failure, std::string, unsigned int>(
        text, [&](const std::string& message, unsigned int delay) { commands().reboot(message, delay, ignored, refused); });
    decodeCallWithOneOutcome<Success, Failure>(text, [&] {
        commands().gatherSystemInformation(ignored, refused);
        commands().logoff(ignored, refused);
        commands().ctrlAltDel(ignored, refused);
        commands().enableTLX(refused);
    });
    decodeCallWithOneOutcome<Success, Failure, std::string>(text, &checkPath);
    return 0;
}

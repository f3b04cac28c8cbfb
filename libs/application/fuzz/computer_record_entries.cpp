// Computer records as the server sends them: the input gives, line by line, a user entry's
// key, its value and a "RemoteAccessPolicy" text; beside it lies one valid entry of a
// Rareri-Doza process. Every query answers, the valid entry is always listed, undecodable
// entries are skipped, and the policy is Allowed only for a text that begins with the number 0.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/TemporaryUserDescription.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string line(const std::string& text, size_t* at)
{
    const size_t end = std::min(text.find('\n', *at), text.size());
    std::string part = text.substr(*at, end - *at);
    *at = end < text.size() ? end + 1 : end;
    return part;
}

bool beginsWithZero(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    while (at < text.size() && text[at] == '0')
        ++at;
    return at > 0 && text[at - 1] == '0' && (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using application::dm::Computer;
    using application::dm::ServerDO;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    const std::string key = line(input, &at);
    const std::string value = line(input, &at);
    const std::string policy = input.substr(at);

    application::dm::TemporaryUserDescription valid;
    valid.userIdentity = "LoggedOnUser~valid";
    valid.userType = "LoggedOnUser";
    valid.role = melko::remoteHost;
    const std::string validKey = ServerDO::createKey("TemporaryUserDescription", "~");

    SmartPtr<Computer> computer(new Computer);
    computer->combine(ServerDO::Values{{validKey, ServerDO::valueText(valid)},
                                       {key, value},
                                       {application::dm::cRemoteAccessPolicyKey, policy}},
                      "");
    const Computer::UserDescriptions all = computer->allUserDescriptions();
    if (!all.count(validKey) || all.size() > 2)
        std::abort();
    for (const auto& [entryKey, description] : all)
        if (!description || ServerDO::partFromKey(entryKey, 0) != "TemporaryUserDescription")
            std::abort();
    computer->consoleUserIdentity();
    computer->findIndentityByLogon("anna");
    computer->loggedOnUserOfWindowsSession(hx::threading::LOGON_SESSION_ID(0));
    computer->userWithSystemRightsOfWindowsSession(hx::threading::LOGON_SESSION_ID(0));
    computer->userWithSystemRightsOfComputer();
    if (computer->allUsersIdentities().empty() || !computer->isRemoteHostOnline())
        std::abort();
    const bool allowed = computer->getRemoteAccessPolicy() == Computer::RemoteAccessAllowed;
    if (key != application::dm::cRemoteAccessPolicyKey && allowed != beginsWithZero(policy))
        std::abort();
    computer->isCorrectComputerAccessPassword(value);
    computer->updateBehaviour();
    computer->isHotKeyDeactivated();
    return 0;
}

#include "remote_process/PsExecArguments.h"

#include "StartModes.h"
#include "remote_process/PsInfo.h"
#include "tools/Escaping.h"

#include <sstream>

namespace service::PsExecArguments {

namespace {

bool isLowerAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

std::string finishName(PsFinishMode finish)
{
    std::ostringstream name;
    name << finish;
    return name.str();
}

} // namespace

bool isUid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isLowerAlnum(text[i]))
            return false;
    }
    return text[14] == '4';
}

bool isCompanyId(const std::string& text)
{
    // A leading dash would read as an option of the agent.
    if (!text.empty() && text.front() == '-')
        return false;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_')
            return false;
    }
    return true;
}

hx::ErrorID build(PsFinishMode finish, const std::string& workingDir, const std::string& uid,
                  const std::string& companyId, const Pairs& custom, const std::string& command,
                  const std::vector<std::string>& arguments, std::vector<std::string>& out)
{
    const bool dashedFolder = !workingDir.empty() && workingDir.front() == '-';
    if (!isUid(uid) || !isCompanyId(companyId) || command.empty() || dashedFolder)
        return hx::hx_WrongParameter;
    std::ostringstream mode;
    mode << quvenal::AsPsExec;
    out = {std::string("--") + quvenal::START_MODE, mode.str(), std::string("--") + cFinish, finishName(finish)};
    if (!workingDir.empty())
        out.insert(out.end(), {std::string("-") + cWorkingDir, workingDir});
    out.insert(out.end(), {std::string("--") + cUid, uid});
    if (!companyId.empty())
        out.insert(out.end(), {std::string("--") + cCompanyId, companyId});
    if (!custom.empty())
        out.insert(out.end(), {std::string("--") + cCustom, customText(custom)});
    out.push_back(cEndOfOptions);
    out.push_back(command);
    out.insert(out.end(), arguments.begin(), arguments.end());
    return hx::NoError;
}

std::string customText(const Pairs& custom)
{
    std::string escaped;
    std::makeStringXMLConform(escaped, PsInfo::customAsXml(custom));
    return escaped;
}

bool customFromText(const std::string& text, Pairs& custom)
{
    std::string xml;
    std::makeStringFromXMLConformToNormal(xml, text);
    return PsInfo::customFromXml(xml, custom);
}

} // namespace service::PsExecArguments

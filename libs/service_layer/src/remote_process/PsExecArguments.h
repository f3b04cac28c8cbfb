#pragma once
// The argument vector that starts the process-execution agent (the product's executable in
// the start mode "AsPsExec") for one tool command. The agent's own options come first, each
// option word and each value its own argument; a lone "--" ends them, and everything after it
// is the command: the program, then its arguments, handed on untouched. So no value of the
// requester (uid, company, custom pairs, program, arguments) can become an option of the
// agent. The uid must have the version-4 pattern and the company id may hold only letters,
// digits, "-" and "_"; the custom pairs travel as one argument of escaped XML. Pure
// functions; any thread.

#include "ErrorID.h"
#include "remote_process/PsFinishMode.h"

#include <string>
#include <utility>
#include <vector>

namespace service::PsExecArguments {

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr const char* cFinish = "finish";
constexpr const char* cWorkingDir = "w";
constexpr const char* cUid = "uid";
constexpr const char* cCompanyId = "companyId";
constexpr const char* cCustom = "custom";
constexpr const char* cEndOfOptions = "--";
// The pattern the requester fills in for every run's uid.
constexpr const char* cUidPattern = "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~";

// 36 lower-case letters and digits with dashes as the 9th, 14th, 19th and 24th character and
// "4" as the 15th.
bool isUid(const std::string& text);
// Empty, or only ASCII letters, digits, "-" and "_", not starting with "-".
bool isCompanyId(const std::string& text);

// The vector "--StartMode" "AsPsExec" "--finish" name ["-w" w] "--uid" uid
// ["--companyId" id] ["--custom" xml] "--" command arguments...; empty parts are left out.
// hx_WrongParameter, and nothing built, for a uid or company id outside its pattern, a
// working folder starting with "-" or an empty command.
hx::ErrorID build(PsFinishMode finish, const std::string& workingDir, const std::string& uid,
                  const std::string& companyId, const Pairs& custom, const std::string& command,
                  const std::vector<std::string>& arguments, std::vector<std::string>& out);

// The custom pairs as the option's text (XML with its special characters escaped), and back:
// false, and the pairs unchanged, for a text that does not read as such a list.
std::string customText(const Pairs& custom);
bool customFromText(const std::string& text, Pairs& custom);

} // namespace service::PsExecArguments

#pragma once
// How a step of the scripted supporter tells what happened: one text line per event, the
// first word naming the event ("file-sent", "clipboard-failed", ...), its values after it.

#include <functional>
#include <string>

namespace scripted_supporter {

using StepReport = std::function<void(const std::string& line)>;

} // namespace scripted_supporter

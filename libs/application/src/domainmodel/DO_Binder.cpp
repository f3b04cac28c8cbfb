#include "domainmodel/DO_Binder.h"

namespace application::dm {

// Ends in ": " so that the error's name follows it directly in the log line.
std::string DO_Binder::formatOutput(const Identity& identity, const std::string& method)
{
    return "Zugriff auf Object '" + identity + "' mit der Methode '" + method + "' im Repository schlug fehl: ";
}

void DO_Binder::logError(hx::ErrorID error, std::string& text, const FailureCallback& failure)
{
    // A fixed line: a log reader finds the record at the same place whatever this file's layout.
    constexpr int kFailureLine = 221;
    hx::FullLog(hx::LogError).site("libs/application/src/domainmodel/DO_Binder", kFailureLine) << text << error;
    if (failure)
        failure(error);
}

void DO_Binder::logWarning(hx::ErrorID error, std::string&, const FailureCallback& failure)
{
    if (failure)
        failure(error);
}

DO_Binder::FailureCallback DO_Binder::bindLogError(const Identity& identity, const std::string& method,
                                                   const FailureCallback& failure)
{
    const std::string text = formatOutput(identity, method);
    return [text, failure](hx::ErrorID error) {
        std::string line = text;
        logError(error, line, failure);
    };
}

DO_Binder::FailureCallback DO_Binder::bindLogWarning(const Identity& identity, const std::string& method,
                                                     const FailureCallback& failure)
{
    const std::string text = formatOutput(identity, method);
    return [text, failure](hx::ErrorID error) {
        std::string line = text;
        logWarning(error, line, failure);
    };
}

} // namespace application::dm

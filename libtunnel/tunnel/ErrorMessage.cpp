#include "tunnel/ErrorMessage.h"

#include <utility>

namespace tx {

ErrorMessage::ErrorMessage(error::Error code, std::string text, std::string details)
    : code(code), text(std::move(text)), details(std::move(details))
{
}

ErrorMessage ErrorMessage::prepend(error::Error newCode, const std::string& newText) const
{
    std::string history = "Was: Err " + std::to_string(code) + " " + text + "\n" + details;
    return ErrorMessage(newCode, newText, std::move(history));
}

std::ostream& operator<<(std::ostream& out, const ErrorMessage& message)
{
    if (message.code == error::NoError)
        out << "NoError";
    else
        out << "Err " << static_cast<std::int32_t>(message.code);
    if (!message.text.empty()) {
        out << " " << message.text;
        if (!message.details.empty())
            out << "\n" << message.details;
    }
    return out;
}

} // namespace tx

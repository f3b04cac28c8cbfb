#include "presentation/settings/PasswordFields.h"

#include "security/SecurityService.h"

#include <QLineEdit>

namespace tools {

std::string getTrimmedText(const QLineEdit* edit)
{
    return edit->text().trimmed().toUtf8().toStdString();
}

bool textEquals(const QLineEdit* a, const QLineEdit* b)
{
    return getTrimmedText(a) == getTrimmedText(b);
}

bool pswdChanged(const QLineEdit* edit, const std::pair<std::string, std::string>& stored)
{
    const std::string text = getTrimmedText(edit);
    if (text == cPasswordPlaceholder)
        return false;
    return !::service::SecurityService::verifyPswd(stored, text);
}

} // namespace tools

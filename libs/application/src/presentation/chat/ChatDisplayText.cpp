#include "presentation/chat/ChatDisplayText.h"

#include "presentation/chat/EmoticonsProvider.h"
#include "tools/Escaping.h"

namespace chat_display {

QString messageHtml(const std::string& postingText, bool withEmoticons)
{
    std::string plain;
    std::makeStringFromXMLConformToNormal(plain, postingText);
    QString shown = QString::fromUtf8(plain.data(), static_cast<int>(plain.size())).toHtmlEscaped();
    if (withEmoticons)
        EmoticonsProvider::toImage(shown);
    shown.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return shown;
}

} // namespace chat_display

#include "domainmodel/inquiry/ClipboardText.h"

#include "domainmodel/chat/Posting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QString>

#include <iomanip>

namespace application::dm::clipboard_text {

std::string label(const char* text, const char* disambiguation)
{
    return QObject::tr(text, disambiguation).toUtf8().toStdString() + ":";
}

void writePostingLine(std::ostream& out, const Posting& posting, const std::string& text)
{
    out << std::setw(cSenderColumn) << std::left << std::setfill(' ') << posting.senderName << text << std::endl;
}

void copy(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                                          QClipboard::Clipboard);
}

} // namespace application::dm::clipboard_text

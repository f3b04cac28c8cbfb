#include "tools/TextForms.h"

#include <QDateTime>
#include <QLocale>

#include <cstdlib>

namespace tools {

namespace {

bool textFormsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0u) == 0x80u;
}

// The first `count` bytes, fewer where the cut would fall inside a character.
std::string textFormsHead(const std::string& text, size_t count)
{
    while (count > 0 && count < text.size() && textFormsContinuationByte(text[count]))
        --count;
    return text.substr(0, count);
}

// The last `count` bytes, fewer where they would begin inside a character.
std::string textFormsTail(const std::string& text, size_t count)
{
    size_t start = text.size() - std::min(count, text.size());
    while (start < text.size() && textFormsContinuationByte(text[start]))
        ++start;
    return text.substr(start);
}

QString textFormsZone(const QDateTime& dateTime)
{
    if (dateTime.timeSpec() != Qt::UTC && dateTime.timeSpec() != Qt::OffsetFromUTC)
        return QString();
    const int offset = dateTime.offsetFromUtc();
    if (offset == 0)
        return " GMT";
    const int minutes = std::abs(offset) / 60;
    return QString(" GMT%1%2%3")
        .arg(offset < 0 ? '-' : '+')
        .arg(minutes / 60, 2, 10, QChar('0'))
        .arg(minutes % 60, 2, 10, QChar('0'));
}

} // namespace

std::string shortenStringAndTrailWithDots(const std::string& text, unsigned int limit)
{
    if (text.size() <= limit)
        return text;
    return textFormsHead(text, limit >= 2 ? limit - 2 : 0) + "..";
}

std::string shortenStringAndFillWithDots(const std::string& text, unsigned int limit)
{
    if (text.size() <= limit)
        return text;
    const unsigned int half = limit / 2;
    return textFormsHead(text, half >= 2 ? half - 2 : 0) + "..." + textFormsTail(text, half + 1);
}

QString readableDate(const std::string& isoDate)
{
    const QDateTime dateTime = QDateTime::fromString(QString::fromUtf8(isoDate.c_str()), Qt::ISODate);
    if (!dateTime.isValid())
        return QString();
    // Qt's own text form follows the user's language; the readable date is English everywhere.
    return QLocale::c().toString(dateTime, "ddd MMM d HH:mm:ss yyyy") + textFormsZone(dateTime);
}

void makePathQtConform(QString& path)
{
    path.replace('\\', '/');
    if (!path.endsWith('/'))
        path += '/';
}

} // namespace tools

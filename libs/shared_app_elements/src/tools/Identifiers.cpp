#include "tools/Identifiers.h"

#include <QRegularExpression>

#include <algorithm>

namespace tools {

namespace {

void identifiersRemoveBlanks(std::string* entry)
{
    entry->erase(std::remove(entry->begin(), entry->end(), ' '), entry->end());
}

bool identifiersStartsWithDigit(const std::string& entry)
{
    return !entry.empty() && entry[0] >= '0' && entry[0] <= '9';
}

// Drops a leading marker letter in either case; a marked entry is of that kind whatever follows.
bool identifiersDropMarker(std::string* entry, char upperMarker)
{
    if ((*entry)[0] != upperMarker && (*entry)[0] != upperMarker - 'A' + 'a')
        return false;
    entry->erase(0, 1);
    return true;
}

} // namespace

QString formatCompanyIDforUI(const std::string& rawId)
{
    QString id = QString::fromUtf8(rawId.c_str());
    if (id.size() <= 5)
        return QString();
    id.insert(6, ' ');
    id.insert(3, ' ');
    return "F " + id;
}

QString formatSessionIDforUI(const std::string& rawNumber)
{
    QString number = QString::fromUtf8(rawNumber.c_str());
    if (number.size() <= 5)
        return QString();
    for (int position : {6, 4, 2})
        number.insert(position, ' ');
    return number;
}

bool extractRawCompanyID(std::string* entry)
{
    if (!entry)
        return false;
    identifiersRemoveBlanks(entry);
    if (entry->empty())
        return false;
    if (identifiersDropMarker(entry, 'F'))
        return true;
    return (entry->size() == 9 || entry->size() == 10) && identifiersStartsWithDigit(*entry);
}

bool isSessionID(std::string* entry)
{
    if (!entry)
        return false;
    identifiersRemoveBlanks(entry);
    if (entry->empty())
        return false;
    if (identifiersDropMarker(entry, 'S'))
        return true;
    return entry->size() == 8 && identifiersStartsWithDigit(*entry);
}

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(R"(\b[A-Za-z0-9._%+#-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b)"));
    return !text.isEmpty() && address.match(text).hasMatch();
}

} // namespace tools

#include "tools/Identifiers.h"

#include <QRegularExpression>

#include <algorithm>

namespace tools {

namespace {

bool identifiersStartsWithDigit(const std::string& entry)
{
    return !entry.empty() && entry[0] >= '0' && entry[0] <= '9';
}

// Removes the blanks; a leading marker letter in either case is dropped and makes the entry of
// that kind whatever follows, else the unmarked entry must fit.
bool identifiersNormalise(std::string* entry, char upperMarker, bool (*unmarkedFits)(const std::string&))
{
    if (!entry)
        return false;
    entry->erase(std::remove(entry->begin(), entry->end(), ' '), entry->end());
    if (entry->empty())
        return false;
    if ((*entry)[0] == upperMarker || (*entry)[0] == upperMarker - 'A' + 'a') {
        entry->erase(0, 1);
        return true;
    }
    return unmarkedFits(*entry);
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
    return identifiersNormalise(entry, 'F', [](const std::string& id) {
        return (id.size() == 9 || id.size() == 10) && identifiersStartsWithDigit(id);
    });
}

bool isSessionID(std::string* entry)
{
    return identifiersNormalise(entry, 'S',
                                [](const std::string& number) { return number.size() == 8 && identifiersStartsWithDigit(number); });
}

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(R"(\b[A-Za-z0-9._%+#-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b)"));
    return !text.isEmpty() && address.match(text).hasMatch();
}

} // namespace tools

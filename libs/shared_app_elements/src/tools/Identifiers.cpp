#include "tools/Identifiers.h"

#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace tools {

namespace {

bool identifiersStartsWithDigit(const std::string& entry)
{
    return !entry.empty() && entry[0] >= '0' && entry[0] <= '9';
}

// Removes the white space, which the fields let through as blanks; a leading marker letter in
// either case is dropped and makes the entry of that kind whatever follows, else the unmarked
// entry must fit.
bool identifiersNormalise(std::string* entry, char upperMarker, bool (*unmarkedFits)(const std::string&))
{
    if (!entry)
        return false;
    // A number copied from a mail or chat often brings a tab or a line break along. The set is
    // spelt out, as the C library's test depends on the locale and may take bytes of UTF-8.
    const auto isSpace = [](char c) { return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos; };
    entry->erase(std::remove_if(entry->begin(), entry->end(), isSpace), entry->end());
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

std::string identifierFieldText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            kept.append(c);
    return kept.toUtf8().toStdString();
}

std::string companyIDOfFieldText(const QString& text)
{
    std::string id = identifierFieldText(text);
    extractRawCompanyID(&id);
    return id;
}

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(R"(\b[A-Za-z0-9._%+#-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b)"));
    return !text.isEmpty() && address.match(text).hasMatch();
}

} // namespace tools

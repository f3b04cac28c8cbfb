#pragma once
// What the user sees of company IDs and session numbers, what he typed or pasted turned back into
// them, and the test of a supporter's e-mail address. Pure functions.
#include <QString>

#include <string>

namespace tools {

// "F 123 456 789" for the raw ID 123456789; an ID of 5 characters or fewer gives an empty text.
QString formatCompanyIDforUI(const std::string& rawId);
// "12 34 56 78" for the raw number 12345678; a number of 5 characters or fewer gives an empty text.
QString formatSessionIDforUI(const std::string& rawNumber);

// Removes every blank, tab, line break and other ASCII white space in place; a leading "F"/"f"
// is dropped and makes the entry a company ID whatever follows. Otherwise an ID has 9 or 10
// characters, the first a digit.
bool extractRawCompanyID(std::string* entry);
// Removes the ASCII white space in place as above; a leading "S"/"s" is dropped and makes the
// entry a session number. Otherwise a session number has exactly 8 characters, the first a digit.
bool isSessionID(std::string* entry);

// An identifier field's text in UTF-8 without any white space, a no-break space included: the
// fields let every kind through as a blank, and the two normalisers see only ASCII.
std::string identifierFieldText(const QString& text);
// The company ID kept of a company-ID field's text: without any white space and the marker, also
// when what is left is no valid ID.
std::string companyIDOfFieldText(const QString& text);

// The whole text is one address whose top-level domain has 2 to 4 letters; a "#" may stand in
// the local part.
bool isEmailAddress(const QString& text);

} // namespace tools

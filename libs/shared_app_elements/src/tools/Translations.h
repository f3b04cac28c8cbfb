#pragma once
// The user interface's dictionaries: one per module ("client", "application"), found beside the
// executable as <module>_<language>.qm, with the English pack as fallback; and Qt's own German
// one for the texts Qt itself shows.

namespace tools {

// Installs a translator for the module in the application, also when no dictionary loads (the
// German source texts then show). True when the last load attempt succeeded.
bool installTranslator(const char* moduleName);

// Installs Qt's German dictionary for the texts Qt itself puts into the interface (the context
// menu of every text field, for one), whatever the system's language: the interface's own texts
// are German. Without that dictionary those texts stay English and the log says so.
void installGermanQtTexts();

} // namespace tools

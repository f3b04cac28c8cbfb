#pragma once
// The user interface's dictionaries: one per module ("client", "application"), found beside the
// executable as <module>_<language>.qm, with the English pack as fallback.

namespace tools {

// Installs a translator for the module in the application, also when no dictionary loads (the
// German source texts then show). True when the last load attempt succeeded.
bool installTranslator(const char* moduleName);

} // namespace tools

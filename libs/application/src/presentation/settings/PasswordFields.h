#pragma once
// The password fields of the access page: their trimmed text, whether two agree, and whether a
// field holds a new password. A field that still shows the fixed placeholder, or the stored
// password itself, holds none. Main thread.

#include <string>
#include <utility>

class QLineEdit;

namespace tools {

// Put into every password field when the page is built; the stored passwords are never shown.
constexpr const char* cPasswordPlaceholder = "Wm4#rT%k8!";

std::string getTrimmedText(const QLineEdit* edit);
bool textEquals(const QLineEdit* a, const QLineEdit* b);
// `stored` is the pair (hash, salt) of the stored password.
bool pswdChanged(const QLineEdit* edit, const std::pair<std::string, std::string>& stored);

} // namespace tools

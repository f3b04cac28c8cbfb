#pragma once
// The password fields of the access page: their trimmed text, whether two agree, whether a
// field holds a new password, and the placeholder that a field's first edit replaces. A field
// that still shows the fixed placeholder, or the stored password itself, holds none. Main thread.

#include <QObject>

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

// Makes the first edit of a field that holds the placeholder replace it whole. Only Tab selects
// a field's text as it enters; a click or a cursor key leaves the cursor inside the placeholder,
// where typed text would join it and become the password. So while the field has the focus, or
// is the focus widget of a window not yet active (whose keys come before the focus-in once the
// window was frozen or in the background), and holds the placeholder, the whole of it stays
// selected. A drop gives no focus and lands at the pointer, so it empties the field first.
// Owned by its field.
class PlaceholderSelector : public QObject {
public:
    // A field gets one selector, however often it is asked.
    static void attachTo(QLineEdit* field);

private:
    explicit PlaceholderSelector(QLineEdit* field);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool holdsPlaceholder() const;
    bool takesKeys() const;
    void selectWholePlaceholder();

    QLineEdit* const mField;
};

} // namespace tools

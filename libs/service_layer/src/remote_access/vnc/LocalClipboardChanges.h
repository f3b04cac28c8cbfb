#pragma once
// The changes of this computer's clipboard as the process sees them, counted, and the count at
// which a remote-screen view last put a screen's text there. The one record serves every
// endpoint the process makes: text taken from one screen stays no copy of the user's when the
// view turns to another screen, or a new endpoint is made for the next one, until the user
// copies another text himself. The text is kept besides the count: a change notice the user did
// not cause (a clipboard manager taking the text over, the own set reported twice) must not make
// it his copy, at the price that copying the very same text again is held back too.
//
// Threads: the Qt application's thread only, where the clipboard reports its changes.

#include <QString>

#include <cstdint>
#include <optional>

namespace service {

class LocalClipboardChanges {
public:
    // The changes counted so far; none without a clipboard (no GUI application).
    static std::optional<uint64_t> count();
    // The change just made put this screen's text on the clipboard.
    static void markScreenText(const QString& text);
    // Whether the clipboard still holds the text a view put there last: no change since, or its
    // text is still that one.
    static bool holdsScreenText();
};

} // namespace service

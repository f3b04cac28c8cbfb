#pragma once
// The changes of this computer's clipboard as the process sees them, counted, and the count at
// which a remote-screen view last put a screen's text there. The one record serves every
// endpoint the process makes: text taken from one screen stays no copy of the user's when the
// view turns to another screen, or a new endpoint is made for the next one, until the user
// copies something himself, be it the same text again.
//
// Threads: the Qt application's thread only, where the clipboard reports its changes.

#include <cstdint>
#include <optional>

namespace service {

class LocalClipboardChanges {
public:
    // The changes counted so far; none without a clipboard (no GUI application).
    static std::optional<uint64_t> count();
    // The change just made put a screen's text on the clipboard.
    static void markScreenText();
    // Whether the clipboard still holds the text a view put there last.
    static bool holdsScreenText();
};

} // namespace service

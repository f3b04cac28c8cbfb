#pragma once
// Page lists and tab buttons that take no keyboard focus (so that the focus stays on the
// fields) would leave their other pages out of a keyboard's reach. While the focus is inside the
// owner, Ctrl+Tab and Ctrl+PageDown therefore turn to the next page and Ctrl+Shift+Tab and
// Ctrl+PageUp to the previous one, as in a tab widget. Main thread only.

#include <functional>

class QWidget;

namespace presentation {

// `turn` gets +1 for the next page and -1 for the previous one; it picks the page (and wraps
// round) itself. The keys belong to the owner.
void addPageSwitchKeys(QWidget* owner, const std::function<void(int step)>& turn);

} // namespace presentation

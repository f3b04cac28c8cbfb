#pragma once
// A label whose links the keyboard can follow is a Tab stop, whatever its text: without a link
// (or while it is empty) it would take the focus and show nothing of it, and a line that goes
// by itself would take the focus with it. Such a label is therefore a Tab stop only while its
// text holds a link. Call after each new text.

class QLabel;

namespace presentation {

void takeFocusOnlyForLinks(QLabel* label);

} // namespace presentation

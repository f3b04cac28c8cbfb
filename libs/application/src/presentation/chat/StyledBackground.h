#pragma once
// Widgets of the chat that take their background from a style sheet paint it themselves: a
// plain QWidget subclass draws none. Main thread only.

class QWidget;

namespace chat_display {

// Draws the style-sheet background of a plain widget onto the widget.
void paintStyledBackground(QWidget* widget);

} // namespace chat_display

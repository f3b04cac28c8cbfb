#pragma once
// Runs of text without a line-break opportunity. Qt lays out such a run in about the square of
// its length, and again at every change of its paragraph, so the views keep long ones from
// reaching a layout by words: the chat output breaks them, and the text fields wrap anywhere
// while they hold one. Main thread only.

#include <QString>

class QPlainTextEdit;
class QTextEdit;

namespace text_runs {

// Broken every few hundred characters, a run costs no more than words do.
constexpr int cLongestUnbrokenRun = 500;

// True when more than cLongestUnbrokenRun characters (a word with the blank behind it) stand
// between two line-break opportunities of the text.
bool holdsLongUnbrokenRun(const QString& text);

// From now on the field wraps anywhere while its text holds such a run, and as it wrapped
// before otherwise. The mode is chosen before each change is laid out, so that a long run
// pasted, typed or set is never laid out by words.
void wrapAnywhereWhileRunsAreLong(QPlainTextEdit& field);
void wrapAnywhereWhileRunsAreLong(QTextEdit& field);

} // namespace text_runs

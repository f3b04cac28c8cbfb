#pragma once
// Runs of a rich text too wide for the line they are shown in. A word-wrapped label breaks its
// text only where a line may break, so a name or address without such a place (a long host
// name, a name joined by dots) runs past the label's edge and is cut off there.

#include <QString>

class QFontMetrics;

namespace text_runs {

// The rich text with a zero-width space put into every run without a break opportunity where
// that run grows wider than `width` pixels in `metrics`, between whole characters; narrower runs,
// tags and entities stay as they were, so that ordinary words still wrap whole.
QString withWideRunsBroken(const QString& richText, const QFontMetrics& metrics, int width);

} // namespace text_runs

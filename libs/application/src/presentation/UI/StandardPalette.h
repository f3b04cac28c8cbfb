#pragma once
// The views give some colours themselves (their grounds, most texts) and leave the others to
// the application's palette. A person's desktop palette, a dark one say, would then put its
// light text on the views' light grounds, or dark grounds behind their dark texts. The
// application therefore takes its style's standard light palette, which the views' own colours
// were chosen with, in place of the desktop's, also when the desktop sets another one while
// the application runs. Fonts, style and icons stay the desktop's.

class QApplication;

namespace presentation {

void useStandardPalette(QApplication& application);

} // namespace presentation

#pragma once
// A top-level window as the X server shows it, once the server has drawn all of it: a window
// mapped again after a hide, grown by a longer text or reframed by the window manager shows
// black until its paint arrives, so the picture is taken when it looks painted and two grabs in a
// row agree.
#include <QImage>

#include <functional>

class QWidget;

namespace test_support {

// looksPainted tells a finished picture (a probe colour in place); a window still unpainted
// after a second is painted again, as a loaded server may drop contents Qt already flushed.
// A server that shows the window black for more than 5 s is passed by: the window's own rendering
// is taken when it looks painted. After 15 s the last grab is answered as it is, for the
// caller's checks to report.
QImage settledGrab(QWidget* window, const std::function<bool(const QImage&)>& looksPainted);

} // namespace test_support

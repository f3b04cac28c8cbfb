#pragma once
// What a remote-access endpoint tells its view: new layouts, upon which the view paints the
// endpoint's picture anew, and the changed rectangles of the picture.

#include "delegate/CallBack.h"

#include <QRect>

#include <vector>

namespace test_support {

struct ViewNotices : hx::delegate::CallBack {
    ~ViewNotices() override { disconnect_all(); }
    void onGeometry() { ++geometry; }
    void onSurface(const QRect& rect) { surfaces.push_back(rect); }
    int geometry = 0;
    std::vector<QRect> surfaces;
};

} // namespace test_support

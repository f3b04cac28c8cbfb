#pragma once
// The remote pointer's pictures in the bundle "shared_app_elements": one 32 x 32 RGBA picture per
// pointer shape, at ":/shared_app_elements/res/<shape>.png", drawn so that the pixel marking the
// pointer position (the hot spot) lies on the shape's tip or centre. The shape QX_NONE has none.

namespace app_elements {

struct CursorPicture {
    const char* shape;
    int hotX;
    int hotY;
};

inline constexpr CursorPicture cCursorPictures[] = {
    {"QX_ARROW", 2, 5},        {"QX_IBEAM", 12, 13},  {"QX_WAIT", 11, 11},   {"QX_CROSS", 12, 11},
    {"QX_UPARROW", 11, 12},    {"QX_SIZEALL", 12, 12}, {"QX_APPSTARTING", 2, 5}, {"QX_SIZENWSE", 12, 11},
    {"QX_SIZENESW", 11, 11},   {"QX_SIZEWE", 12, 11}, {"QX_SIZENS", 12, 11}, {"QX_SIZE", 4, 4},
    {"QX_ICON", 11, 11},       {"QX_HAND", 9, 2},     {"QX_HELP", 2, 5},
};

} // namespace app_elements

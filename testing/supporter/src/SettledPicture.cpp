#include "SettledPicture.h"

#include <cstdint>

namespace scripted_supporter {
namespace {

// A still read differs from the one before in at most this share of its pixels (1 / share).
constexpr long cStillShare = 100;

// A picture of one colour throughout: the viewer's before any update came.
bool oneColour(const QImage& picture)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != first)
                return false;
    return true;
}

// How many pixels of two pictures of the same size differ.
long differentPixels(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32), right = b.convertToFormat(QImage::Format_RGB32);
    long different = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* one = reinterpret_cast<const uint32_t*>(left.constScanLine(y));
        const auto* other = reinterpret_cast<const uint32_t*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            different += one[x] != other[x];
    }
    return different;
}

} // namespace

bool SettledPicture::take(const QImage& now)
{
    mStill = stillSinceLastRead(now) ? mStill + 1 : 0;
    mPicture = now;
    return mStill >= mStillReads;
}

bool SettledPicture::stillSinceLastRead(const QImage& now) const
{
    if (now.isNull() || now.size() != mPicture.size() || oneColour(now) || oneColour(mPicture))
        return false;
    return differentPixels(now, mPicture) * cStillShare <= long(now.width()) * now.height();
}

} // namespace scripted_supporter

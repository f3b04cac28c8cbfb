#pragma once
// The customer's screen as the supporter's viewer fills it in, read again and again: it counts
// once it is more than one colour (the viewer's picture starts out black) and has then held
// still for a number of reads in a row. Holding still allows the small spots that change on
// every live screen, such as the session's running duration or a blinking text cursor: a read
// that differs from the one before in at most a hundredth of its pixels is still.

#include <QImage>

namespace scripted_supporter {

class SettledPicture {
public:
    explicit SettledPicture(int stillReads) : mStillReads(stillReads) {}

    // Takes the viewer's picture as it is now; true once the picture has settled.
    bool take(const QImage& now);
    // The picture last taken.
    const QImage& picture() const { return mPicture; }

private:
    bool stillSinceLastRead(const QImage& now) const;

    const int mStillReads;
    int mStill = 0;
    QImage mPicture;
};

} // namespace scripted_supporter

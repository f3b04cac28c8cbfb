// When the supporter takes the viewer's picture as the customer's screen: filled in and then
// still, apart from the small spots a live screen keeps changing.
#include "SettledPicture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <vector>

using scripted_supporter::SettledPicture;

namespace {

constexpr int cWidth = 320, cHeight = 240;

// A checkerboard screen whose running clock (60 x 12 pixels, under a hundredth of the screen)
// shows the tick.
QImage screen(int tick)
{
    QImage picture(cWidth, cHeight, QImage::Format_RGB32);
    for (int y = 0; y < cHeight; ++y)
        for (int x = 0; x < cWidth; ++x)
            picture.setPixel(x, y, (x / 8 + y / 8) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QPainter(&picture).fillRect(200, 10, 60, 12, QColor::fromHsv(tick * 40 % 360, 255, 255));
    return picture;
}

// The viewer's black picture before its first update.
QImage black(QSize size = QSize(cWidth, cHeight))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// The first update under way: the rows above `rows` have arrived.
QImage arriving(int rows)
{
    QImage picture = black();
    QPainter(&picture).drawImage(QRect(0, 0, cWidth, rows), screen(0), QRect(0, 0, cWidth, rows));
    return picture;
}

// The screen with a window that covers a fifth of it moved to the column.
QImage windowAt(int left)
{
    QImage picture = screen(0);
    QPainter(&picture).fillRect(left, 0, cWidth / 5, cHeight, Qt::white);
    return picture;
}

// The number of the read (from 1) with which the picture settles after three still reads,
// or 0 when none does.
int settlesAtRead(const std::vector<QImage>& reads)
{
    SettledPicture picture(3);
    for (std::size_t read = 0; read < reads.size(); ++read)
        if (picture.take(reads[read]))
            return int(read) + 1;
    return 0;
}

TEST(SettledPicture, SettlesOnceFilledInAndStillForItsReadsWhateverSmallSpotsChange)
{
    const struct {
        const char* what;
        std::vector<QImage> reads;
        int settlesAt;
    } cases[] = {
        {"no picture yet", {QImage(), QImage(), QImage(), QImage(), QImage()}, 0},
        {"black until the first update", {black(), black(), black(), black(), black()}, 0},
        {"the same screen", {black(), screen(0), screen(0), screen(0), screen(0)}, 5},
        {"a running clock", {screen(1), screen(2), screen(3), screen(4)}, 4},
        {"filled in row by row", {arriving(60), arriving(120), arriving(180), screen(0), screen(1), screen(2), screen(3)}, 7},
        {"a window moving", {windowAt(0), windowAt(20), windowAt(40), windowAt(60), windowAt(60), windowAt(60)}, 0},
        {"the window comes to rest", {windowAt(0), windowAt(20), windowAt(20), windowAt(20), windowAt(20)}, 5},
        {"the screen's size changes", {screen(0), screen(0), screen(0), black(QSize(200, 100)), screen(0), screen(0)}, 0},
    };
    for (const auto& each : cases)
        EXPECT_EQ(settlesAtRead(each.reads), each.settlesAt) << each.what;
}

TEST(SettledPicture, KeepsTheLastPictureTaken)
{
    SettledPicture picture(1);
    EXPECT_FALSE(picture.take(screen(0)));
    EXPECT_TRUE(picture.take(screen(1)));
    EXPECT_EQ(picture.picture(), screen(1));
}

} // namespace

// A stored screen region's rectangle count: the stored list and the united region keep to
// their bound, and no count can make the length check wrap and the reading run on past the
// stored bytes.
#include "domainmodel/config/RegionValue.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

#include <string>
#include <vector>

namespace {

// The region's stream form of these rectangles (right and bottom inclusive), with the count
// the value declares.
QByteArray streamForm(const hx::Rectlist& rects, quint32 declaredCount)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(8 + 16 * rects.size()) << qint32(10) << declaredCount;
    for (const hx::Rect& rect : rects)
        stream << qint32(rect.left) << qint32(rect.top) << qint32(rect.right - 1) << qint32(rect.bottom - 1);
    return bytes;
}

// Squares of one pixel with gaps between them, so that none unite.
hx::Rectlist separateSquares(unsigned count)
{
    hx::Rectlist squares;
    for (unsigned i = 0; i < count; ++i) {
        const int32_t left = 2 * int32_t(i % 64), top = 2 * int32_t(i / 64);
        squares.push_back(hx::Rect(left, top, left + 1, top + 1));
    }
    return squares;
}

size_t unitedRects(const hx::Region& region)
{
    hx::Rectlist united;
    region.GetRegionData(united, true, true, 0);
    return united.size();
}

} // namespace

TEST(RegionValue, AStoredListLongerThanItsBoundReadsAsTheEmptyRegion)
{
    const unsigned most = application::dm::cMaxStoredRegionRects;
    hx::Rectlist oneTooMany = separateSquares(most);
    oneTooMany.push_back(oneTooMany.front()); // unites into no more than the bound
    const hx::Rectlist one{hx::Rect(0, 0, 10, 10)};
    struct Case {
        std::string what;
        QByteArray bytes;
        size_t united;
    } const cases[] = {
        {"as many as the bound", streamForm(separateSquares(most), most), most},
        {"one more, uniting into as many", streamForm(oneTooMany, most + 1), 0},
        // 16 times this count is 16 in 32 bits, the length of the one rectangle stored.
        {"a count whose bytes wrap the length check", streamForm(one, 0x10000001u), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unitedRects(application::dm::regionFromSettingsValue(QVariant(c.bytes))), c.united);
    }
}

/*
 * Checks the bit matrix that records which channels subscribe to an object: one column per channel
 * and one row per kind of subscriber. Each test fills a matrix of its own through single bits,
 * whole rows and columns, unions or copies, then reads back bits, counts, masks and width. The
 * matrix also stamps the moment its client root row becomes empty or non-empty. That stamp comes
 * from the process clock, so the test that compares exact times freezes the clock and advances it
 * by hand.
 */
#include "presentation/SubscribtionStateMatrix.h"

#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

using Matrix = sl::SubscribtionStateMatrix;

namespace {

// Freezes the process clock for one test.
struct MatrixClock {
    MatrixClock() { hx::time::test_clock::freeze(true); }
    // The clock belongs to the whole process, so it has to run again before the next test starts.
    ~MatrixClock() { hx::time::test_clock::freeze(false); }
};

} // namespace

TEST(SubscriptionMatrix, FreshMatrixHasNoColumns)
{
    Matrix matrix;
    EXPECT_EQ(matrix.width(), 0);
    for (Matrix::PropertyKey row : {Matrix::Subscriber, Matrix::RootSubscriber, Matrix::WeakRootSubscriber,
                                    Matrix::ClientRootSubscriber}) {
        // With a width of 0 even column 0 lies out of range, so reads must cope without any
        // storage.
        EXPECT_FALSE(matrix.isSet(0, row));
        EXPECT_EQ(matrix.getSetPositions(row), 0);
        EXPECT_EQ(matrix.getClientMask(row), 0u);
    }
    EXPECT_FALSE(matrix.hasClientRootSubscriber());
    EXPECT_EQ(matrix.mClientRootChangeTime, Matrix::cNeverChanged);
    // Clearing what does not exist changes nothing and never touches storage.
    matrix.Reset(5, Matrix::Subscriber);
    matrix.ResetRow(Matrix::ClientRootSubscriber);
    matrix.ResetColumn(3);
    EXPECT_EQ(matrix.width(), 0);
}

TEST(SubscriptionMatrix, GrowsInBlocksOf64ColumnsAndKeepsBits)
{
    Matrix matrix;
    matrix.Set(0, Matrix::Subscriber);
    EXPECT_EQ(matrix.width(), 64);
    EXPECT_EQ(matrix.height(), 4);
    // Channel 64 needs 65 columns, which rounds up to two blocks, 128. The bit set before the
    // growth must survive it.
    matrix.Set(64, Matrix::Subscriber);
    EXPECT_EQ(matrix.width(), 128);
    EXPECT_TRUE(matrix.isSet(0, Matrix::Subscriber));
    EXPECT_TRUE(matrix.isSet(64, Matrix::Subscriber));
    EXPECT_EQ(matrix.getSetPositions(Matrix::Subscriber), 2);

    // A negative channel is ignored; a channel beyond the columns is not there.
    matrix.Set(-1, Matrix::Subscriber);
    matrix.Set(-3, Matrix::RootSubscriber);
    // The count spans all rows, so a bit wrongly stored for -3 in the other row would show here
    // too.
    EXPECT_EQ(matrix.count(), 2);
    // Unlike Set, Reset beyond the width does not grow the matrix.
    matrix.Reset(500, Matrix::Subscriber);
    EXPECT_EQ(matrix.width(), 128);
    EXPECT_FALSE(matrix.isSet(500, Matrix::Subscriber));
    EXPECT_EQ(matrix.getSetPositions(Matrix::Subscriber), 2);
}

TEST(SubscriptionMatrix, ClientMaskHoldsChannelsBelow32)
{
    struct Case {
        std::vector<int> channels;
        uint32_t mask;
    };
    // Channel n is bit n: 0 and 5 give 1 + 32 = 0x21, and 31 gives the top bit. Channels 33 and 40
    // have no bit and must not wrap round to bits 1 and 8.
    for (const Case& c : {Case{{0, 5}, 0x21u}, Case{{40}, 0u}, Case{{31, 33}, 0x80000000u}}) {
        Matrix matrix;
        for (int channel : c.channels)
            matrix.Set(channel, Matrix::Subscriber);
        EXPECT_EQ(matrix.getClientMask(Matrix::Subscriber), c.mask);
        EXPECT_EQ(matrix.getClientMask(Matrix::RootSubscriber), 0u);
    }
}

// Whichever operation empties or fills the client root row has to move the time; changes that
// leave the row non-empty must not.
TEST(SubscriptionMatrix, ClientRootChangeTimeMarksEmptyToNonEmptyAndBack)
{
    MatrixClock frozen;
    Matrix matrix;
    matrix.Set(1, Matrix::Subscriber);
    EXPECT_EQ(matrix.mClientRootChangeTime, Matrix::cNeverChanged) << "another row leaves the time alone";

    matrix.Set(2, Matrix::ClientRootSubscriber);
    const uint64_t first = matrix.mClientRootChangeTime;
    EXPECT_EQ(first, hx::time::time_ms());

    // The clock advances in microseconds while the change time is in milliseconds, so this is 5000
    // ms.
    hx::time::test_clock::advance(5000 * 1000);
    // Channel 7 joins before channel 2 leaves; in the opposite order the row would be empty in
    // between and the time would move.
    matrix.Set(7, Matrix::ClientRootSubscriber);
    matrix.Reset(2, Matrix::ClientRootSubscriber);
    EXPECT_EQ(matrix.mClientRootChangeTime, first) << "the row stayed non-empty";

    hx::time::test_clock::advance(3000 * 1000);
    matrix.ResetColumn(7);
    // 5000 ms and 3000 ms have passed since the first stamp.
    EXPECT_EQ(matrix.mClientRootChangeTime, first + 8000);
    EXPECT_FALSE(matrix.hasClientRootSubscriber());

    hx::time::test_clock::advance(1000 * 1000);
    hx::StatBitArray rows(hx::Point(10, 4));
    // Column 9, row 3: the union below maps source row 3 onto the client root row.
    rows.Set(9, 3);
    matrix.AssignUnion(0, rows.grid(), 0, 4);
    EXPECT_EQ(matrix.mClientRootChangeTime, first + 9000);
    EXPECT_TRUE(matrix.hasClientRootSubscriber(9));
    hx::time::test_clock::advance(1000 * 1000);
    matrix.AssignSubtract(0, rows.grid(), 0, 4);
    EXPECT_EQ(matrix.mClientRootChangeTime, first + 10000);
    hx::time::test_clock::advance(1000 * 1000);
    matrix.Set(1, Matrix::ClientRootSubscriber);
    // Clearing everything must leave a real change time, not fall back to cNeverChanged.
    matrix.Reset();
    EXPECT_EQ(matrix.mClientRootChangeTime, first + 11000);
}

TEST(SubscriptionMatrix, ColumnAndRowClearingAdjustCounts)
{
    Matrix matrix;
    for (Matrix::PropertyKey row : {Matrix::Subscriber, Matrix::RootSubscriber, Matrix::WeakRootSubscriber,
                                    Matrix::ClientRootSubscriber}) {
        matrix.Set(3, row);
        matrix.Set(4, row);
    }
    matrix.ResetColumn(3);
    for (Matrix::PropertyKey row : {Matrix::Subscriber, Matrix::RootSubscriber, Matrix::WeakRootSubscriber,
                                    Matrix::ClientRootSubscriber}) {
        EXPECT_FALSE(matrix.isSet(3, row));
        EXPECT_TRUE(matrix.isSet(4, row));
        EXPECT_EQ(matrix.getSetPositions(row), 1);
    }
    matrix.ResetRow(Matrix::RootSubscriber);
    EXPECT_EQ(matrix.getSetPositions(Matrix::RootSubscriber), 0);
    // Four bits remained in column 4, and clearing one row took one of them.
    EXPECT_EQ(matrix.count(), 3);
    EXPECT_TRUE(matrix.checkConsistency());
}

TEST(SubscriptionMatrix, UnionGrowsToTheSourceWidthAndSubtractClears)
{
    Matrix matrix;
    hx::StatBitArray channels(hx::Point(130, 1));
    channels.Set(2, 0);
    channels.Set(129, 0);
    matrix.AssignUnion(Matrix::WeakRootSubscriber, channels.grid(), 0, 1);
    // Channel 129 needs 130 columns, and the next multiple of 64 is 192.
    EXPECT_EQ(matrix.width(), 192);
    EXPECT_TRUE(matrix.isSet(129, Matrix::WeakRootSubscriber));
    EXPECT_EQ(matrix.getSetPositions(Matrix::WeakRootSubscriber), 2);
    // More rows than either side has are cut to the rows both have.
    matrix.AssignUnion(Matrix::ClientRootSubscriber, channels.grid(), 0, 5);
    EXPECT_EQ(matrix.getSetPositions(Matrix::ClientRootSubscriber), 2);

    channels.Reset(129, 0);
    // The source now holds channel 2 alone, so {2, 129} minus {2} leaves {129}.
    matrix.AssignSubtract(Matrix::WeakRootSubscriber, channels.grid(), 0, 1);
    EXPECT_EQ(matrix.getSetPositions(Matrix::WeakRootSubscriber), 1);
    EXPECT_TRUE(matrix.isSet(129, Matrix::WeakRootSubscriber));
}

TEST(SubscriptionMatrix, CopyTakesBitsCountsAndChangeTime)
{
    Matrix source;
    source.Set(6, Matrix::Subscriber);
    source.Set(6, Matrix::ClientRootSubscriber);
    Matrix copy;
    // A bit that the source lacks shows whether the copy replaces the old content or merges with
    // it.
    copy.Set(1, Matrix::RootSubscriber);
    copy.copyFrom(source);
    EXPECT_TRUE(copy.isSet(6, Matrix::ClientRootSubscriber));
    EXPECT_FALSE(copy.isSet(1, Matrix::RootSubscriber));
    EXPECT_EQ(copy.count(), 2);
    // The copy's client root row goes from empty to non-empty here, yet it takes the source's time
    // instead of a new stamp.
    EXPECT_EQ(copy.mClientRootChangeTime, source.mClientRootChangeTime);
}

TEST(SubscriptionMatrix, RowAgainstAChannelSet)
{
    Matrix matrix;
    matrix.Set(1, Matrix::Subscriber);
    matrix.Set(3, Matrix::Subscriber);
    struct Case {
        std::vector<int> set;
        int expected;
    };
    // The row holds {1, 3}. The result is 1 if the row has every channel of the set, which an
    // empty set meets trivially, 0 if it has none, and 2 if it has only some, as with {1, 2}.
    // Channel 100 lies beyond the matrix's 64 columns and counts as not held.
    for (const Case& c : {Case{{1}, 1}, Case{{1, 3}, 1}, Case{{}, 1}, Case{{2}, 0}, Case{{1, 2}, 2}, Case{{100}, 0}}) {
        hx::StatBitArray set(hx::Point(128, 1));
        for (int channel : c.set)
            set.Set(channel, 0);
        EXPECT_EQ(matrix.bitArrayInBitArray(Matrix::Subscriber, set), c.expected) << c.set.size();
    }
    hx::StatBitArray one(hx::Point(64, 1));
    one.Set(1, 0);
    EXPECT_EQ(matrix.bitArrayInBitArray(Matrix::RootSubscriber, one), 0) << "an empty row holds none";
    EXPECT_EQ(Matrix().bitArrayInBitArray(Matrix::Subscriber, one), 0) << "a matrix without storage holds none";
}

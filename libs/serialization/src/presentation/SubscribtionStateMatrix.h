#pragma once
// The subscription matrix of one remotable object: for every channel (a column) in which of
// four relations it stands to the object (a row), with a count per row, and the time the
// client-root row last went from empty to non-empty or back. The dispatching, timer and
// owner threads all use it; every operation holds the recursive mutex, and a caller that
// tests and changes several rows in one step locks it around the whole step.
// Lives inside its object (IExternizable::mSubscribtionStateMatrix) and dies with it.

#include "mem/BitArray.h"
#include "threading/Locks.h"

#include <cstdint>

namespace sl {

class SubscribtionStateMatrix : public hx::threading::Lockable, public hx::StatBitArray {
public:
    enum PropertyKey : int32_t { Subscriber = 0, RootSubscriber = 1, WeakRootSubscriber = 2, ClientRootSubscriber = 3 };

    static constexpr int32_t cRows = 4;
    static constexpr uint64_t cNeverChanged = ~uint64_t{0};

    SubscribtionStateMatrix() = default;
    SubscribtionStateMatrix(const SubscribtionStateMatrix&) = delete;
    SubscribtionStateMatrix& operator=(const SubscribtionStateMatrix&) = delete;
    ~SubscribtionStateMatrix() override = default;

    // A negative channel is ignored.
    void Set(int channel, PropertyKey row);
    // A channel outside the matrix changes nothing.
    void Reset(int channel, PropertyKey row);
    void Reset();
    void ResetRow(PropertyKey row);
    void ResetColumn(int channel);
    // Grow to the width of `source`, then OR (AND NOT) `rows` of its rows from `sourceRow`
    // into the rows from `destRow`; rows outside either side are left out.
    void AssignUnion(int destRow, const hx::BitArray& source, int sourceRow, int rows);
    void AssignSubtract(int destRow, const hx::BitArray& source, int sourceRow, int rows);

    // False outside the matrix.
    bool isSet(int channel, PropertyKey row) const;
    // The row's count of channels; 0 for a row the matrix does not have.
    int getSetPositions(PropertyKey row) const;
    // The bits of channels 0-31 of the row.
    uint32_t getClientMask(PropertyKey row) const;
    bool hasClientRootSubscriber() const;
    bool hasClientRootSubscriber(int channel) const { return isSet(channel, ClientRootSubscriber); }
    // 1 when every channel of `set` is in the row (or `set` is empty), 0 when none is (or the
    // row is empty), 2 when some are.
    int bitArrayInBitArray(PropertyKey row, const hx::StatBitArray& set) const;

    // Bits, counts and change time of `other`, taken under both mutexes.
    void copyFrom(const SubscribtionStateMatrix& other);

    // hx::time::time_ms of the last change of the client-root row between empty and not;
    // cNeverChanged until the first.
    uint64_t mClientRootChangeTime = cNeverChanged;

private:
    class ChangeScope;

    bool hasRow(int32_t row) const { return row >= 0 && row < height(); }
    bool clientRootRowEmpty() const;
    // At least `columns` columns (rounded up to a multiple of 64) and four rows.
    void growTo(int columns);
};

} // namespace sl

/*
 * Keeps a bit table with a column per channel and a row per property, and the time at which the
 * client-root row last gained its first bit or lost its last. Operations that set, clear or merge
 * bits open a ChangeScope, which locks the matrix and compares that row before and after. Queries
 * take the same lock and check ranges before they read. The table widens on demand, and a channel
 * or row outside it is ignored or reads as not set.
 */
#include "presentation/SubscribtionStateMatrix.h"

#include "presentation/SerializationContextScopes.h"
#include "time/Clock.h"

#include <algorithm>

namespace sl {

namespace {

// The guard needs a non-const Lockable, so const is cast away to let the const queries lock.
hx::threading::Lockable* mutexOf(const SubscribtionStateMatrix* matrix)
{
    return const_cast<SubscribtionStateMatrix*>(matrix);
}

} // namespace

// Holds the mutex for one changing operation and stamps mClientRootChangeTime when the
// client-root row went from empty to non-empty or back.
class SubscribtionStateMatrix::ChangeScope {
public:
    explicit ChangeScope(SubscribtionStateMatrix& matrix)
        : mMatrix(matrix), mGuard(&matrix), mWasEmpty(matrix.clientRootRowEmpty())
    {
    }
    ~ChangeScope()
    {
        // Runs before mGuard is destroyed, so the row is read and the time stamped under the lock.
        // Adding a second channel to the row leaves the time as it is.
        if (mMatrix.clientRootRowEmpty() != mWasEmpty)
            mMatrix.mClientRootChangeTime = hx::time::time_ms();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    SubscribtionStateMatrix& mMatrix;
    // Must stay declared before mWasEmpty: members are initialized in declaration order, so the
    // row is first read with the lock held.
    hx::threading::LockableGuard mGuard;
    bool mWasEmpty;
};

// Takes no lock itself, so the caller must hold it. A table that does not have the row yet counts
// as empty.
bool SubscribtionStateMatrix::clientRootRowEmpty() const
{
    return !hasRow(ClientRootSubscriber) || rowCount(ClientRootSubscriber) == 0;
}

void SubscribtionStateMatrix::growTo(int columns)
{
    if (columns <= width() && height() == cRows)
        return;
    // Channel 64 asks for 65 columns and gets 128. Taking the present width into account keeps the
    // table from narrowing when only rows are lacking.
    const int rounded = (std::max(columns, width()) + 63) & ~63;
    Resize(hx::Point(rounded, cRows));
}

void SubscribtionStateMatrix::Set(int channel, PropertyKey row)
{
    // Tested against cRows and not the present height, because growTo creates the rows. Bad input
    // returns before the lock is taken or the table grows.
    if (channel < 0 || row < 0 || row >= cRows)
        return;
    ChangeScope change(*this);
    growTo(channel + 1);
    StatBitArray::Set(static_cast<uint32_t>(channel), static_cast<uint32_t>(row));
}

void SubscribtionStateMatrix::Reset(int channel, PropertyKey row)
{
    ChangeScope change(*this);
    if (channel >= 0 && channel < width() && hasRow(row))
        StatBitArray::Reset(static_cast<uint32_t>(channel), static_cast<uint32_t>(row));
}

void SubscribtionStateMatrix::Reset()
{
    ChangeScope change(*this);
    StatBitArray::Reset();
}

void SubscribtionStateMatrix::ResetRow(PropertyKey row)
{
    ChangeScope change(*this);
    if (hasRow(row))
        StatBitArray::Reset(hx::Rect(0, row, width(), row + 1));
}

void SubscribtionStateMatrix::ResetColumn(int channel)
{
    ChangeScope change(*this);
    if (channel >= 0 && channel < width())
        StatBitArray::Reset(hx::Rect(channel, 0, channel + 1, height()));
}

namespace {

// The number of rows both sides have from their starting rows.
int commonRows(int destRow, int destHeight, const hx::BitArray& source, int sourceRow, int rows)
{
    // A destination of 4 rows from row 1 and a source of 3 rows from row 2 share one row, even if
    // 5 are asked for. A start past the end gives 0, which makes the callers skip the merge.
    if (destRow < 0 || sourceRow < 0)
        return 0;
    return std::max(0, std::min({rows, destHeight - destRow, source.height() - sourceRow}));
}

} // namespace

void SubscribtionStateMatrix::AssignUnion(int destRow, const hx::BitArray& source, int sourceRow, int rows)
{
    ChangeScope change(*this);
    growTo(source.width());
    if (const int common = commonRows(destRow, height(), source, sourceRow, rows))
        StatBitArray::AssignUnion(destRow, source, sourceRow, common);
}

void SubscribtionStateMatrix::AssignSubtract(int destRow, const hx::BitArray& source, int sourceRow, int rows)
{
    ChangeScope change(*this);
    growTo(source.width());
    if (const int common = commonRows(destRow, height(), source, sourceRow, rows))
        StatBitArray::AssignSubtract(destRow, source, sourceRow, common);
}

bool SubscribtionStateMatrix::isSet(int channel, PropertyKey row) const
{
    hx::threading::LockableGuard guard(mutexOf(this));
    return channel >= 0 && channel < width() && hasRow(row) && IsSet(channel, row);
}

int SubscribtionStateMatrix::getSetPositions(PropertyKey row) const
{
    hx::threading::LockableGuard guard(mutexOf(this));
    return hasRow(row) ? rowCount(row) : 0;
}

uint32_t SubscribtionStateMatrix::getClientMask(PropertyKey row) const
{
    hx::threading::LockableGuard guard(mutexOf(this));
    // Covers only the first word of the row, so 0 does not prove the row empty; isSet and
    // getSetPositions see the higher channels too.
    return hasRow(row) && rowCount(row) > 0 ? grid().word(0, row) : 0u;
}

bool SubscribtionStateMatrix::hasClientRootSubscriber() const
{
    hx::threading::LockableGuard guard(mutexOf(this));
    return !clientRootRowEmpty();
}

int SubscribtionStateMatrix::bitArrayInBitArray(PropertyKey row, const hx::StatBitArray& set) const
{
    hx::threading::LockableGuard guard(mutexOf(this));
    StatBitArrayContext scratch;
    hx::StatBitArray& copy = scratch.acquire(static_cast<unsigned>(width()));
    // Copies the row alone into the scratch set, so the comparison sees no other row; a missing
    // row is compared as an empty set.
    if (hasRow(row))
        copy.AssignUnion(0, grid(), row, 1);
    return copy.bitArrayInBitArray(set.grid());
}

void SubscribtionStateMatrix::copyFrom(const SubscribtionStateMatrix& other)
{
    if (&other == this)
        return;
    hx::threading::LockableGuard theirs(mutexOf(&other));
    hx::threading::LockableGuard mine(this);
    static_cast<hx::StatBitArray&>(*this) = static_cast<const hx::StatBitArray&>(other);
    // Takes over the other matrix's time instead of stamping the present one, which is why no
    // ChangeScope is used here.
    mClientRootChangeTime = other.mClientRootChangeTime;
}

} // namespace sl

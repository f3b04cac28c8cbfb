#include "presentation/LabelBitArrayPool.h"

#include "threading/Locks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sl {

namespace {

using FreeArrays = hx::threading::CreateLockableType<std::vector<hx::StatBitArray*>>;

// Never destroyed: labels held by static objects may still give their arrays back at exit.
FreeArrays& pool()
{
    static FreeArrays* free = new FreeArrays();
    return *free;
}

} // namespace

hx::StatBitArray* AllocBitArray(unsigned width)
{
    FreeArrays& free = pool();
    hx::StatBitArray* array = nullptr;
    {
        hx::threading::LockableGuard guard(&free);
        if (!free.empty()) {
            array = free.back();
            free.pop_back();
        }
    }
    if (!array)
        array = new hx::StatBitArray();
    const int32_t columns = std::max<int32_t>(array->width(), static_cast<int32_t>(std::min<unsigned>(width, INT32_MAX)));
    const int32_t rows = std::max<int32_t>(array->height(), 1);
    if (columns != array->width() || rows != array->height())
        array->Resize(hx::Point(columns, rows));
    return array;
}

void ReleaseBitArray(hx::StatBitArray* array)
{
    if (!array)
        return;
    array->Reset();
    FreeArrays& free = pool();
    hx::threading::LockableGuard guard(&free);
    free.push_back(array);
}

} // namespace sl

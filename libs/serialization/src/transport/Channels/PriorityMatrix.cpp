#include "transport/Channels/PriorityMatrix.h"

#include "transport/Channels/FramedProtocol.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace sl {

namespace {

using Row = std::array<PriorityLevel, FramedProtocol::kPriorities>;
std::array<Row, FramedProtocol::kPriorities> gMatrix;
std::once_flag gBuilt;

void build()
{
    for (PriorityLevel first = 0; first <= FramedProtocol::kMaxPriority; ++first)
        for (PriorityLevel second = 0; second <= FramedProtocol::kMaxPriority; ++second)
            gMatrix[first][second] = std::max(first, second);
}

} // namespace

void Serial::InitPriorityMatrix()
{
    std::call_once(gBuilt, build);
}

PriorityLevel Serial::shiftedPriority(int64_t first, int64_t second)
{
    InitPriorityMatrix();
    return gMatrix[FramedProtocol::clampPriority(first)][FramedProtocol::clampPriority(second)];
}

} // namespace sl

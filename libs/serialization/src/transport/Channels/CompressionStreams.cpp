#include "transport/Channels/CompressionStreams.h"

#include "log/FullLog.h"

#include <zlib.h>

namespace sl {

struct CompressionStreams::Pair {
    z_stream deflater{};
    z_stream inflater{};
    State state = NotSetUp;
};

CompressionStreams::CompressionStreams(int level) : mLevel(level)
{
    for (auto& pair : mPairs)
        pair = std::make_unique<Pair>();
}

CompressionStreams::~CompressionStreams()
{
    reset();
}

void CompressionStreams::release(Pair& pair)
{
    if (pair.state == SetUp) {
        deflateEnd(&pair.deflater);
        inflateEnd(&pair.inflater);
    }
    pair.deflater = z_stream{};
    pair.inflater = z_stream{};
    pair.state = NotSetUp;
}

void CompressionStreams::reset()
{
    for (auto& pair : mPairs)
        release(*pair);
}

CompressionStreams::State CompressionStreams::state(PriorityLevel priority) const
{
    return FramedProtocol::isValidPriority(priority) ? mPairs[priority]->state : NotSetUp;
}

CompressionStreams::Pair* CompressionStreams::ready(PriorityLevel priority)
{
    if (!FramedProtocol::isValidPriority(priority))
        return nullptr;
    Pair& pair = *mPairs[priority];
    if (pair.state == SetUp)
        return &pair;
    if (pair.state == SettingUp)
        return nullptr;
    pair.state = SettingUp;
    int result = deflateInit2(&pair.deflater, mLevel, Z_DEFLATED, FramedProtocol::kWindowBits,
                              FramedProtocol::kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        hx::FullLog(hx::LogError) << "deflateInit2 of priority " << priority << " failed with " << result << " ("
                                  << (pair.deflater.msg ? pair.deflater.msg : "") << ")";
        pair.deflater = z_stream{};
        return nullptr;
    }
    result = inflateInit2(&pair.inflater, FramedProtocol::kWindowBits);
    if (result != Z_OK) {
        hx::FullLog(hx::LogError) << "inflateInit2 of priority " << priority << " failed with " << result << " ("
                                  << (pair.inflater.msg ? pair.inflater.msg : "") << ")";
        deflateEnd(&pair.deflater);
        pair.deflater = z_stream{};
        return nullptr;
    }
    pair.state = SetUp;
    return &pair;
}

hx::ErrorID CompressionStreams::deflate(PriorityLevel priority, hx::mem::MemoryAtomList& text)
{
    Pair* pair = ready(priority);
    if (!pair)
        return hx::dl_CompressionError;
    return text.compress(&pair->deflater, Z_SYNC_FLUSH);
}

hx::ErrorID CompressionStreams::inflate(PriorityLevel priority, hx::mem::MemoryAtomList& text, uint32_t length)
{
    Pair* pair = ready(priority);
    if (!pair)
        return hx::dl_CompressionError;
    if (text.decompress(&pair->inflater, static_cast<int>(length), length) != hx::NoError || text.length() != length)
        return hx::sl_DataContentError;
    return hx::NoError;
}

} // namespace sl

#pragma once
// One message package: the text part (the encoded message), the binary part (the bytes of
// the message's binary values, the package's own byte list), the transport properties that
// decide its priority, the channel it came from and the time it was made. Packages are many
// and short-lived: they come from a pool of their own. A package is shared through SmartPtr
// and not changed once handed to the transport; copies share the bytes of both parts.
//
// The stream operators write and read the binary part, lengths and numbers little-endian.
// A read that finds fewer bytes than it needs (also fewer than a length prefix claims)
// takes nothing, leaves its target unchanged and records sl_DataContentError; every later
// read then fails the same way, so a damaged package is never read out of step.

#include "ErrorID.h"
#include "mem/CachingAllocator.h"
#include "mem/MemoryAtomList.h"
#include "presentation/TransportProperties.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>
#include <utility>

namespace sl {

class SerialScatterGather : public hx::smart_ptr::Obj,
                            public hx::mem::MemoryAtomList,
                            public hx::mem::CachingAllocator<SerialScatterGather, 2, 16350> {
public:
    static constexpr int32_t kNoChannel = -2;

    SerialScatterGather() = default;
    // The flags have no effect.
    SerialScatterGather(bool, bool) {}
    // Shares the bytes of both parts; copies properties, priority, channel and time.
    SerialScatterGather(const SerialScatterGather& other) = default;
    SerialScatterGather& operator=(const SerialScatterGather&) = delete;
    ~SerialScatterGather() override = default;

    hx::mem::MemoryAtomList& textPart() { return mText; }
    const hx::mem::MemoryAtomList& textPart() const { return mText; }
    hx::mem::MemoryAtomList& binaryPart() { return *this; }
    const hx::mem::MemoryAtomList& binaryPart() const { return *this; }

    // The priority becomes the properties' level, 0 without properties.
    void SetStackProperties(const SmartPtr<TransportProperties>& properties);
    void SetApplicationProperties(const SmartPtr<TransportProperties>& properties);
    const SmartPtr<TransportProperties>& stackProperties() const { return mStackProperties; }
    const SmartPtr<TransportProperties>& applicationProperties() const { return mApplicationProperties; }
    PriorityLevel priority() const { return mPriority; }

    int32_t sourceChannel() const { return mSourceChannel; }
    void setSourceChannel(int32_t channel) { mSourceChannel = channel; }
    uint64_t creationTime() const { return mCreationTime; }
    void setCreationTime(uint64_t milliseconds) { mCreationTime = milliseconds; }

    // The first failed read, NoError while every read found its bytes.
    hx::ErrorID readError() const { return mReadError; }

    SerialScatterGather& operator<<(const std::string& s);
    SerialScatterGather& operator>>(std::string& s);
    SerialScatterGather& operator<<(std::pair<const void*, unsigned> bytes);
    SerialScatterGather& operator<<(std::pair<void*, unsigned> bytes);
    SerialScatterGather& operator>>(std::pair<void*, unsigned> bytes);
    // The list's length, then a shared copy of its bytes.
    SerialScatterGather& operator<<(const hx::mem::MemoryAtomList& list);
    // A length, then that many bytes moved to the end of the list.
    SerialScatterGather& operator>>(hx::mem::MemoryAtomList& list);
    SerialScatterGather& operator<<(unsigned long value);
    SerialScatterGather& operator>>(unsigned long& value);

private:
    // Runs a read unless an earlier one failed; records its failure.
    template <class Read> SerialScatterGather& guardedRead(Read read);

    hx::mem::MemoryAtomList mText;
    SmartPtr<TransportProperties> mApplicationProperties;
    SmartPtr<TransportProperties> mStackProperties;
    PriorityLevel mPriority = 0;
    int32_t mSourceChannel = kNoChannel;
    uint64_t mCreationTime = 0;
    hx::ErrorID mReadError = hx::NoError;
};

} // namespace sl

#include "presentation/SerialScatterGather.h"

#include "tools/NeverDestroyed.h"

namespace sl {
namespace {

// Never destroyed: a network thread reads a package's priority as it sends, also while exit
// destroys the process's statics.
hx::tools::NeverDestroyed<hx::threading::Lockable> gKeptTransportPropertiesLock;

} // namespace

hx::threading::Lockable& TransportProperties::g_lock = gKeptTransportPropertiesLock.value;

PriorityLevel TransportProperties::level() const
{
    hx::threading::LockableGuard guard(&g_lock);
    return mLevel;
}

void TransportProperties::setLevel(PriorityLevel level)
{
    hx::threading::LockableGuard guard(&g_lock);
    mLevel = level;
}

void SerialScatterGather::SetStackProperties(const SmartPtr<TransportProperties>& properties)
{
    mStackProperties = properties;
    mPriority = properties ? properties->level() : 0;
}

void SerialScatterGather::SetApplicationProperties(const SmartPtr<TransportProperties>& properties)
{
    mApplicationProperties = properties;
}

template <class Read> SerialScatterGather& SerialScatterGather::guardedRead(Read read)
{
    if (mReadError == hx::NoError)
        mReadError = read();
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(const std::string& s)
{
    MemoryAtomList::operator<<(s);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(std::string& s)
{
    return guardedRead([this, &s] { return MemoryAtomList::operator>>(s); });
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<const void*, unsigned> bytes)
{
    push_back(bytes.first, bytes.second);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<void*, unsigned> bytes)
{
    return *this << std::pair<const void*, unsigned>(bytes.first, bytes.second);
}

SerialScatterGather& SerialScatterGather::operator>>(std::pair<void*, unsigned> bytes)
{
    return guardedRead([this, bytes] { return pop_front(bytes.first, bytes.second); });
}

SerialScatterGather& SerialScatterGather::operator<<(const hx::mem::MemoryAtomList& list)
{
    const MemoryAtomList source(list); // fixed, also when it is this package's own part
    push_back_le32(source.length());
    source.peek(*this);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(hx::mem::MemoryAtomList& list)
{
    return guardedRead([this, &list] {
        uint32_t n = 0;
        if (hx::ErrorID error = peek_front_prefixed_length(n))
            return error;
        pop_front(4);
        return pop_front(list, n);
    });
}

SerialScatterGather& SerialScatterGather::operator<<(unsigned long value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
    push_back(bytes, 8);
    return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(unsigned long& value)
{
    return guardedRead([this, &value] {
        unsigned char bytes[8];
        if (hx::ErrorID error = pop_front(bytes, 8))
            return error;
        uint64_t read = 0;
        for (int i = 7; i >= 0; --i)
            read = read << 8 | bytes[i];
        value = static_cast<unsigned long>(read);
        return hx::NoError;
    });
}

} // namespace sl

#include "presentation/ISerializable.h"

#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <ostream>

namespace sl {

namespace {

SmartPtr<SerialScatterGather> packageOf(const ISerializable& object, SmartPtr<XmlMessage>& message)
{
    message = new XmlMessage();
    object.serialize(*message);
    return message->GetBinaryPackage();
}

bool sameBytes(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b)
{
    return hx::mem::MemoryAtomList::compare(a, b, nullptr) == 0;
}

} // namespace

ISerializable::~ISerializable()
{
    addLifeCycleMark(cDestroyedMark);
}

bool ISerializable::equals(const ISerializable& other) const
{
    SmartPtr<XmlMessage> mine, theirs;
    const SmartPtr<SerialScatterGather> a = packageOf(*this, mine);
    const SmartPtr<SerialScatterGather> b = packageOf(other, theirs);
    return sameBytes(a->textPart(), b->textPart()) && sameBytes(a->binaryPart(), b->binaryPart());
}

std::ostream& operator<<(std::ostream& os, const ISerializable& object)
{
    SmartPtr<XmlMessage> message;
    const SmartPtr<SerialScatterGather> package = packageOf(object, message);
    return os << *message << '\n' << package->binaryPart();
}

} // namespace sl

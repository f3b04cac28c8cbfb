#include "presentation/IProperty.h"

#include "presentation/Message.h"
#include "presentation/ReflectedMembers.h"
#include "presentation/RemoteObjectHooks.h"

namespace sl {

IProperty::IProperty() : mOriginChannel(currentChannel())
{
    addLifeCycleMark(cConstructedMark);
}

IProperty::IProperty(const IProperty& other) : ISerializable(other), mOriginChannel(currentChannel())
{
    addLifeCycleMark(cCopiedMark);
}

IProperty::~IProperty()
{
    addLifeCycleMark(cDestroyingMark);
    addLifeCycleMark(cDestroyedMark);
}

const TypeInfo* IProperty::getTypeInfo() const
{
    const TypeInfo* record = mRecord.load();
    if (!record) {
        record = initTypeInfo();
        mRecord.store(record);
    }
    return record;
}

void IProperty::serialize(Message& message) const
{
    const TypeInfo* record = getTypeInfo();
    Message::WriteComplexType complex(message, record->GetXmlName_c_str());
    rawSerialize(message, record, 0);
}

void IProperty::rawSerialize(Message& message, const TypeInfo* record, int depth) const
{
    if (const TypeInfo* base = record->GetBaseClass())
        rawSerialize(message, base, depth + 1);
    writeOwnMembers(message, this, record);
}

ISerializable* IProperty::deserialize(Message& message)
{
    Message::ReadComplexType complex(message);
    return rawDeserialize(this, message, getTypeInfo());
}

ISerializable* IProperty::rawDeserialize(ISerializable* object, Message& message, const TypeInfo* record)
{
    if (const TypeInfo* base = record->GetBaseClass())
        rawDeserialize(object, message, base);
    readOwnMembers(object, message, record);
    return object;
}

void IProperty::onFinishReflectionSetup(TypeInfo* record)
{
    const uint64_t trait = record->GetCustomTrait(C_BEHAVIOUR_TRAIT);
    const uint64_t bits = trait == TypeInfo::cNoCustomTrait ? cDataBehaviour : trait | cDataBehaviour;
    record->SetCustomTrait(C_BEHAVIOUR_TRAIT, bits);
    ISerializable::onFinishReflectionSetup(record);
}

} // namespace sl

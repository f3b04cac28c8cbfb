#include "presentation/IProperty.h"

#include "presentation/Message.h"
#include "presentation/RemoteObjectHooks.h"

namespace sl {

namespace {

// Constant members, and pointers to constant values, are never written or read.
bool isTransferred(const TypeInfo* type)
{
    if (type->HasTrait(TypeInfo::IS_CONST))
        return false;
    const auto& arguments = type->GetArgumentTypes();
    return !(type->HasTrait(TypeInfo::IS_POINTER) && !arguments.empty() && arguments[0]->HasTrait(TypeInfo::IS_CONST));
}

void* memberAddress(const ISerializable* object, const PropertyInfo* property)
{
    if (property->GetType()->HasTrait(TypeInfo::IS_STATIC))
        return reinterpret_cast<void*>(static_cast<uintptr_t>(property->GetOffset()));
    auto* origin = reinterpret_cast<unsigned char*>(const_cast<ISerializable*>(object));
    return origin + property->GetOffset();
}

} // namespace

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
    for (const PropertyInfo* property : record->GetProperties()) {
        const TypeInfo* type = property->GetType();
        if (isTransferred(type) && type->GetSerializer())
            type->GetSerializer()(message, memberAddress(this, property));
    }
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
    for (const PropertyInfo* property : record->GetProperties()) {
        const TypeInfo* type = property->GetType();
        if (isTransferred(type) && type->GetDeserializer())
            type->GetDeserializer()(memberAddress(object, property), message);
    }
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

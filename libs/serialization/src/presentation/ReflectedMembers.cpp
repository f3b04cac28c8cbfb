#include "presentation/ReflectedMembers.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/ISerializable.h"

#include <cstdint>

namespace sl {

namespace {

bool isTransferred(const TypeInfo* type)
{
    if (type->HasTrait(TypeInfo::IS_CONST))
        return false;
    const auto& arguments = type->GetArgumentTypes();
    return !(type->HasTrait(TypeInfo::IS_POINTER) && !arguments.empty() && arguments[0]->HasTrait(TypeInfo::IS_CONST));
}

// A static member's offset is its absolute address; others count from the serializable part.
void* memberAddress(const ISerializable* object, const PropertyInfo* property)
{
    if (property->GetType()->HasTrait(TypeInfo::IS_STATIC))
        return reinterpret_cast<void*>(static_cast<uintptr_t>(property->GetOffset()));
    auto* origin = reinterpret_cast<unsigned char*>(const_cast<ISerializable*>(object));
    return origin + property->GetOffset();
}

} // namespace

void writeOwnMembers(Message& message, const ISerializable* object, const TypeInfo* record)
{
    for (const PropertyInfo* property : record->GetProperties()) {
        const TypeInfo* type = property->GetType();
        if (isTransferred(type) && type->GetSerializer())
            type->GetSerializer()(message, memberAddress(object, property));
    }
}

void readOwnMembers(ISerializable* object, Message& message, const TypeInfo* record)
{
    for (const PropertyInfo* property : record->GetProperties()) {
        const TypeInfo* type = property->GetType();
        if (isTransferred(type) && type->GetDeserializer())
            type->GetDeserializer()(memberAddress(object, property), message);
    }
}

} // namespace sl

#pragma once
// The root of every object that writes itself into a message and reads itself back. The value
// serializers reach reflected classes through these virtual operations, and the type
// repository creates objects of this kind by name.

#include "presentation/CppTypeInfo.h"
#include "smart_ptr/SmartPtr.h"

#include <iosfwd>
#include <string>

namespace sl {

class Message;

class ISerializable : public hx::smart_ptr::Obj {
public:
    static constexpr const char* C_BEHAVIOUR_TRAIT = "IEX_BEHAVIOUR_TRAIT";
    static constexpr hx::LifeCycleState cDestroyedMark = 536870912;

    ISerializable() = default;
    ISerializable(const ISerializable& other) = default;
    ISerializable& operator=(const ISerializable& other) = default;
    ~ISerializable() override;

    virtual void serialize(Message& message) const = 0;
    // Answers the object that now holds the value, normally this one.
    virtual ISerializable* deserialize(Message& message) = 0;
    virtual ISerializable* rawDeserialize(Message& message) { return deserialize(message); }
    virtual int32_t getWorkBehaviour() const { return cDataBehaviour; }
    // Called on every object a factory creates.
    virtual void configure(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                           unsigned first, unsigned second)
    {
    }

    // The base itself has no record.
    static TypeInfo* getStaticTypeInfo() { return nullptr; }
    // The record of the object's own class, which every reflected class gives; null here.
    virtual const TypeInfo* initTypeInfo() const { return getStaticTypeInfo(); }
    static void onFinishReflectionSetup(TypeInfo*) {}

    // A new X made from empty values, configured with the five factory arguments.
    template <class X>
    static X* Create(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag, unsigned first,
                     unsigned second)
    {
        X* object = new X();
        object->configure(instanceName, behaviour, flag, first, second);
        return object;
    }

    // True when both objects serialize to the same bytes, text and binary appendix.
    bool equals(const ISerializable& other) const;
};

// The object as an XML message, a line end, and its binary appendix.
std::ostream& operator<<(std::ostream& os, const ISerializable& object);

} // namespace sl

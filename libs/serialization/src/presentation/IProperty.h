#pragma once
// The base of plain reflected value objects (configuration records, window properties,
// process options and the like). It has no code of its own per class: it writes and reads
// exactly the members its class record lists, base class members first, each through its
// type's descriptor. Members are matched by position: the reader expects the members of the
// writer's record in the same order.

#include "presentation/ClassRecord.h"
#include "presentation/ISerializable.h"

#include <atomic>
#include <cstdint>

namespace sl {

class IProperty : public ISerializable {
    SL_REFLECTED_CLASS(IProperty, "sl::IProperty")

public:
    static constexpr hx::LifeCycleState cConstructedMark = 8192;
    static constexpr hx::LifeCycleState cCopiedMark = 2048;
    static constexpr hx::LifeCycleState cDestroyingMark = 32768;
    static constexpr hx::LifeCycleState cDestroyedMark = 33554432;

    IProperty();
    // Copies nothing: the copy has its own origin channel and record cache.
    IProperty(const IProperty& other);
    // Assigns nothing; derived classes copy their own members.
    IProperty& operator=(const IProperty&) { return *this; }
    ~IProperty() override;

    void serialize(Message& message) const override;
    ISerializable* deserialize(Message& message) override;
    void configure(const std::string&, BehaviourTraitsConstants, bool, unsigned, unsigned) override {}
    using ISerializable::rawDeserialize;

    // The members of `record` and its bases, starting from this object.
    void rawSerialize(Message& message, const TypeInfo* record, int depth) const;
    static ISerializable* rawDeserialize(ISerializable* object, Message& message, const TypeInfo* record);

    // This object's class record, cached on first use.
    const TypeInfo* getTypeInfo() const;
    // The channel of the message being dispatched when the object was made; -2 for none.
    int32_t originChannel() const { return mOriginChannel; }

    static void describe(ClassDescription<IProperty>&) {}
    // Every class derived from IProperty carries the data role 64 in its behaviour trait.
    static void onFinishReflectionSetup(TypeInfo* record);

private:
    int32_t mOriginChannel;
    mutable std::atomic<const TypeInfo*> mRecord{nullptr};
};

} // namespace sl

#pragma once
// The classes one communication end can create by name. Classes are registered under their XML
// name and under each role bit of their behaviour, so that one XML name can stand for the
// client class of a window on one end and its server class on the other. Every operation holds
// the repository's recursive lock, also around a factory call, so a factory may use the same
// repository again on the same thread.

#include "presentation/CppTypeInfo.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

// When `name` ends with "RMI", "Server", "Proxy", "Client" or "Data" (tested in this order):
// `base` without it, `suffix` it, and its role bit (4, 8, 16, 32, 64); otherwise `base` is the
// whole name, `suffix` empty and the answer 1.
int32_t splitObjectType(std::string& base, std::string& suffix, const std::string& name);

class TypeRepository : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    using StaticMethod = std::pair<std::string, const MethodInfo*>;
    static constexpr BehaviourTraitsConstants cAllBehaviours = static_cast<BehaviourTraitsConstants>(-1);

    // Registers a record that has a factory (others are ignored) under (name, 0) and, when its
    // behaviour trait masked with `mask` is at most 64, under (name, bit) for each of its bits;
    // then its static methods and those of its bases.
    void SetType(const std::string& name, const TypeInfo* record, BehaviourTraitsConstants mask);
    void SetType(const TypeInfo* record) { SetType(record->GetXmlName(), record, cAllBehaviours); }
    void SetType(const TypeInfo* record, BehaviourTraitsConstants mask) { SetType(record->GetXmlName(), record, mask); }
    void SetType(const std::string& name, const TypeInfo* record) { SetType(name, record, cAllBehaviours); }
    void SetType(const std::vector<const TypeInfo*>& records, BehaviourTraitsConstants mask = cAllBehaviours);

    void InsertStaticMethods(const TypeInfo* record);
    // The record's own static methods leave the table; its bases' stay.
    void RemoveStaticMethods(const TypeInfo* record);
    // Every entry of the record's XML name that holds this record, and its own static methods.
    void RemoveType(const TypeInfo* record);

    // The record registered under every set bit of `behaviour`, null when the bits name
    // different records or none (behaviour 0 finds nothing).
    const TypeInfo* GetType(const std::string& name, BehaviourTraitsConstants behaviour);
    // The entry of that name with the smallest behaviour, when its record carries that XML name.
    const TypeInfo* GetType(const std::string& name);
    bool HasType(const std::string& name);
    bool HasType(const std::string& name, BehaviourTraitsConstants behaviour)
    {
        return GetType(name, behaviour) != nullptr;
    }

    // A new object of the class registered for `typeName` without its role suffix. With
    // `expected`, only a class that is `expected` or derives from it is created.
    ISerializable* Create(const std::string& typeName, BehaviourTraitsConstants behaviour,
                          const std::string& instanceName, bool flag, const LifeCycleCfg& config,
                          const TypeInfo* expected = nullptr);
    // Create for the behaviour of the object whose method runs on the calling thread (64 when
    // none), falling back to 64. When `expected` keeps a class of another type from being
    // created, the running method's result becomes sl_WrongType and `namesOtherClass` is set.
    ISerializable* ContextAwareCreate(const std::string& typeName, const TypeInfo* expected = nullptr,
                                      bool* namesOtherClass = nullptr);

    // The (XML name, method) registered for a static method's address; an empty name and null
    // when none.
    const StaticMethod& GetMethodNameHelper(const unsigned char* address, int length);

private:
    using Key = std::pair<std::string, int32_t>;

    std::map<Key, const TypeInfo*> mTypes;
    std::map<MethodAddress, StaticMethod> mStaticMethods;
};

} // namespace sl

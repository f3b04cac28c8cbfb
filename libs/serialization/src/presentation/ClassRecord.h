#pragma once
// How a class describes itself. A reflected class names itself explicitly (template arguments
// spelt out, never taken from compiler signatures) and lists its base, behaviour, remote
// methods and members once, in a static `describe`:
//
//   class Settings : public sl::IProperty {
//       SL_REFLECTED_CLASS(Settings, "app::Settings")
//   public:
//       static void describe(sl::ClassDescription<Settings>& c)
//       {
//           c.base<sl::IProperty>();
//           c.property("mPort", &Settings::mPort);
//       }
//       int mPort = 0;
//   };
//
// The record is built on the first request under gCreateTypeLock and kept for the process.
// Remote methods are identified by their compile-time identity (methodOf), not by address:
// the compiler may fold two methods with identical bodies into one address.

#include "ClassVersion.h"
#include "Reflection.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/ISerializable.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace sl {

// Every reflected class carries this revision as version and compatibility.
constexpr const char* cClassRevision = "Revision: 1.29 $";

namespace reflection {

// Member offsets are measured from the object's serializable part, the address the property
// readers and writers start from. The probe object is never constructed; only addresses are
// computed from it.
template <class X> const unsigned char* probeObject()
{
    alignas(X) static unsigned char storage[sizeof(X)];
    return storage;
}

template <class X, class M> uint64_t memberOffset(M X::*member)
{
    const X* object = reinterpret_cast<const X*>(probeObject<X>());
    const auto* origin = reinterpret_cast<const unsigned char*>(static_cast<const ISerializable*>(object));
    return static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(&(object->*member)) - origin);
}

template <class X, class Base> uint64_t baseOffset()
{
    const X* object = reinterpret_cast<const X*>(probeObject<X>());
    return static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(static_cast<const Base*>(object))
                                 - reinterpret_cast<const unsigned char*>(object));
}

template <class T> using ArgumentProperty = RpcProperty<std::remove_cv_t<std::remove_reference_t<T>>>;

} // namespace reflection

// The signature of a method type, one per type: the result and argument descriptors.
template <class Method> struct MethodSignature;

template <class R, class... Args> struct SignatureOf {
    static const SignatureInfo* get(bool isStatic)
    {
        static SignatureInfo* slot = nullptr;
        const TypeInfo* types[] = {reflection::ArgumentProperty<R>::getStaticTypeInfo(),
                                   reflection::ArgumentProperty<Args>::getStaticTypeInfo()...};
        return MethodInfo::GetSignature(&slot, types, sizeof...(Args) + 1, isStatic);
    }
};
template <class R, class X, class... Args> struct MethodSignature<R (X::*)(Args...)> {
    static const SignatureInfo* get() { return SignatureOf<R, Args...>::get(false); }
};
template <class R, class X, class... Args> struct MethodSignature<R (X::*)(Args...) const> {
    static const SignatureInfo* get() { return SignatureOf<R, Args...>::get(false); }
};
template <class R, class... Args> struct MethodSignature<R (*)(Args...)> {
    static const SignatureInfo* get() { return SignatureOf<R, Args...>::get(true); }
};

// The record of one method, found by the method itself: distinct methods are distinct
// template arguments whatever their addresses.
template <auto Method> struct MethodSlot {
    static inline const MethodInfo* gMethod = nullptr;
};

// The method record of X's method; builds X's record first. Null when X does not list it.
template <class X, auto Method> const MethodInfo* methodOf()
{
    X::getStaticTypeInfo();
    return MethodSlot<Method>::gMethod;
}

class IExternizable;
template <class Method> class RpcCall;

// The method record of a class: a record that runs the method for the member functions of
// remotable classes, a plain description for all others (static ones included, which a caller
// reaches through the record's address).
template <class X, class Method>
using DefaultMethodCall =
    std::conditional_t<std::is_base_of_v<IExternizable, X> && std::is_member_function_pointer_v<Method>,
                       RpcCall<Method>, MethodInfo>;

template <class X> class ClassDescription {
public:
    explicit ClassDescription(TypeInfo& record) : mRecord(record) {}

    TypeInfo& record() { return mRecord; }

    // The one reflected base class.
    template <class Base> void base()
    {
        TypeInfo::LinkParentAndDerived(Base::getStaticTypeInfo(), reflection::baseOffset<X, Base>(), &mRecord);
    }
    // The class's fixed behaviour bits.
    void behaviour(uint64_t bits) { mRecord.SetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT, bits); }
    // The XML name used in place of the class name.
    void xmlName(const char* name) { mRecord.Annotations()[TypeInfo::cOverwriteXmlTypeName] = name; }

    // A data member; a constant one is listed but never written or read.
    template <class M> void property(const char* name, M X::*member)
    {
        using Property = RpcProperty<std::remove_const_t<M>, std::is_const_v<M> ? TypeInfo::IS_CONST : 0u>;
        mRecord.CreateAndAddPropertyInfo(name, Property::getStaticTypeInfo(), reflection::memberOffset(member));
    }
    // A member of a plain member value, listed under its own name ("mData_mLogin").
    template <class M, class V> void nestedProperty(const char* name, V X::*outer, M V::*inner)
    {
        using Property = RpcProperty<std::remove_const_t<M>, std::is_const_v<M> ? TypeInfo::IS_CONST : 0u>;
        const V* value = reinterpret_cast<const V*>(reflection::probeObject<V>());
        const auto innerOffset = static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(&(value->*inner))
                                                       - reinterpret_cast<const unsigned char*>(value));
        mRecord.CreateAndAddPropertyInfo(name, Property::getStaticTypeInfo(),
                                         reflection::memberOffset(outer) + innerOffset);
    }
    // A static member, listed at its absolute address.
    template <class M> void staticProperty(const char* name, M* address)
    {
        constexpr unsigned flags = TypeInfo::IS_STATIC | (std::is_const_v<M> ? TypeInfo::IS_CONST : 0u);
        using Property = RpcProperty<std::remove_const_t<M>, flags>;
        mRecord.CreateAndAddPropertyInfo(name, Property::getStaticTypeInfo(), reinterpret_cast<uintptr_t>(address));
    }
    // An enumerator of a flag enumeration, shown as a constant member (never serialized).
    template <auto Value> void enumConstant(const char* name)
    {
        static const int value = static_cast<int>(Value);
        using Property = RpcProperty<decltype(Value), TypeInfo::IS_CONST | TypeInfo::IS_STATIC>;
        mRecord.CreateAndAddPropertyInfo(name, Property::getStaticTypeInfo(), reinterpret_cast<uintptr_t>(&value));
    }
    // A remotely callable method. Call is the method record to create, constructible like
    // MethodInfo; remotable classes get records that can run the method.
    template <auto Method, class Call = DefaultMethodCall<X, decltype(Method)>>
    void method(const char* name, int role, PriorityLevel priority = 0)
    {
        const MethodAddress address = MethodAddress::of(Method);
        auto* call = new Call(name, role, MethodSignature<decltype(Method)>::get(), address.data(),
                              static_cast<int>(MethodAddress::cSize), priority);
        gAllocatedMethods().insert(call);
        mRecord.AddMethod(call);
        MethodSlot<Method>::gMethod = call;
    }

private:
    TypeInfo& mRecord;
};

// The set-up of X's class record, the body of X::getStaticTypeInfo().
template <class X> class ClassRecord {
public:
    static TypeInfo* get()
    {
        // Once set up, the record is published a second time for looks without a hold.
        static TypeInfo* setUpRecord = nullptr;
        if (TypeInfo* record = __atomic_load_n(&setUpRecord, __ATOMIC_ACQUIRE))
            return record;
        static TypeInfo* thisTypePtr = nullptr;
        {
            CreateTypeReadHold hold;
            if (thisTypePtr)
                return thisTypePtr;
        }
        hx::threading::UpgradeReaderLock write(&gCreateTypeLock);
        if (!thisTypePtr) {
            // Published before it is filled: a member type that points back to X finds it.
            thisTypePtr = X::GetTypeInfoLocation();
            setUp(*thisTypePtr);
            __atomic_store_n(&setUpRecord, thisTypePtr, __ATOMIC_RELEASE);
        }
        return thisTypePtr;
    }

    static ISerializable* create(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                                 unsigned first, unsigned second)
    {
        if constexpr (std::is_abstract_v<X>)
            return nullptr;
        else
            return ISerializable::Create<X>(instanceName, behaviour, flag, first, second);
    }

private:
    static void setUp(TypeInfo& record)
    {
        static const ClassVersion versionInfo(ClassVersion::ReflectedClass, record.GetTypeName_c_str(), cClassRevision,
                                              cClassRevision);
        record.SetClassVersion(&versionInfo);
        if constexpr (!std::is_abstract_v<X>)
            record.SetFactory(&X::CreateClass_);
        record.Annotations()[TypeInfo::cDeclarationPath] = X::GetDeclPos();
        record.Annotations()[TypeInfo::cDeclarationLine] = std::to_string(X::GetDeclLine());
        ClassDescription<X> description(record);
        X::describe(description);
        TypeInfo::onFinishReflectionSetup(&record);
        X::onFinishReflectionSetup(&record);
    }
};

} // namespace sl

// The reflection members of class X, whose qualified name is `qualifiedName` (a text
// expression; a class template composes it from its arguments' names).
#define SL_REFLECTED_CLASS(X, qualifiedName)                                                                    \
public:                                                                                                         \
    using ReflectedSelf = X;                                                                                    \
    static sl::TypeInfo* getStaticTypeInfo() { return sl::ClassRecord<X>::get(); }                              \
    static sl::TypeInfo* GetTypeInfoLocation()                                                                  \
    {                                                                                                           \
        static sl::TypeInfo thisClass(qualifiedName, sl::TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);        \
        return &thisClass;                                                                                      \
    }                                                                                                           \
    static const std::string& GetDeclPos()                                                                      \
    {                                                                                                           \
        static const std::string gFile = __FILE__;                                                              \
        return gFile;                                                                                           \
    }                                                                                                           \
    static int GetDeclLine() { return __LINE__; }                                                               \
    static sl::ISerializable* CreateClass_(const std::string& instanceName, sl::BehaviourTraitsConstants behaviour, \
                                           bool flag, unsigned first, unsigned second)                          \
    {                                                                                                           \
        return sl::ClassRecord<X>::create(instanceName, behaviour, flag, first, second);                        \
    }                                                                                                           \
    const sl::TypeInfo* initTypeInfo() const override                                                           \
    {                                                                                                           \
        sl::CreateTypeReadHold hold;                                                                            \
        return getStaticTypeInfo();                                                                             \
    }                                                                                                           \
                                                                                                                \
private:

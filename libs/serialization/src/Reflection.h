#pragma once
// Value descriptors: RpcProperty<T, F> gives every type that occurs as a member, a call
// argument or a call result its names, trait bits and the two callbacks that write a value of
// it into a message and read it back. F adds member flags (TypeInfo::IS_CONST, IS_STATIC).
//
// Kinds: built-in scalars, geometry, enumerations (written as signed 32-bit integers),
// reflected classes (their class record serves as descriptor), plain classes with their own
// serialize/deserialize, pointers and SmartPtr, sequences, sets, maps, multimaps and pairs.
// Reading a pointer creates its object: a reflected pointee through the message's type
// repository, accepted only when the created class is the pointee's class or derives from it.

#include "TypeNames.h"
#include "graphic/Geometry.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/ISerializable.h"
#include "presentation/Message.h"
#include "presentation/NameParts.h"
#include "presentation/RemoteObjectHooks.h"
#include "presentation/TypeRepository.h"
#include "time/DateTime.h"

#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sl {

template <class T, unsigned F = 0, class = void> class RpcProperty;

// Native and XML names of the built-in value types.
template <class T> struct TypeName;

#define SL_BUILTIN_TYPE_NAME(T, cpp, xml)                   \
    template <> struct TypeName<T> {                        \
        static constexpr const char* mCppName = cpp;        \
        static constexpr const char* mXmlName = xml;        \
    };
SL_BUILTIN_TYPE_NAME(bool, "bool", "xs:boolean")
SL_BUILTIN_TYPE_NAME(short, "signed short", "xs:int")
SL_BUILTIN_TYPE_NAME(unsigned short, "unsigned short", "xs:int")
SL_BUILTIN_TYPE_NAME(int, "signed int", "xs:int")
SL_BUILTIN_TYPE_NAME(unsigned int, "unsigned int", "xs:int")
SL_BUILTIN_TYPE_NAME(float, "float", "xs:float")
SL_BUILTIN_TYPE_NAME(double, "double", "xs:double")
SL_BUILTIN_TYPE_NAME(tm, "tm", "xs:dateTime")
SL_BUILTIN_TYPE_NAME(hx::time::DateTime, "hx::time::DateTime", "xs:dateTime")
SL_BUILTIN_TYPE_NAME(unsigned long, "ACE_UINT64", "xs:long")
SL_BUILTIN_TYPE_NAME(long, "ACE_INT64", "xs:long")
SL_BUILTIN_TYPE_NAME(std::string, "std::string", "xs:string")
SL_BUILTIN_TYPE_NAME(hx::mem::MemoryAtomList, "hx::mem::MemoryAtomList", "sl:byteArray")
SL_BUILTIN_TYPE_NAME(hx::Point, "hx::Point", "sl:Point")
SL_BUILTIN_TYPE_NAME(hx::Rect, "hx::Rect", "sl:Rect")
SL_BUILTIN_TYPE_NAME(hx::Region, "hx::Region", "sl:Region")
#undef SL_BUILTIN_TYPE_NAME

namespace reflection {

// The message operations of each scalar.
inline void writeScalar(Message& m, const bool& v) { m.WriteBool(v); }
inline void writeScalar(Message& m, const short& v) { m.WriteSignedShort(v); }
inline void writeScalar(Message& m, const unsigned short& v) { m.WriteUnsignedShort(v); }
inline void writeScalar(Message& m, const int& v) { m.WriteSignedInt(v); }
inline void writeScalar(Message& m, const unsigned int& v) { m.WriteUnsignedInt(v); }
inline void writeScalar(Message& m, const long& v) { m.WriteSignedLong(v); }
inline void writeScalar(Message& m, const unsigned long& v) { m.WriteUnsignedLong(v); }
inline void writeScalar(Message& m, const float& v) { m.WriteFloat(v); }
inline void writeScalar(Message& m, const double& v) { m.WriteDouble(v); }
inline void writeScalar(Message& m, const std::string& v) { m.WriteString(v); }
inline void writeScalar(Message& m, const hx::mem::MemoryAtomList& v) { m.WriteBinary(v); }
inline void writeScalar(Message& m, const hx::Point& v) { m.WritePoint(v); }
inline void writeScalar(Message& m, const hx::Rect& v) { m.WriteRect(v); }
inline void writeScalar(Message& m, const hx::Region& v) { m.WriteRegion(v); }
inline void writeScalar(Message& m, const tm& v) { m.WriteDateTime(v); }
inline void writeScalar(Message& m, const hx::time::DateTime& v) { m.WriteDateTime(v); }

inline void readScalar(Message& m, bool& v) { m.ReadBool(v); }
inline void readScalar(Message& m, short& v) { m.ReadSignedShort(v); }
inline void readScalar(Message& m, unsigned short& v) { m.ReadUnsignedShort(v); }
inline void readScalar(Message& m, int& v) { m.ReadSignedInt(v); }
inline void readScalar(Message& m, unsigned int& v) { m.ReadUnsignedInt(v); }
inline void readScalar(Message& m, long& v) { m.ReadSignedLong(v); }
inline void readScalar(Message& m, unsigned long& v) { m.ReadUnsignedLong(v); }
inline void readScalar(Message& m, float& v) { m.ReadFloat(v); }
inline void readScalar(Message& m, double& v) { m.ReadDouble(v); }
inline void readScalar(Message& m, std::string& v) { m.ReadString(v); }
// The reader appends to an empty buffer, so the old bytes go first.
inline void readScalar(Message& m, hx::mem::MemoryAtomList& v)
{
    v.clear();
    m.ReadBinary(v);
}
inline void readScalar(Message& m, hx::Point& v) { m.ReadPoint(v); }
inline void readScalar(Message& m, hx::Rect& v) { m.ReadRect(v); }
inline void readScalar(Message& m, hx::Region& v) { m.ReadRegion(v); }
inline void readScalar(Message& m, tm& v) { m.ReadDateTime(v); }
inline void readScalar(Message& m, hx::time::DateTime& v) { m.ReadDateTime(v); }

template <class T, class = void> struct IsBuiltin : std::false_type {};
template <class T> struct IsBuiltin<T, std::void_t<decltype(TypeName<T>::mXmlName)>> : std::true_type {};

template <class T> constexpr bool isGeometry =
    std::is_same_v<T, hx::Point> || std::is_same_v<T, hx::Rect> || std::is_same_v<T, hx::Region>;

// A class that declares its own reflection (see ClassRecord.h); a derived class that does
// not is no reflected class of its own.
template <class T, class = void> struct IsReflected : std::false_type {};
template <class T>
struct IsReflected<T, std::void_t<typename T::ReflectedSelf>> : std::is_same<typename T::ReflectedSelf, T> {};

template <class T, class = void> struct HasOwnSerialization : std::false_type {};
template <class T>
struct HasOwnSerialization<T, std::void_t<decltype(std::declval<const T&>().serialize(std::declval<Message&>())),
                                          decltype(std::declval<T&>().deserialize(std::declval<Message&>()))>>
    : std::true_type {};

// Error lines of the values that cannot travel.
void logUnknownType(bool writing);

// Writes the reference that stands for a null object.
inline void writeNullReference(Message& message, const char* typeName)
{
    Message::WriteReference reference(message, typeName, cNullObjectName);
}

// Passes over one complex value that has no object to go into.
inline void skipComplexValue(Message& message)
{
    Message::ReadComplexType skipped(message);
}

// The descriptor slot of a value kind whose names come from patterns.
template <class Property> TypeInfo* describe(const TypeInfo* first, const TypeInfo* second, const char* scope,
                                             const char* typeName, const char* xmlName, const char* word,
                                             uint32_t traits)
{
    return createStaticTypeInfo(Property::gThisTypePtr, first, second, scope, typeName, xmlName, word, traits,
                                &Property::serialize, &Property::deserialize);
}

// The F = 0 descriptor of T, looked up once: writing and reading take no lock. Only the
// serializers use it, never record creation, so its first look-up never waits on itself.
template <class T> const TypeInfo* descriptorOf()
{
    static const TypeInfo* const record = RpcProperty<T>::getStaticTypeInfo();
    return record;
}

template <class T> const char* xmlNameOf()
{
    return descriptorOf<T>()->GetXmlName_c_str();
}

// ---------------------------------------------------------------------------------------
// Coders by kind: Coder<T>::descriptor<Property>(F), write(message, const T*), read(T*, message)

template <class T, class = void> struct Coder {
    using Unknown = void;

    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "unknown", "unknown", nullptr, TypeInfo::IS_UNKNOWN | flags);
    }
    static void write(Message&, const T*) { logUnknownType(true); }
    static void* read(T* value, Message&)
    {
        logUnknownType(false);
        return value;
    }
};

template <> struct Coder<void> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "void", "xs:void", nullptr, TypeInfo::IS_VOID | flags);
    }
    static void write(Message&, const void*) {}
    static void* read(void* value, Message&) { return value; }
};

template <class T> struct Coder<T, std::enable_if_t<IsBuiltin<T>::value>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        const uint32_t kind = isGeometry<T> ? 0u : TypeInfo::IS_INTRINSINC;
        return describe<P>(nullptr, nullptr, nullptr, TypeName<T>::mCppName, TypeName<T>::mXmlName, nullptr,
                           kind | flags);
    }
    static void write(Message& message, const T* value) { writeScalar(message, *value); }
    static void* read(T* value, Message& message)
    {
        readScalar(message, *value);
        return value;
    }
};

// Only an enumeration with a fixed underlying type can hold every number a peer may send.
template <class T, class = void> struct HasFixedUnderlyingType : std::false_type {};
template <class T>
struct HasFixedUnderlyingType<T, std::void_t<decltype(T{std::declval<std::underlying_type_t<T>>()})>>
    : std::true_type {};

template <class T> struct Coder<T, std::enable_if_t<std::is_enum_v<T>>> {
    static_assert(HasFixedUnderlyingType<T>::value,
                  "an enumeration in messages needs a fixed underlying type (enum E : int32_t): a number "
                  "outside an unfixed enumeration's range is undefined behaviour");

    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "enum", "xs:int", nullptr,
                           TypeInfo::IS_ENUM | TypeInfo::IS_INTRINSINC | flags);
    }
    static void write(Message& message, const T* value) { message.WriteSignedInt(static_cast<int>(*value)); }
    static void* read(T* value, Message& message)
    {
        int number = static_cast<int>(*value);
        message.ReadSignedInt(number);
        *value = static_cast<T>(number);
        return value;
    }
};

// A reflected class: its class record is its descriptor, and the first descriptor asked fills
// the record's callbacks. A constant or static member of such a type gets a descriptor of its
// own with the record's names, so its flags never leak into the shared record.
template <class T> struct Coder<T, std::enable_if_t<IsReflected<T>::value>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        TypeInfo* record = T::getStaticTypeInfo();
        if (flags == 0)
            return createOnce(P::gThisTypePtr, [record](TypeInfo*& slot) {
                record->SetSerializers(&P::serialize, &P::deserialize);
                slot = record;
            });
        return describe<P>(nullptr, nullptr, record->GetScope().c_str(), record->GetTypeName().c_str(),
                           record->GetXmlName_c_str(), nullptr, TypeInfo::IS_CLASS | flags);
    }
    static void write(Message& message, const T* value)
    {
        if (value)
            value->serialize(message);
        else
            writeNullReference(message, xmlNameOf<T>());
    }
    // The object that now holds the value, when it is a T.
    static void* read(T* value, Message& message) { return dynamic_cast<T*>(value->deserialize(message)); }
};

template <class T>
struct Coder<T, std::enable_if_t<!IsReflected<T>::value && !IsBuiltin<T>::value && HasOwnSerialization<T>::value>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS | flags);
    }
    static void write(Message& message, const T* value)
    {
        if (value)
            value->serialize(message);
        else
            writeNullReference(message, "anonymous");
    }
    static void* read(T* value, Message& message)
    {
        value->deserialize(message);
        return value;
    }
};

// ---------------------------------------------------------------------------------------
// Pointers

template <class T> using PointeeProperty = RpcProperty<std::remove_const_t<T>, std::is_const_v<T> ? TypeInfo::IS_CONST : 0u>;

// The live object a reference names; only objects of the remote-object layer are found by name.
template <class T> T* referencedObject(hx::smart_ptr::HoldAlive& pin, const std::string& name)
{
    if constexpr (IsReadByReference<T>::value && std::is_base_of_v<ISerializable, T>) {
        const RemoteObjectHooks* hooks = GetRemoteObjectHooks();
        return hooks ? dynamic_cast<T*>(hooks->findReferencedObject(pin, name, descriptorOf<T>())) : nullptr;
    } else {
        return nullptr;
    }
}

template <class T, class = void> struct IsUnknownKind : std::false_type {};
template <class T> struct IsUnknownKind<T, std::void_t<typename Coder<T>::Unknown>> : std::true_type {};

// A new object for a pointer to read into, or null when none can be made. A reflected class
// comes from the message's type repository by the type name in the message, but only a class
// that is T or derives from it; a name of a known class of another type gives null (the value
// is refused); otherwise, and for other kinds, a default-constructed T.
template <class T> T* newPointee(Message& message)
{
    if constexpr (IsReflected<T>::value) {
        if (const SmartPtr<TypeRepository>& repository = message.getTypeRepository()) {
            bool namesOtherClass = false;
            ISerializable* created =
                repository->ContextAwareCreate(message.ReadTypeName(), descriptorOf<T>(), &namesOtherClass);
            if (T* typed = dynamic_cast<T*>(created))
                return typed;
            delete created;
            if (namesOtherClass)
                return nullptr;
        }
    }
    if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T> || IsUnknownKind<T>::value)
        return nullptr;
    else
        return new T();
}

// Reads the value at the position into a pointer's object. `assign` takes the object that
// holds the value (or null) into the pointer.
template <class T, class Assign> void readPointee(Message& message, Assign assign)
{
    Message::TryReadReference reference(message);
    if (!reference.objectName.empty()) {
        hx::smart_ptr::HoldAlive pin;
        assign(referencedObject<T>(pin, reference.objectName));
        return;
    }
    // Owned here until the pointer takes it: a reader that throws (JSON) leaks nothing.
    std::unique_ptr<T> fresh(newPointee<T>(message));
    if (!fresh) {
        skipComplexValue(message);
        assign(nullptr);
        return;
    }
    T* holder = static_cast<T*>(PointeeProperty<T>::deserialize(fresh.get(), message));
    if (holder == fresh.get())
        fresh.release();
    assign(holder);
}

template <class T> struct Coder<T*> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(PointeeProperty<T>::getStaticTypeInfo(), nullptr, nullptr, "%cpp0*", "%xml0", nullptr,
                           TypeInfo::IS_POINTER | flags);
    }
    static void write(Message& message, T* const* value)
    {
        if (*value)
            PointeeProperty<T>::serialize(message, const_cast<std::remove_const_t<T>*>(*value));
        else
            writeNullReference(message, xmlNameOf<std::remove_const_t<T>>());
    }
    static void* read(T** value, Message& message)
    {
        readPointee<std::remove_const_t<T>>(message, [value](std::remove_const_t<T>* object) { *value = object; });
        return value;
    }
};

template <class T> struct Coder<SmartPtr<T>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(PointeeProperty<T>::getStaticTypeInfo(), nullptr, "hx::smart_ptr", "SmartPtr<%cpp0>",
                           "%xml0", nullptr, TypeInfo::IS_SMART_POINTER | flags);
    }
    static void write(Message& message, const SmartPtr<T>* value)
    {
        if (*value)
            PointeeProperty<T>::serialize(message, const_cast<std::remove_const_t<T>*>(value->get()));
        else
            writeNullReference(message, xmlNameOf<std::remove_const_t<T>>());
    }
    static void* read(SmartPtr<T>* value, Message& message)
    {
        readPointee<std::remove_const_t<T>>(message, [value](std::remove_const_t<T>* object) { *value = object; });
        return value;
    }
};

// ---------------------------------------------------------------------------------------
// Containers

// Sequences and sets: an array whose elements have brackets of their own unless they are
// intrinsic values. The count comes from the encoding, which never claims more elements than
// the message holds.
template <class C, uint32_t Kind> struct ArrayCoder {
    using Element = typename C::value_type;

    static void write(Message& message, const C* value)
    {
        const bool complexElements = !descriptorOf<Element>()->HasTrait(TypeInfo::IS_INTRINSINC);
        Message::WriteArray array(message, complexElements, xmlNameOf<C>());
        for (const Element& element : *value)
            RpcProperty<Element>::serialize(message, const_cast<Element*>(&element));
    }
    static void* read(C* value, Message& message)
    {
        Message::ReadArray array(message);
        value->clear();
        for (uint32_t i = 0; i < array.elementCount; ++i) {
            Element element{};
            RpcProperty<Element>::deserialize(&element, message);
            if constexpr (Kind == TypeInfo::IS_SORTED_ARRAY)
                value->insert(std::move(element));
            else
                value->push_back(std::move(element));
        }
        return value;
    }
};

template <class C> struct SequenceCoder : ArrayCoder<C, TypeInfo::IS_ARRAY> {
    template <class P> static TypeInfo* descriptor(uint32_t flags, const char* word)
    {
        return describe<P>(RpcProperty<typename C::value_type>::getStaticTypeInfo(), nullptr, "std", "%s<%cpp0>",
                           "sl:array[%xml0]", word, TypeInfo::IS_ARRAY | flags);
    }
};

template <class E, class A> struct Coder<std::vector<E, A>> : SequenceCoder<std::vector<E, A>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return SequenceCoder<std::vector<E, A>>::template descriptor<P>(flags, "vector");
    }
};
template <class E, class A> struct Coder<std::list<E, A>> : SequenceCoder<std::list<E, A>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return SequenceCoder<std::list<E, A>>::template descriptor<P>(flags, "list");
    }
};
template <class E, class A> struct Coder<std::deque<E, A>> : SequenceCoder<std::deque<E, A>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return SequenceCoder<std::deque<E, A>>::template descriptor<P>(flags, "deque");
    }
};

// vector<bool> hands out proxies, not bools: each element travels through a copy.
template <class A> struct Coder<std::vector<bool, A>> {
    using C = std::vector<bool, A>;
    using Element = RpcProperty<typename C::value_type>;
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return SequenceCoder<C>::template descriptor<P>(flags, "vector");
    }
    static void write(Message& message, const C* value)
    {
        Message::WriteArray array(message, false, xmlNameOf<C>());
        for (bool element : *value)
            Element::serialize(message, &element);
    }
    static void* read(C* value, Message& message)
    {
        Message::ReadArray array(message);
        value->clear();
        for (uint32_t i = 0; i < array.elementCount; ++i) {
            bool element = false;
            Element::deserialize(&element, message);
            value->push_back(element);
        }
        return value;
    }
};

template <class E, class L, class A> struct Coder<std::set<E, L, A>> : ArrayCoder<std::set<E, L, A>, TypeInfo::IS_SORTED_ARRAY> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(RpcProperty<E>::getStaticTypeInfo(), nullptr, "std", "%s<%cpp0>", "sl:array[%xml0]", "set",
                           TypeInfo::IS_SORTED_ARRAY | flags);
    }
};

// Maps: an array of pairs, key then value. A map keeps the first entry of a key; a multimap
// keeps all, each after the equal keys read before it.
template <class C> struct MapCoder {
    using Key = typename C::key_type;
    using Mapped = typename C::mapped_type;

    template <class P> static TypeInfo* descriptor(uint32_t flags, const char* word)
    {
        return describe<P>(RpcProperty<Key>::getStaticTypeInfo(), RpcProperty<Mapped>::getStaticTypeInfo(), "std",
                           "%s<%cpp0,%cpp1>", "sl:dict[%xml0,%xml1]", word, TypeInfo::IS_ASSOCIATED_ARRAY | flags);
    }
    static void write(Message& message, const C* value)
    {
        Message::WriteArray array(message, true, xmlNameOf<C>());
        for (const auto& [key, mapped] : *value) {
            Message::WritePair pair(message);
            RpcProperty<Key>::serialize(message, const_cast<Key*>(&key));
            RpcProperty<Mapped>::serialize(message, const_cast<Mapped*>(&mapped));
        }
    }
    static void* read(C* value, Message& message)
    {
        Message::ReadArray array(message);
        value->clear();
        for (uint32_t i = 0; i < array.elementCount; ++i) {
            Message::ReadPair pair(message);
            Key key{};
            Mapped mapped{};
            RpcProperty<Key>::deserialize(&key, message);
            RpcProperty<Mapped>::deserialize(&mapped, message);
            value->emplace(std::move(key), std::move(mapped));
        }
        return value;
    }
};

template <class K, class V, class L, class A> struct Coder<std::map<K, V, L, A>> : MapCoder<std::map<K, V, L, A>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return MapCoder<std::map<K, V, L, A>>::template descriptor<P>(flags, "map");
    }
};
template <class K, class V, class L, class A>
struct Coder<std::multimap<K, V, L, A>> : MapCoder<std::multimap<K, V, L, A>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return MapCoder<std::multimap<K, V, L, A>>::template descriptor<P>(flags, "multimap");
    }
};

template <class A, class B> struct Coder<std::pair<A, B>> {
    template <class P> static TypeInfo* descriptor(uint32_t flags)
    {
        return describe<P>(RpcProperty<A>::getStaticTypeInfo(), RpcProperty<B>::getStaticTypeInfo(), "std",
                           "pair<%cpp0,%cpp1>", "sl:pair[%xml0,%xml1]", nullptr, cPairTraits | flags);
    }
    static void write(Message& message, const std::pair<A, B>* value)
    {
        Message::WriteComplexType complex(message, xmlNameOf<std::pair<A, B>>());
        Message::WritePair pair(message);
        RpcProperty<A>::serialize(message, const_cast<A*>(&value->first));
        RpcProperty<B>::serialize(message, const_cast<B*>(&value->second));
    }
    static void* read(std::pair<A, B>* value, Message& message)
    {
        Message::ReadComplexType complex(message);
        Message::ReadPair pair(message);
        RpcProperty<A>::deserialize(&value->first, message);
        RpcProperty<B>::deserialize(&value->second, message);
        return value;
    }

private:
    // A class with the bit 4096, which has no name and no effect.
    static constexpr uint32_t cPairTraits = TypeInfo::IS_CLASS | 4096u;
};

} // namespace reflection

// The descriptor of T for members with flags F; created on first request and kept.
template <class T, unsigned F, class> class RpcProperty {
public:
    static inline TypeInfo* gThisTypePtr = nullptr;

    static TypeInfo* getStaticTypeInfo() { return reflection::Coder<T>::template descriptor<RpcProperty>(F); }
    static void serialize(Message& message, void* value)
    {
        reflection::Coder<T>::write(message, static_cast<const T*>(value));
    }
    static void* deserialize(void* value, Message& message)
    {
        return reflection::Coder<T>::read(static_cast<T*>(value), message);
    }
};

template <unsigned F> class RpcProperty<void, F, void> {
public:
    static inline TypeInfo* gThisTypePtr = nullptr;

    static TypeInfo* getStaticTypeInfo() { return reflection::Coder<void>::template descriptor<RpcProperty>(F); }
    static void serialize(Message&, void*) {}
    static void* deserialize(void* value, Message&) { return value; }
};

} // namespace sl

#pragma once
// Reflection records. Every type that crosses a message boundary has exactly one TypeInfo,
// created on first use under gCreateTypeLock and kept until the process ends; after its
// set-up it is read by every thread without a lock. A class record names its class, links
// its base, lists its members and remote methods and carries traits and annotations; a value
// descriptor (scalars, containers, pointers) carries the callbacks that write a value into a
// message and read it back.

#include "EnumNames.h"
#include "presentation/MethodInfo.h"
#include "threading/Locks.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sl {

class ClassVersion;
class ISerializable;
class Message;
class PropertyInfo;

// The role bits of a class or object; 64 (plain data values) has no name.
enum BehaviourTraitsConstants : int32_t {
    IS_UNINITIALIZED = 0,
    IS_UNKNOWN = 1,
    IS_SYSTEM = 2,
    IS_INTERFACE = 4,
    IS_SERVER = 8,
    IS_PROXY = 16,
    IS_CLIENT = 32,
};
constexpr int32_t cDataBehaviour = 64;

// Names of the single bits; combinations and cDataBehaviour print as unknown values.
const hx::EnumNames& enumNames(BehaviourTraitsConstants);

HX_ENUM_STREAM_OPERATORS(BehaviourTraitsConstants)

// The life-cycle values an object is created or subscribed with: how long it stays after its
// last client left, and how long a failed subscription waits before it is tried again.
struct LifeCycleCfg {
    uint32_t mShutDownDelayAfterClientDisconnectMs = 0;
    uint32_t mReTryConnectDelay = 0;
};

// Guards all record creation; re-entrant per thread, so building one record may build the
// records of its base and member types.
extern hx::threading::ReaderWriterLockable& gCreateTypeLock;

// A read hold on gCreateTypeLock, taken only when the calling thread holds none yet.
class CreateTypeReadHold {
public:
    CreateTypeReadHold() : mTaken(gCreateTypeLock.acquire_read()) {}
    ~CreateTypeReadHold()
    {
        if (mTaken)
            gCreateTypeLock.release_read();
    }
    CreateTypeReadHold(const CreateTypeReadHold&) = delete;
    CreateTypeReadHold& operator=(const CreateTypeReadHold&) = delete;

private:
    bool mTaken;
};

// The record in `slot`; when empty, `build()` makes it under the write hold, once per process.
// A filled slot never changes again, so a look that finds it filled needs no hold: the slot
// is published with a release store once the record is whole, and read with an acquire load.
// A second look under the write hold keeps two threads from building the same record.
template <class Record, class Build> Record* createOnce(Record*& slot, Build build)
{
    if (Record* made = __atomic_load_n(&slot, __ATOMIC_ACQUIRE))
        return made;
    hx::threading::UpgradeReaderLock write(&gCreateTypeLock);
    if (Record* made = __atomic_load_n(&slot, __ATOMIC_ACQUIRE))
        return made;
    Record* made = nullptr;
    build(made);
    __atomic_store_n(&slot, made, __ATOMIC_RELEASE);
    return made;
}

class TypeInfo {
public:
    enum TypeTraitsConstants : uint32_t {
        IS_UNKNOWN = 0,
        IS_INTRINSINC = 1,
        IS_CLASS = 2,
        IS_POINTER = 8,
        IS_SMART_POINTER = 16,
        IS_ARRAY = 32,
        IS_SORTED_ARRAY = 64,
        IS_ASSOCIATED_ARRAY = 128,
        IS_CONST = 256,
        IS_STATIC = 512,
        IS_VOID = 1024,
        IS_ENUM = 2048,
    };

    using SerializeFn = void (*)(Message& message, void* value);
    // Answers the object that now holds the value.
    using DeserializeFn = void* (*)(void* value, Message& message);
    using FactoryFn = ISerializable* (*)(const std::string& instanceName, BehaviourTraitsConstants behaviour,
                                         bool flag, unsigned first, unsigned second);

    static constexpr const char* cDeclarationPath = "DeclarationPath";
    static constexpr const char* cDeclarationLine = "DeclarationLine";
    static constexpr const char* cOverwriteXmlTypeName = "OverwriteXmlTypeName";
    static constexpr const char* cClassDocAnnotation = "Doc";
    static constexpr const char* cLocalConfigSharedSection = "Configuration";

    // Class record of a class given by its qualified name, template arguments spelt out
    // ("service::WindowNodeProxy<service::WindowTypeStore4Proxy>"): template brackets become
    // '_', the last "::" splits scope from class name, which is both type and XML name.
    TypeInfo(const std::string& qualifiedName, uint32_t traits, const TypeInfo* argument, SerializeFn serializer,
             DeserializeFn deserializer);
    // Value descriptor: the names are kept as given.
    TypeInfo(std::string scope, std::string typeName, std::string xmlName, uint32_t traits,
             std::vector<const TypeInfo*> arguments, SerializeFn serializer, DeserializeFn deserializer);
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    const std::string& GetScope() const { return mScope; }
    const std::string& GetXmlName() const { return mXmlName; }
    const std::string& GetTypeName() const { return mTypeName; }
    const char* GetXmlName_c_str() const { return mXmlName.c_str(); }
    const char* GetTypeName_c_str() const { return mTypeName.c_str(); }
    // "static const " / "const " / "static ", the scope and "::", the type name; fixed at
    // construction, so every thread reads it without a lock.
    const std::string& GetCppName() const { return mCppName; }
    const char* GetCppName_c_str() const { return mCppName.c_str(); }
    void SetXmlName(const char* name) { mXmlName = name; }

    uint32_t GetTraits() const { return mTraits; }
    bool HasTrait(uint32_t trait) const { return (mTraits & trait) != 0; }
    const std::vector<const TypeInfo*>& GetArgumentTypes() const { return mArguments; }

    const TypeInfo* GetBaseClass() const { return mBase; }
    uint64_t GetBaseOffset() const { return mBaseOffset; }
    const std::set<const TypeInfo*>& GetDerivedClasses() const { return mDerived; }
    void SetBaseClass(const TypeInfo* base, unsigned long offset);
    void AddDerivedClass(const TypeInfo* derived) const;
    static void LinkParentAndDerived(const TypeInfo* base, unsigned long offset, TypeInfo* derived);
    // True when this record or one on its base chain has that XML name.
    bool hasBaseClass(const std::string& xmlName) const;
    bool isBaseOf(const std::string& xmlName) const { return hasBaseClass(xmlName); }
    // True when `record` is this record or one on its base chain.
    bool isSameOrDerivedFrom(const TypeInfo* record) const;

    // From this record or the nearest base that has it; cNoCustomTrait when none has.
    static constexpr uint64_t cNoCustomTrait = ~uint64_t{0};
    uint64_t GetCustomTrait(const std::string& key) const;
    void SetCustomTrait(const std::string& key, unsigned long value) { mCustomTraits[key] = value; }

    // The value, or an empty text when absent.
    const std::string& GetAnnotation(const std::string& key) const;
    std::map<std::string, std::string>& Annotations() { return mAnnotations; }

    SerializeFn GetSerializer() const { return mSerializer; }
    DeserializeFn GetDeserializer() const { return mDeserializer; }
    // A class record serves as its own value descriptor: the first descriptor asked fills them.
    void SetSerializers(SerializeFn serializer, DeserializeFn deserializer);

    FactoryFn GetFactory() const { return mFactory; }
    void SetFactory(FactoryFn factory) { mFactory = factory; }
    const ClassVersion* GetClassVersion() const { return mClassVersion; }
    void SetClassVersion(const ClassVersion* version) { mClassVersion = version; }

    // Methods: by name (later ones replace), by address, and in the order added.
    void AddMethod(const MethodInfo* method);
    bool HasMethod(const std::string& name) const { return GetMethod(name) != nullptr; }
    const MethodInfo* GetMethod(const std::string& name) const;
    const std::vector<const MethodInfo*>& GetMethods() const { return mMethodsInOrder; }
    // The name of the method at that address, searched up the base chain; empty when none, and
    // empty when two methods share the address (a folded body), so a call never goes to the
    // wrong method.
    const std::string& GetMethodNameHelper(const unsigned char* address, int length) const;
    // The same, with an error line when the answer is empty.
    const std::string& GetMethodNameHelper_w_Message(const unsigned char* address, int length) const;

    // Members in declaration order; the comment is dropped.
    const PropertyInfo* CreateAndAddPropertyInfo(const std::string& name, const TypeInfo* type, unsigned long offset,
                                                 const char* comment = nullptr);
    // A static constant text member holding `value`.
    const PropertyInfo* AddEnumProperty(const std::string& value, const std::string& name, const char* comment = nullptr);
    const std::vector<const PropertyInfo*>& GetProperties() const { return mPropertiesInOrder; }
    const PropertyInfo* GetProperty(const std::string& name) const;

    // A new object from the factory; null without one.
    ISerializable* Create(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                          const LifeCycleCfg& config) const;
    ISerializable* CreateIEx(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                             const LifeCycleCfg& config) const
    {
        return Create(instanceName, behaviour, flag, config);
    }

    // A non-empty "OverwriteXmlTypeName" annotation becomes the XML name.
    static void onFinishReflectionSetup(TypeInfo* record);

private:
    const std::string* findMethodName(const MethodAddress& key) const;
    void computeCppName();

    std::string mScope;
    std::string mXmlName;
    std::string mTypeName;
    std::string mCppName;
    const TypeInfo* mBase = nullptr;
    uint64_t mBaseOffset = 0;
    // Grows when a derived class links itself, under the write hold of gCreateTypeLock.
    mutable std::set<const TypeInfo*> mDerived;
    std::map<std::string, const MethodInfo*> mMethodsByName;
    std::map<MethodAddress, std::string> mMethodNamesByAddress;
    std::set<MethodAddress> mSharedAddresses;
    std::vector<const MethodInfo*> mMethodsInOrder;
    std::map<std::string, const PropertyInfo*> mPropertiesByName;
    std::vector<const PropertyInfo*> mPropertiesInOrder;
    SerializeFn mSerializer;
    DeserializeFn mDeserializer;
    std::map<std::string, std::string> mAnnotations;
    uint32_t mTraits;
    std::map<std::string, uint64_t> mCustomTraits;
    FactoryFn mFactory = nullptr;
    std::vector<const TypeInfo*> mArguments;
    const ClassVersion* mClassVersion = nullptr;
};

// One data member: for a static type the offset is the member's absolute address, otherwise
// the byte offset from the object's serializable part.
class PropertyInfo {
public:
    PropertyInfo(const TypeInfo* type, std::string name, uint64_t offset)
        : mType(type), mName(std::move(name)), mOffset(offset)
    {
    }
    const TypeInfo* GetType() const { return mType; }
    const std::string& GetName() const { return mName; }
    uint64_t GetOffset() const { return mOffset; }

private:
    const TypeInfo* mType;
    std::string mName;
    uint64_t mOffset;
};

// Owns records that are made on the heap; nothing leaves before process exit.
template <class T> class SortedTypeAssets : public std::set<T*> {
public:
    SortedTypeAssets() = default;
    SortedTypeAssets(const SortedTypeAssets&) = delete;
    SortedTypeAssets& operator=(const SortedTypeAssets&) = delete;
    virtual ~SortedTypeAssets()
    {
        for (T* asset : *this)
            delete asset;
    }
};

// The owning sets; entered under the write hold of gCreateTypeLock.
SortedTypeAssets<TypeInfo>& gAllocatedTypeInfos();
SortedTypeAssets<MethodInfo>& gAllocatedMethods();
SortedTypeAssets<SignatureInfo>& gAllocatedSignatureInfos();
SortedTypeAssets<PropertyInfo>& gAllocatedPropertyInfo();
SortedTypeAssets<std::string>& gAllocatedStrings();

// The descriptor in `slot`, made once from name patterns (see createTypeName) with the two
// argument types (each may be null) as its argument list.
TypeInfo* createStaticTypeInfo(TypeInfo*& slot, const TypeInfo* first, const TypeInfo* second, const char* scope,
                               const char* typeName, const char* xmlName, const char* word, uint32_t traits,
                               TypeInfo::SerializeFn serializer, TypeInfo::DeserializeFn deserializer);

// "struct <native name>: <base> {" ... "};" with the class version, methods and members.
std::ostream& operator<<(std::ostream& os, const TypeInfo& record);
// "<type> <name>;"
std::ostream& operator<<(std::ostream& os, const PropertyInfo& property);
std::ostream& operator<<(std::ostream& os, TypeInfo::TypeTraitsConstants trait);
std::istream& operator>>(std::istream& is, TypeInfo::TypeTraitsConstants& trait);

} // namespace sl

#include "presentation/CppTypeInfo.h"

#include "ClassVersion.h"
#include "EnumNames.h"
#include "TypeNames.h"
#include "log/FullLog.h"
#include "log/ObjectLogSite.h"
#include "threading/Threads.h"
#include "tools/NeverDestroyed.h"

#include <ostream>

namespace sl {

namespace {

// Never destroyed: a new object takes the lock for reading when it first asks for its record,
// also on a thread that outlives main while exit destroys the process's statics.
hx::tools::NeverDestroyed<hx::threading::ReaderWriterLockable> gKeptCreateTypeLock;

} // namespace

hx::threading::ReaderWriterLockable& gCreateTypeLock = gKeptCreateTypeLock.value;

namespace {

const char* const cSourcePath = "libs/serialization/src/presentation/CppTypeInfo";

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

// Turns "A<B<C> >" into "A_B_C_": at each '<' the first '>' after it goes, and every blank
// and ':' between them becomes '_', so template arguments join the class name.
std::string normaliseTemplateBrackets(std::string name)
{
    for (size_t open = name.find('<'); open != std::string::npos; open = name.find('<', open)) {
        const size_t close = name.find('>', open);
        const size_t end = close == std::string::npos ? name.size() : close;
        for (size_t i = open + 1; i < end; ++i)
            if (name[i] == ' ' || name[i] == ':')
                name[i] = '_';
        name[open] = '_';
        if (close != std::string::npos)
            name.erase(close, 1);
    }
    return name;
}

// Writes the head of a log line that names the record.
void recordSite(hx::FullLog& log, int line, const TypeInfo* record)
{
    hx::logSite(log.stream(), cSourcePath, line, record);
}

const hx::EnumNames& traitNames()
{
    static const hx::EnumNames names(
        "TypeInfo_TypeTraitsConstants",
        {{TypeInfo::IS_UNKNOWN, "IS_UNKNOWN"}, {TypeInfo::IS_INTRINSINC, "IS_INTRINSINC"},
         {TypeInfo::IS_CLASS, "IS_CLASS"}, {TypeInfo::IS_POINTER, "IS_POINTER"},
         {TypeInfo::IS_SMART_POINTER, "IS_SMART_POINTER"}, {TypeInfo::IS_ARRAY, "IS_ARRAY"},
         {TypeInfo::IS_SORTED_ARRAY, "IS_SORTED_ARRAY"}, {TypeInfo::IS_ASSOCIATED_ARRAY, "IS_ASSOCIATED_ARRAY"},
         {TypeInfo::IS_CONST, "IS_CONST"}, {TypeInfo::IS_STATIC, "IS_STATIC"}, {TypeInfo::IS_VOID, "IS_VOID"},
         {TypeInfo::IS_ENUM, "IS_ENUM"}});
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction and names

TypeInfo::TypeInfo(const std::string& qualifiedName, uint32_t traits, const TypeInfo* argument,
                   SerializeFn serializer, DeserializeFn deserializer)
    : mSerializer(serializer), mDeserializer(deserializer), mTraits(traits)
{
    const std::string name = normaliseTemplateBrackets(qualifiedName);
    const size_t split = name.rfind("::");
    if (split == std::string::npos) {
        mTypeName = name;
    } else {
        mScope = name.substr(0, split);
        mTypeName = name.substr(split + 2);
    }
    mXmlName = mTypeName;
    if (argument)
        mArguments.push_back(argument);
    computeCppName();
}

TypeInfo::TypeInfo(std::string scope, std::string typeName, std::string xmlName, uint32_t traits,
                   std::vector<const TypeInfo*> arguments, SerializeFn serializer, DeserializeFn deserializer)
    : mScope(std::move(scope)),
      mXmlName(std::move(xmlName)),
      mTypeName(std::move(typeName)),
      mSerializer(serializer),
      mDeserializer(deserializer),
      mTraits(traits),
      mArguments(std::move(arguments))
{
    computeCppName();
}

void TypeInfo::computeCppName()
{
    if ((mTraits & IS_CONST) && (mTraits & IS_STATIC))
        mCppName = "static const ";
    else if (mTraits & IS_CONST)
        mCppName = "const ";
    else if (mTraits & IS_STATIC)
        mCppName = "static ";
    if (!mScope.empty())
        mCppName += mScope + "::";
    mCppName += mTypeName;
}

// ---------------------------------------------------------------------------------------
// Base chain, traits and annotations

void TypeInfo::SetBaseClass(const TypeInfo* base, unsigned long offset)
{
    mBase = base;
    mBaseOffset = offset;
}

void TypeInfo::AddDerivedClass(const TypeInfo* derived) const
{
    mDerived.insert(derived);
}

void TypeInfo::LinkParentAndDerived(const TypeInfo* base, unsigned long offset, TypeInfo* derived)
{
    derived->SetBaseClass(base, offset);
    if (base)
        base->AddDerivedClass(derived);
}

bool TypeInfo::hasBaseClass(const std::string& xmlName) const
{
    for (const TypeInfo* record = this; record; record = record->mBase)
        if (record->mXmlName == xmlName)
            return true;
    return false;
}

bool TypeInfo::isSameOrDerivedFrom(const TypeInfo* record) const
{
    for (const TypeInfo* r = this; r; r = r->mBase)
        if (r == record)
            return true;
    return false;
}

uint64_t TypeInfo::GetCustomTrait(const std::string& key) const
{
    for (const TypeInfo* record = this; record; record = record->mBase) {
        auto it = record->mCustomTraits.find(key);
        if (it != record->mCustomTraits.end())
            return it->second;
    }
    return cNoCustomTrait;
}

const std::string& TypeInfo::GetAnnotation(const std::string& key) const
{
    auto it = mAnnotations.find(key);
    return it == mAnnotations.end() ? emptyText() : it->second;
}

void TypeInfo::SetSerializers(SerializeFn serializer, DeserializeFn deserializer)
{
    if (!mSerializer)
        mSerializer = serializer;
    if (!mDeserializer)
        mDeserializer = deserializer;
}

void TypeInfo::onFinishReflectionSetup(TypeInfo* record)
{
    const std::string& overwrite = record->GetAnnotation(cOverwriteXmlTypeName);
    if (!overwrite.empty())
        record->mXmlName = overwrite;
}

ISerializable* TypeInfo::Create(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                                const LifeCycleCfg& config) const
{
    return mFactory ? mFactory(instanceName, behaviour, flag, config.mShutDownDelayAfterClientDisconnectMs, config.mReTryConnectDelay) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Methods

void TypeInfo::AddMethod(const MethodInfo* method)
{
    const std::string& name = method->GetName();
    const MethodAddress& address = method->GetAddress();
    auto previousByName = mMethodsByName.find(name);
    auto previousByAddress = mMethodNamesByAddress.find(address);
    // One address under two names, or one name at two addresses: dispatch by address could
    // pick the wrong method, so such an address answers no name at all.
    const bool addressShared = previousByAddress != mMethodNamesByAddress.end() && previousByAddress->second != name;
    const bool nameMoved = previousByName != mMethodsByName.end() && !(previousByName->second->GetAddress() == address);
    if (addressShared)
        mSharedAddresses.insert(address);
    if (nameMoved)
        mSharedAddresses.insert(previousByName->second->GetAddress());
    mMethodsByName[name] = method;
    mMethodNamesByAddress[address] = name;
    if (mMethodsByName.size() != mMethodNamesByAddress.size() || addressShared || nameMoved) {
        hx::FullLog log(hx::LogError);
        recordSite(log, 462, this);
        log << "func \"" << name << "\" has not a unique adress, has it an empty body?!";
    }
    mMethodsInOrder.push_back(method);
}

const MethodInfo* TypeInfo::GetMethod(const std::string& name) const
{
    for (const TypeInfo* record = this; record; record = record->mBase) {
        auto it = record->mMethodsByName.find(name);
        if (it != record->mMethodsByName.end())
            return it->second;
    }
    return nullptr;
}

const std::string* TypeInfo::findMethodName(const MethodAddress& key) const
{
    for (const TypeInfo* record = this; record; record = record->mBase) {
        if (record->mSharedAddresses.count(key))
            return nullptr;
        auto it = record->mMethodNamesByAddress.find(key);
        if (it != record->mMethodNamesByAddress.end())
            return &it->second;
    }
    return nullptr;
}

const std::string& TypeInfo::GetMethodNameHelper(const unsigned char* address, int length) const
{
    const std::string* name = findMethodName(MethodAddress(address, length));
    return name ? *name : emptyText();
}

const std::string& TypeInfo::GetMethodNameHelper_w_Message(const unsigned char* address, int length) const
{
    const std::string& name = GetMethodNameHelper(address, length);
    if (name.empty()) {
        hx::FullLog log(hx::LogError);
        recordSite(log, 343, this);
        log << "could not identify requested method signature!";
    }
    return name;
}

// ---------------------------------------------------------------------------------------
// Properties

const PropertyInfo* TypeInfo::CreateAndAddPropertyInfo(const std::string& name, const TypeInfo* type,
                                                       unsigned long offset, const char*)
{
    auto* property = new PropertyInfo(type, name, offset);
    gAllocatedPropertyInfo().insert(property);
    mPropertiesByName[name] = property;
    mPropertiesInOrder.push_back(property);
    return property;
}

const PropertyInfo* TypeInfo::AddEnumProperty(const std::string& value, const std::string& name, const char* comment)
{
    static TypeInfo* constTextSlot = nullptr;
    TypeInfo* constTextDescriptor = createOnce(constTextSlot, [](TypeInfo*& slot) {
        slot = new TypeInfo("std", "string", "xs:string", IS_INTRINSINC | IS_CONST | IS_STATIC, {}, nullptr, nullptr);
        gAllocatedTypeInfos().insert(slot);
    });
    auto* text = new std::string(value);
    gAllocatedStrings().insert(text);
    return CreateAndAddPropertyInfo(name, constTextDescriptor, reinterpret_cast<uintptr_t>(text), comment);
}

const PropertyInfo* TypeInfo::GetProperty(const std::string& name) const
{
    auto it = mPropertiesByName.find(name);
    return it == mPropertiesByName.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------
// Owning sets and descriptors

SortedTypeAssets<TypeInfo>& gAllocatedTypeInfos()
{
    static SortedTypeAssets<TypeInfo> assets;
    return assets;
}

SortedTypeAssets<MethodInfo>& gAllocatedMethods()
{
    static SortedTypeAssets<MethodInfo> assets;
    return assets;
}

SortedTypeAssets<SignatureInfo>& gAllocatedSignatureInfos()
{
    static SortedTypeAssets<SignatureInfo> assets;
    return assets;
}

SortedTypeAssets<PropertyInfo>& gAllocatedPropertyInfo()
{
    static SortedTypeAssets<PropertyInfo> assets;
    return assets;
}

SortedTypeAssets<std::string>& gAllocatedStrings()
{
    static SortedTypeAssets<std::string> assets;
    return assets;
}

TypeInfo* createStaticTypeInfo(TypeInfo*& slot, const TypeInfo* first, const TypeInfo* second, const char* scope,
                               const char* typeName, const char* xmlName, const char* word, uint32_t traits,
                               TypeInfo::SerializeFn serializer, TypeInfo::DeserializeFn deserializer)
{
    return createOnce(slot, [&](TypeInfo*& target) {
        std::vector<const TypeInfo*> arguments;
        for (const TypeInfo* argument : {first, second})
            if (argument)
                arguments.push_back(argument);
        target = new TypeInfo(createTypeName(first, second, scope, word), createTypeName(first, second, typeName, word),
                              createTypeName(first, second, xmlName, word), traits, std::move(arguments), serializer,
                              deserializer);
        gAllocatedTypeInfos().insert(target);
    });
}

// ---------------------------------------------------------------------------------------
// Diagnostic text

std::ostream& operator<<(std::ostream& os, const PropertyInfo& property)
{
    return os << property.GetType()->GetCppName() << ' ' << property.GetName() << ';';
}

std::ostream& operator<<(std::ostream& os, const TypeInfo& record)
{
    os << "struct " << record.GetCppName();
    if (record.GetBaseClass())
        os << ": " << record.GetBaseClass()->GetCppName();
    os << " {\n";
    hx::FullLog::incTab(1);
    if (record.GetClassVersion()) {
        os << hx::tab << "/* class version info:\n";
        os << hx::tab << *record.GetClassVersion() << '\n';
        os << hx::tab << "*/\n";
    }
    for (const MethodInfo* method : record.GetMethods())
        os << hx::tab << *method << '\n';
    for (const PropertyInfo* property : record.GetProperties())
        os << hx::tab << *property << '\n';
    os << "};";
    hx::FullLog::incTab(-1);
    return os;
}

const hx::EnumNames& enumNames(BehaviourTraitsConstants)
{
#define SL_BEHAVIOUR_ENTRY(name) {name, #name}
    static const hx::EnumNames names(
        "BehaviourTraitsConstants",
        {SL_BEHAVIOUR_ENTRY(IS_UNINITIALIZED), SL_BEHAVIOUR_ENTRY(IS_UNKNOWN), SL_BEHAVIOUR_ENTRY(IS_SYSTEM),
         SL_BEHAVIOUR_ENTRY(IS_INTERFACE), SL_BEHAVIOUR_ENTRY(IS_SERVER), SL_BEHAVIOUR_ENTRY(IS_PROXY),
         SL_BEHAVIOUR_ENTRY(IS_CLIENT)});
#undef SL_BEHAVIOUR_ENTRY
    return names;
}

std::ostream& operator<<(std::ostream& os, TypeInfo::TypeTraitsConstants trait)
{
    traitNames().print(os, trait);
    return os;
}

std::istream& operator>>(std::istream& is, TypeInfo::TypeTraitsConstants& trait)
{
    int32_t value = static_cast<int32_t>(trait);
    if (traitNames().parse(is, value))
        trait = static_cast<TypeInfo::TypeTraitsConstants>(value);
    return is;
}

} // namespace sl

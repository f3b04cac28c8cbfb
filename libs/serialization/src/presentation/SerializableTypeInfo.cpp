// The cached travelling descriptions of types, slots, signatures and methods.

#include "presentation/SerializableTypeInfo.h"

#include "presentation/SerializableObjectInfo.h"

namespace sl {

const std::string SerializablePropertyInfo::cRootInstanceComment = "this is a root instance.";

namespace {

// The record of the source, built and entered on first request. The record is entered before
// it is filled: a lookup of the same source during the fill, on this thread, answers it.
template <class Source, class Record>
SmartPtr<Record> cachedRecord(IntrospectionRecordCache<Source, Record>& cache, const Source* source)
{
    hx::threading::LockableGuard guard(&cache);
    const auto found = cache.find(source);
    if (found != cache.end())
        return found->second;
    SmartPtr<Record> record(new Record);
    cache.emplace(source, record);
    record->Init(source);
    return record;
}

// The caches live until the process ends; they are never torn down under a running thread.
template <class Cache> Cache& processCache()
{
    static Cache* cache = new Cache;
    return *cache;
}

} // namespace

// Type records ----------------------------------------------------------------------------

SerializableTypeInfo::SerializableTypeInfo() : IExternizable(hx::Empty()) {}

SerializableTypeInfo::~SerializableTypeInfo()
{
    // Leaves the RPC server while the record can still be told from other objects.
    localUnlink();
}

void SerializableTypeInfo::describe(ClassDescription<SerializableTypeInfo>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.property("mXmlName", &SerializableTypeInfo::mXmlName);
    c.property("mCppName", &SerializableTypeInfo::mCppName);
    c.property("mBaseClass", &SerializableTypeInfo::mBaseClass);
    c.property("mMethods", &SerializableTypeInfo::mMethods);
    c.property("mProperties", &SerializableTypeInfo::mProperties);
    c.property("mAnnotations", &SerializableTypeInfo::mAnnotations);
    c.property("mTypeTraits", &SerializableTypeInfo::mTypeTraits);
    c.property("mNestedType", &SerializableTypeInfo::mNestedType);
}

IntrospectionRecordCache<TypeInfo, SerializableTypeInfo>& SerializableTypeInfo::gKnownTypes()
{
    return processCache<IntrospectionRecordCache<TypeInfo, SerializableTypeInfo>>();
}

SmartPtr<SerializableTypeInfo> SerializableTypeInfo::Create(const TypeInfo* source)
{
    return cachedRecord(gKnownTypes(), source);
}

void SerializableTypeInfo::Init(const TypeInfo* source)
{
    mSource = source;
    if (!source)
        return;
    CurrentObjectScope current(this);
    mTypeTraits = 0;
    // The base type's record: a record naming itself would be written into itself without end
    // for a peer that does not hold it yet.
    mBaseClass = source->GetBaseClass() ? Create(source->GetBaseClass()) : SmartPtr<SerializableTypeInfo>();
}

// Property records ------------------------------------------------------------------------

SerializablePropertyInfo::SerializablePropertyInfo() : IExternizable(hx::Empty()) {}

SerializablePropertyInfo::~SerializablePropertyInfo()
{
    // Leaves the RPC server while the record can still be told from other objects.
    localUnlink();
}

void SerializablePropertyInfo::describe(ClassDescription<SerializablePropertyInfo>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.property("mType", &SerializablePropertyInfo::mType);
    c.property("mName", &SerializablePropertyInfo::mName);
    c.property("mComment", &SerializablePropertyInfo::mComment);
}

IntrospectionRecordCache<PropertyInfo, SerializablePropertyInfo>& SerializablePropertyInfo::gKnownProperties()
{
    return processCache<IntrospectionRecordCache<PropertyInfo, SerializablePropertyInfo>>();
}

IntrospectionRecordCache<IExternizable, SerializablePropertyInfo>& SerializablePropertyInfo::gKnownIExternizable()
{
    return processCache<IntrospectionRecordCache<IExternizable, SerializablePropertyInfo>>();
}

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(const PropertyInfo* source)
{
    return cachedRecord(gKnownProperties(), source);
}

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(const IExternizable* object)
{
    return cachedRecord(gKnownIExternizable(), object);
}

void SerializablePropertyInfo::Init(const PropertyInfo* source)
{
    mSource = source;
    if (!source)
        return;
    CurrentObjectScope current(this);
    mType = SerializableTypeInfo::Create(source->GetType());
    mName = source->GetName();
    mComment.clear();
}

void SerializablePropertyInfo::Init(const IExternizable* object)
{
    mSource = nullptr;
    if (!object)
        return;
    CurrentObjectScope current(this);
    mType = SerializableTypeInfo::Create(object->getTypeInfo());
    mName = object->getInstanceName();
    mComment = cRootInstanceComment;
}

void SerializablePropertyInfo::forgetObject(const IExternizable* object)
{
    auto& cache = gKnownIExternizable();
    SmartPtr<SerializablePropertyInfo> description;
    hx::threading::LockableGuard guard(&cache);
    const auto found = cache.find(object);
    if (found == cache.end())
        return;
    // Released after the lock: the description's own end may reach the cache again.
    description = std::move(found->second);
    cache.erase(found);
}

// Signature records -----------------------------------------------------------------------

SerializableSignatureInfo::SerializableSignatureInfo() : IExternizable(hx::Empty()) {}

SerializableSignatureInfo::~SerializableSignatureInfo()
{
    // Leaves the RPC server while the record can still be told from other objects.
    localUnlink();
}

void SerializableSignatureInfo::describe(ClassDescription<SerializableSignatureInfo>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.property("mResult", &SerializableSignatureInfo::mResult);
    c.property("mArguments", &SerializableSignatureInfo::mArguments);
    c.property("mIsCreate", &SerializableSignatureInfo::mIsCreate);
    c.property("mIsStatic", &SerializableSignatureInfo::mIsStatic);
}

IntrospectionRecordCache<SignatureInfo, SerializableSignatureInfo>& SerializableSignatureInfo::gKnownSignatures()
{
    return processCache<IntrospectionRecordCache<SignatureInfo, SerializableSignatureInfo>>();
}

SmartPtr<SerializableSignatureInfo> SerializableSignatureInfo::Create(const SignatureInfo* source)
{
    return cachedRecord(gKnownSignatures(), source);
}

void SerializableSignatureInfo::Init(const SignatureInfo* source)
{
    mSource = source;
    if (!source)
        return;
    CurrentObjectScope current(this);
    mResult = SerializableTypeInfo::Create(source->GetResultType());
    mArguments.clear();
    for (const TypeInfo* argument : source->GetArgumentTypes())
        mArguments.push_back(SerializableTypeInfo::Create(argument));
    // The signature records of this system carry no creation mark.
    mIsCreate = false;
    mIsStatic = source->IsStatic();
}

// Method records --------------------------------------------------------------------------

SerializableMethodInfo::SerializableMethodInfo() : IExternizable(hx::Empty()) {}

SerializableMethodInfo::~SerializableMethodInfo()
{
    // Leaves the RPC server while the record can still be told from other objects.
    localUnlink();
}

void SerializableMethodInfo::describe(ClassDescription<SerializableMethodInfo>& c)
{
    c.base<IExternizable>();
    c.behaviour(IS_SYSTEM);
    c.property("mFuncName", &SerializableMethodInfo::mFuncName);
    c.property("mComment", &SerializableMethodInfo::mComment);
    c.property("mSignature", &SerializableMethodInfo::mSignature);
    c.property("mAttributes", &SerializableMethodInfo::mAttributes);
}

IntrospectionRecordCache<MethodInfo, SerializableMethodInfo>& SerializableMethodInfo::gKnownMethods()
{
    return processCache<IntrospectionRecordCache<MethodInfo, SerializableMethodInfo>>();
}

SmartPtr<SerializableMethodInfo> SerializableMethodInfo::Create(const MethodInfo* source)
{
    return cachedRecord(gKnownMethods(), source);
}

void SerializableMethodInfo::Init(const MethodInfo* source)
{
    mSource = source;
    if (!source)
        return;
    CurrentObjectScope current(this);
    mFuncName = source->GetName();
    mComment.clear();
    mSignature = SerializableSignatureInfo::Create(source->GetSignature());
    mAttributes = source->GetRole();
}

bool isIntrospectionRecord(const IExternizable* object)
{
    return dynamic_cast<const SerializableObjectInfo*>(object) || dynamic_cast<const SerializableTypeInfo*>(object)
           || dynamic_cast<const SerializablePropertyInfo*>(object)
           || dynamic_cast<const SerializableSignatureInfo*>(object)
           || dynamic_cast<const SerializableMethodInfo*>(object);
}

} // namespace sl

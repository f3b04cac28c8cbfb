#pragma once
// The travelling descriptions of types, typed slots, signatures and methods: remotable
// records filled from the live reflection records, written and read by the ordinary message
// encodings so that a peer can see what the objects of an RPC server are. The introspection
// mirror (SerializableObjectInfo) builds on them.
//
// Each record is made once per source and kept in a process-wide cache (Create); a record is
// entered in its cache before it is filled, so a cycle of types finds the record under
// construction. Object descriptions leave their cache when their object ends.
//
// Threads: any; each cache has its own recursive lock, held across the whole fill. The
// fields do not change after the fill. Lifetime: reference counted; the caches hold theirs
// until the process ends.

#include "presentation/IExternizable.h"
#include "presentation/MethodInfo.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class SerializableMethodInfo;
class SerializablePropertyInfo;

// A process-wide map from a source to the record built from it.
template <class Source, class Record>
using IntrospectionRecordCache = hx::threading::CreateLockableType<std::map<const Source*, SmartPtr<Record>>>;

class SerializableTypeInfo : public IExternizable {
    SL_REFLECTED_CLASS(SerializableTypeInfo, "sl::SerializableTypeInfo")
public:
    SerializableTypeInfo();
    ~SerializableTypeInfo() override;
    static void describe(ClassDescription<SerializableTypeInfo>& c);

    static SmartPtr<SerializableTypeInfo> Create(const TypeInfo* source);
    void Init(const TypeInfo* source);

    std::string mXmlName;
    std::string mCppName;
    // The record of the base type; null for a type without one.
    SmartPtr<SerializableTypeInfo> mBaseClass;
    std::vector<SmartPtr<SerializableMethodInfo>> mMethods;
    std::vector<SmartPtr<SerializablePropertyInfo>> mProperties;
    std::map<std::string, std::string> mAnnotations;
    uint32_t mTypeTraits = 0;
    SmartPtr<SerializableTypeInfo> mNestedType;
    // Never written.
    const TypeInfo* mSource = nullptr;

    static IntrospectionRecordCache<TypeInfo, SerializableTypeInfo>& gKnownTypes();
};

class SerializablePropertyInfo : public IExternizable {
    SL_REFLECTED_CLASS(SerializablePropertyInfo, "sl::SerializablePropertyInfo")
public:
    // The comment of an object seen as a named instance.
    static const std::string cRootInstanceComment;

    SerializablePropertyInfo();
    ~SerializablePropertyInfo() override;
    static void describe(ClassDescription<SerializablePropertyInfo>& c);

    static SmartPtr<SerializablePropertyInfo> Create(const PropertyInfo* source);
    static SmartPtr<SerializablePropertyInfo> Create(const IExternizable* object);
    void Init(const PropertyInfo* source);
    void Init(const IExternizable* object);
    // Drops the description of an object that ends, so that a later object at its address
    // gets its own.
    static void forgetObject(const IExternizable* object);

    SmartPtr<SerializableTypeInfo> mType;
    std::string mName;
    std::string mComment;
    // Never written; null for an object's description.
    const PropertyInfo* mSource = nullptr;

    static IntrospectionRecordCache<PropertyInfo, SerializablePropertyInfo>& gKnownProperties();
    static IntrospectionRecordCache<IExternizable, SerializablePropertyInfo>& gKnownIExternizable();
};

class SerializableSignatureInfo : public IExternizable {
    SL_REFLECTED_CLASS(SerializableSignatureInfo, "sl::SerializableSignatureInfo")
public:
    SerializableSignatureInfo();
    ~SerializableSignatureInfo() override;
    static void describe(ClassDescription<SerializableSignatureInfo>& c);

    static SmartPtr<SerializableSignatureInfo> Create(const SignatureInfo* source);
    void Init(const SignatureInfo* source);

    SmartPtr<SerializableTypeInfo> mResult;
    std::vector<SmartPtr<SerializableTypeInfo>> mArguments;
    bool mIsCreate = false;
    bool mIsStatic = false;
    const SignatureInfo* mSource = nullptr;

    static IntrospectionRecordCache<SignatureInfo, SerializableSignatureInfo>& gKnownSignatures();
};

class SerializableMethodInfo : public IExternizable {
    SL_REFLECTED_CLASS(SerializableMethodInfo, "sl::SerializableMethodInfo")
public:
    SerializableMethodInfo();
    ~SerializableMethodInfo() override;
    static void describe(ClassDescription<SerializableMethodInfo>& c);

    static SmartPtr<SerializableMethodInfo> Create(const MethodInfo* source);
    void Init(const MethodInfo* source);

    std::string mFuncName;
    std::string mComment;
    SmartPtr<SerializableSignatureInfo> mSignature;
    int32_t mAttributes = 0;
    const MethodInfo* mSource = nullptr;

    static IntrospectionRecordCache<MethodInfo, SerializableMethodInfo>& gKnownMethods();
};

// Whether the object is one of the introspection records (they are never mirrored).
bool isIntrospectionRecord(const IExternizable* object);

} // namespace sl

#pragma once
// Remotely callable methods of a reflected class: the signature (result and argument
// descriptors), the method record with its role and priority, and the argument addresses of
// one call.

#include "presentation/TransportProperties.h"
#include "smart_ptr/SmartPtr.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <vector>

namespace sl {

class Message;
class TypeInfo;

// The bytes of a member-function pointer, zero-padded to 16: the key of the by-address tables.
class MethodAddress {
public:
    static constexpr size_t cSize = 16;

    MethodAddress() { mBytes.fill(0); }
    // Takes at most 16 bytes; the rest stay zero.
    MethodAddress(const unsigned char* bytes, int length);

    template <class Pointer> static MethodAddress of(Pointer pointer)
    {
        static_assert(sizeof(Pointer) <= cSize, "a method pointer wider than the address key");
        unsigned char bytes[sizeof(Pointer)];
        std::memcpy(bytes, &pointer, sizeof(Pointer));
        return MethodAddress(bytes, sizeof(Pointer));
    }

    const unsigned char* data() const { return mBytes.data(); }
    friend bool operator<(const MethodAddress& a, const MethodAddress& b) { return Compare4FuncAddr(a, b); }
    friend bool operator==(const MethodAddress& a, const MethodAddress& b) { return a.mBytes == b.mBytes; }

    // Bytewise over all 16 bytes.
    static bool Compare4FuncAddr(const MethodAddress& a, const MethodAddress& b);

private:
    std::array<unsigned char, cSize> mBytes;
};

// The addresses of up to ten argument values of one call.
struct ArgContainer {
    static constexpr uint32_t cMaxArgs = 10;

    void* mArgs[cMaxArgs] = {};
    uint32_t mCount = 0;
};

class SignatureInfo {
public:
    SignatureInfo(const TypeInfo* result, std::vector<const TypeInfo*> arguments, bool isStatic);

    const TypeInfo* GetResultType() const { return mResult; }
    const std::vector<const TypeInfo*>& GetArgumentTypes() const { return mArguments; }
    bool IsStatic() const { return mStatic; }

    // Each argument through its descriptor, in order. Only as many arguments as both the
    // container and the signature have are touched.
    void serializeArgs(Message& message, const ArgContainer& args) const;
    void DeserializeArgs(Message& message, ArgContainer& args) const;

private:
    uint32_t usableCount(const ArgContainer& args) const;

    const TypeInfo* mResult;
    std::vector<const TypeInfo*> mArguments;
    bool mStatic;
};

// Role flags: one of the first five per method, and RoleOnReceivingThread for a method the
// dispatcher runs on the receiving thread even when its object belongs to another thread.
enum MethodRole : int32_t {
    RoleEvent = 1,
    RoleRequest = 2,
    RoleResponse = 4,
    RoleBroadcast = 8,
    RolePrivate = 16,
    RoleOnReceivingThread = 32,
};

// Virtual destructor: the method-call objects of the remote-object layer derive from it and
// add the invocation.
class MethodInfo {
public:
    MethodInfo(const std::string& name, int role, const SignatureInfo* signature, const unsigned char* address,
               int addressLength, PriorityLevel priority);
    virtual ~MethodInfo() = default;
    MethodInfo(const MethodInfo&) = delete;
    MethodInfo& operator=(const MethodInfo&) = delete;

    const std::string& GetName() const { return mName; }
    const SignatureInfo* GetSignature() const { return mSignature; }
    const MethodAddress& GetAddress() const { return mAddress; }
    int GetRole() const { return mRole; }
    const SmartPtr<TransportProperties>& GetTransportProperties() const { return mTransportProperties; }
    // Methods carry no comment.
    void AddComment(const char*) {}

    // The signature in `slot`, built once from the descriptors (result first) under the
    // type-creation lock.
    static SignatureInfo* GetSignature(SignatureInfo** slot, const TypeInfo** types, unsigned count, bool isStatic);

private:
    std::string mName;
    const SignatureInfo* mSignature;
    MethodAddress mAddress;
    int32_t mRole;
    SmartPtr<TransportProperties> mTransportProperties;
};

// "static <result> <name>( <arg>, <arg>);"
std::ostream& operator<<(std::ostream& os, const MethodInfo& method);

} // namespace sl

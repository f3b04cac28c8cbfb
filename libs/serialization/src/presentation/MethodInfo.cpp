/*
 * Builds the records that describe callable methods and moves one call's arguments to and from a
 * message. GetSignature fills a caller's slot with a shared SignatureInfo, which MethodInfo then
 * refers to by plain pointer, so the signature must outlive the method. Serializing and
 * deserializing walk the same descriptors in the same order, since nothing in these loops marks
 * where an argument starts.
 */
#include "presentation/MethodInfo.h"

#include "presentation/CppTypeInfo.h"

#include <algorithm>
#include <ostream>

namespace sl {

MethodAddress::MethodAddress(const unsigned char* bytes, int length)
{
    mBytes.fill(0);
    // Testing the sign first matters: a negative length cast to size_t would become huge and copy
    // 16 bytes. A length of 8 fills 8 bytes and leaves 8 zero, 20 is cut to 16.
    if (bytes && length > 0)
        std::memcpy(mBytes.data(), bytes, std::min<size_t>(static_cast<size_t>(length), cSize));
}

bool MethodAddress::Compare4FuncAddr(const MethodAddress& a, const MethodAddress& b)
{
    return std::memcmp(a.mBytes.data(), b.mBytes.data(), cSize) < 0;
}

// ---------------------------------------------------------------------------------------

SignatureInfo::SignatureInfo(const TypeInfo* result, std::vector<const TypeInfo*> arguments, bool isStatic)
    : mResult(result), mArguments(std::move(arguments)), mStatic(isStatic)
{
}

// With 3 addresses and 2 descriptors the result is 2; the fixed limit keeps the index inside mArgs
// even if mCount is larger.
uint32_t SignatureInfo::usableCount(const ArgContainer& args) const
{
    return std::min({args.mCount, ArgContainer::cMaxArgs, static_cast<uint32_t>(mArguments.size())});
}

void SignatureInfo::serializeArgs(Message& message, const ArgContainer& args) const
{
    // An argument whose descriptor has no serializer is skipped without a placeholder.
    for (uint32_t i = 0; i < usableCount(args); ++i)
        if (TypeInfo::SerializeFn write = mArguments[i]->GetSerializer())
            write(message, args.mArgs[i]);
}

void SignatureInfo::DeserializeArgs(Message& message, ArgContainer& args) const
{
    for (uint32_t i = 0; i < usableCount(args); ++i)
        if (TypeInfo::DeserializeFn read = mArguments[i]->GetDeserializer())
            read(args.mArgs[i], message);
}

// ---------------------------------------------------------------------------------------

namespace {

// "A::B::run" gives "run"; a name without a colon stays whole.
std::string lastComponent(const std::string& name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

} // namespace

MethodInfo::MethodInfo(const std::string& name, int role, const SignatureInfo* signature,
                       const unsigned char* address, int addressLength, PriorityLevel priority)
    : mName(lastComponent(name)),
      mSignature(signature),
      mAddress(address, addressLength),
      mRole(role),
      mTransportProperties(new TransportProperties(priority))
{
}

SignatureInfo* MethodInfo::GetSignature(SignatureInfo** slot, const TypeInfo** types, unsigned count, bool isStatic)
{
    return createOnce(*slot, [&](SignatureInfo*& target) {
        std::vector<const TypeInfo*> arguments;
        // types[0] is the result, so a count of 3 means two arguments; 0 gives a null result and
        // none.
        if (count > 1)
            arguments.assign(types + 1, types + count);
        target = new SignatureInfo(count > 0 ? types[0] : nullptr, std::move(arguments), isStatic);
        gAllocatedSignatureInfos().insert(target);
    });
}

std::ostream& operator<<(std::ostream& os, const MethodInfo& method)
{
    const SignatureInfo* signature = method.GetSignature();
    if (signature && signature->IsStatic())
        os << "static ";
    if (signature && signature->GetResultType())
        os << signature->GetResultType()->GetCppName();
    // The blank is written even when no result type precedes it.
    os << ' ' << method.GetName() << "( ";
    if (signature) {
        const char* separator = "";
        for (const TypeInfo* argument : signature->GetArgumentTypes()) {
            os << separator << argument->GetCppName();
            separator = ", ";
        }
    }
    return os << ");";
}

} // namespace sl

/*
 * Keeps the calling thread's stacks and pools for code that serializes, sends or dispatches remote
 * calls. The static queries fetch the thread's context and read the top of a stack, with a neutral
 * answer when it is empty; the member pushes and pops change it and must pair in nested order. A
 * pop on an empty stack does nothing. Messages and scratch sets are handed out by depth: a push
 * reuses the entry at the current depth or appends one, and a pop only lowers the depth, so the
 * next push at that depth overwrites what the entry held.
 */
#include "presentation/SerializationContext.h"

#include "presentation/ThreadSpecificSerializationContext.h"
#include "presentation/XmlMessage.h"
#include "rpc/RPC_Server.h"

#include <algorithm>
#include <cstdint>

namespace sl {

SerializationContext::SerializationContext() = default;

SerializationContext::~SerializationContext()
{
    // The scratch sets are held as raw pointers and have to be deleted here; the pooled messages
    // go with their SmartPtr members.
    for (hx::StatBitArray* scratch : mScratch)
        delete scratch;
}

void SerializationContext::Init()
{
    ThreadSpecificSerializationContext::Init();
    GetSerializationContext();
}

void SerializationContext::Exit()
{
    ThreadSpecificSerializationContext::Exit();
}

SerializationContext* SerializationContext::GetSerializationContext()
{
    return ThreadSpecificSerializationContext::current();
}

const IExternizable* SerializationContext::GetCurrentObject()
{
    const auto& objects = GetSerializationContext()->mCurrentObjects;
    return objects.empty() ? nullptr : objects.back();
}

// Only the top is compared with the object. With the stack A, B, C, asking for C answers 1 (B),
// while asking for an object not yet pushed answers 2 (C), and so does asking for A. With C alone
// on the stack, asking for C answers -1.
int SerializationContext::GetNumberParents(const IExternizable* object)
{
    const auto& objects = GetSerializationContext()->mCurrentObjects;
    const int size = static_cast<int>(objects.size());
    if (size == 0)
        return -1;
    if (objects.back() != object)
        return size - 1;
    return size == 1 ? -1 : size - 2;
}

const IExternizable* SerializationContext::GetCurrentParent(const IExternizable* object)
{
    const int index = GetNumberParents(object);
    return index < 0 ? nullptr : GetSerializationContext()->mCurrentObjects[index];
}

SmartPtr<RPC_Server> SerializationContext::GetCurrentRPC_Server()
{
    const auto& servers = GetSerializationContext()->mRpcServers;
    return servers.empty() ? SmartPtr<RPC_Server>() : servers.back().first;
}

bool SerializationContext::IsRPC_ServerReceiving()
{
    const auto& servers = GetSerializationContext()->mRpcServers;
    // The second member of the pair is the sending flag given at the push. Without a server the
    // answer is false, so false does not imply sending.
    return !servers.empty() && !servers.back().second;
}

// The reference points into the vector of the stack, so a nested PushCurrentMethod may move the
// entry; fetch it again after anything that can run another method.
SerializationContext::MethodEntry& SerializationContext::GetCurrentMethod()
{
    auto& methods = GetSerializationContext()->mMethods;
    if (!methods.empty())
        return methods.back();
    // Blanked on every hand-out, so what a caller writes into it reaches no call.
    thread_local MethodEntry blank;
    blank = MethodEntry();
    return blank;
}

int32_t SerializationContext::GetCallerChannel()
{
    const auto& channels = GetSerializationContext()->mCallerChannels;
    return channels.empty() ? cNoChannel : channels.back();
}

void SerializationContext::PushCurrentObject(const IExternizable* object)
{
    mCurrentObjects.push_back(object);
}

void SerializationContext::PopCurrentObject()
{
    if (!mCurrentObjects.empty())
        mCurrentObjects.pop_back();
}

int SerializationContext::hasObjectInParentContextStack(const IExternizable* object) const
{
    const int size = static_cast<int>(mCurrentObjects.size());
    for (int distance = 0; distance < size; ++distance)
        if (mCurrentObjects[size - 1 - distance] == object)
            return distance;
    return -1;
}

void SerializationContext::PushCurrentRPC_Server(const SmartPtr<RPC_Server>& server, bool sending)
{
    mRpcServers.emplace_back(server, sending);
}

void SerializationContext::PopCurrentRPC_Server()
{
    if (!mRpcServers.empty())
        mRpcServers.pop_back();
}

void SerializationContext::PushCurrentMethod(const MethodInfo* method)
{
    mMethods.emplace_back(method, MethodResult());
}

SerializationContext::MethodResult SerializationContext::PopCurrentMethod()
{
    if (mMethods.empty())
        return MethodResult();
    // Copied before the pop, which destroys the entry.
    const MethodResult result = mMethods.back().second;
    mMethods.pop_back();
    return result;
}

void SerializationContext::PushCallerChannel(int32_t channel)
{
    mCallerChannels.push_back(channel);
}

void SerializationContext::PopCallerChannel()
{
    if (!mCallerChannels.empty())
        mCallerChannels.pop_back();
}

XmlMessage* SerializationContext::PushSerializingMessage()
{
    return PushSerializingMessage(nullptr);
}

XmlMessage* SerializationContext::PushSerializingMessage(const AddressLabel* label)
{
    // Size and depth are equal exactly when each pooled message is in use. With two messages at
    // depth 2, a third is added and the depth becomes 3; later pops leave all three for reuse.
    if (static_cast<int>(mSerializingMessages.size()) == mSerializingDepth)
        mSerializingMessages.emplace_back(new XmlMessage());
    XmlMessage* message = mSerializingMessages[mSerializingDepth++].get();
    message->Clear();
    // Set on each push, null included, so that the label of an earlier call at this depth does not
    // carry over.
    message->setCallLabel(label);
    return message;
}

void SerializationContext::PopSerializingMessage()
{
    if (mSerializingDepth > 0)
        --mSerializingDepth;
}

XmlMessage* SerializationContext::PushDeserializingMessage(const hx::mem::MemoryAtomList& text,
                                                           const hx::mem::MemoryAtomList& appendix,
                                                           const SmartPtr<TypeRepository>& repository)
{
    if (static_cast<int>(mDeserializingMessages.size()) == mDeserializingDepth)
        mDeserializingMessages.emplace_back(new XmlMessage());
    XmlMessage* message = mDeserializingMessages[mDeserializingDepth++].get();
    message->setCallLabel(nullptr);
    message->Initialize(text, appendix, repository);
    return message;
}

void SerializationContext::PopDeserializingMessage()
{
    if (mDeserializingDepth > 0)
        --mDeserializingDepth;
}

hx::StatBitArray* SerializationContext::PushStatBitArray(unsigned bits)
{
    // The height test gives the pool its one row even when the first request is for 0 bits.
    if (static_cast<unsigned>(mScratchSize.x) < bits || mScratchSize.y == 0) {
        // Rounds up to a multiple of 64, so 65 bits become 128. The sum is made in 64 bits because
        // a 32-bit one would wrap for counts near the maximum; the cap is the largest multiple of
        // 64 that fits the signed width.
        const uint64_t rounded = (uint64_t{bits} + 63) / 64 * 64;
        const int32_t width = static_cast<int32_t>(std::min<uint64_t>(rounded, INT32_MAX & ~63));
        mScratchSize = hx::Point(std::max(mScratchSize.x, width), 1);
    }
    if (mScratch.size() == mScratchDepth)
        mScratch.push_back(new hx::StatBitArray(mScratchSize));
    hx::StatBitArray* scratch = mScratch[mScratchDepth++];
    scratch->Reset();
    // The size is common to the pool, but sets made before it grew keep their old width until they
    // are handed out again, and are brought up to it here.
    if (scratch->grid().size() != mScratchSize)
        scratch->Resize(mScratchSize);
    return scratch;
}

void SerializationContext::PopStatBitArray()
{
    if (mScratchDepth > 0)
        --mScratchDepth;
}

} // namespace sl

#pragma once
// The per-thread state of the remote-object layer. Every thread that serializes,
// deserializes or invokes remotable objects has one context; it records, as stacks so that
// calls may nest, which objects are being serialized or invoked, which RPC server is current
// and whether it sends or receives, which remote methods run and what they answer, and from
// which channel the package being dispatched came (the caller's channel). It also pools the
// XML messages of outgoing and incoming calls and scratch channel sets, so the hot paths
// allocate nothing once a thread has warmed up.
//
// Threads: a context is used only by its own thread and takes no lock. The static functions
// work on the calling thread's context, which is created on first use (see
// ThreadSpecificSerializationContext for where contexts live and when they end).
// Lifetime: pooled messages and scratch arrays belong to the context; the pools only grow.
// The scope guards of SerializationContextScopes.h push entries for the length of a block.

#include "ErrorID.h"
#include "mem/BitArray.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}
namespace hx::threading {
class ThreadObj;
}

namespace sl {

class AddressLabel;
class IExternizable;
class MethodInfo;
class RPC_Server;
class TypeRepository;
class XmlMessage;

class SerializationContext {
public:
    // What a running remote method answers: its error and, for hx_AsyncExec, the thread on
    // which its dispatcher must deliver the call again.
    struct MethodResult {
        hx::ErrorID mResult = hx::NoError;
        hx::threading::ThreadObj* mThread = nullptr;
    };
    using MethodEntry = std::pair<const MethodInfo*, MethodResult>;

    static constexpr int32_t cNoChannel = -2;

    SerializationContext();
    ~SerializationContext();
    SerializationContext(const SerializationContext&) = delete;
    SerializationContext& operator=(const SerializationContext&) = delete;

    // Library start and end (InitializeSerialization, ReleaseSerialization). Init binds a
    // context to the calling thread; Exit destroys every context, when no other thread uses
    // the layer any more.
    static void Init();
    static void Exit();

    // The calling thread's context, created on first use; never null.
    static SerializationContext* GetSerializationContext();
    // The object on top of the current-object stack, or null.
    static const IExternizable* GetCurrentObject();
    // The innermost object that contains `object` in the current serialization: the entry
    // below the top when `object` is the top, else the top; null when there is none.
    static const IExternizable* GetCurrentParent(const IExternizable* object);
    // The stack index GetCurrentParent answers with, or -1.
    static int GetNumberParents(const IExternizable* object);
    // The server on top of the RPC-server stack, or empty.
    static SmartPtr<RPC_Server> GetCurrentRPC_Server();
    // True when the current RPC server dispatches a received package.
    static bool IsRPC_ServerReceiving();
    // The innermost remote method being executed on this thread. With none, a blank record
    // of this thread whose writes reach no call.
    static MethodEntry& GetCurrentMethod();
    // The channel of the package being dispatched on this thread, cNoChannel outside one.
    static int32_t GetCallerChannel();

    void PushCurrentObject(const IExternizable* object);
    void PopCurrentObject();
    // Distance from the top (0 = top) of the topmost entry equal to `object`, or -1.
    int hasObjectInParentContextStack(const IExternizable* object) const;

    void PushCurrentRPC_Server(const SmartPtr<RPC_Server>& server, bool sending);
    void PopCurrentRPC_Server();

    // Around each execution of a remote method; the pop answers what the method set.
    void PushCurrentMethod(const MethodInfo* method);
    MethodResult PopCurrentMethod();

    void PushCallerChannel(int32_t channel);
    void PopCallerChannel();

    // The next pooled message for an outgoing call, cleared; with a label, the message
    // carries it as its call label until the next push at the same depth.
    XmlMessage* PushSerializingMessage();
    XmlMessage* PushSerializingMessage(const AddressLabel* label);
    void PopSerializingMessage();
    // The next pooled message for an incoming call, loaded with the package's two parts.
    XmlMessage* PushDeserializingMessage(const hx::mem::MemoryAtomList& text, const hx::mem::MemoryAtomList& appendix,
                                         const SmartPtr<TypeRepository>& repository);
    void PopDeserializingMessage();
    int serializingDepth() const { return mSerializingDepth; }
    int deserializingDepth() const { return mDeserializingDepth; }

    // A cleared scratch set of one row and at least `bits` columns; widths grow in steps of
    // 64 and never shrink. The pop gives back the innermost one.
    hx::StatBitArray* PushStatBitArray(unsigned bits);
    void PopStatBitArray();
    const hx::Point& scratchSize() const { return mScratchSize; }

private:
    std::vector<std::pair<SmartPtr<RPC_Server>, bool>> mRpcServers;
    std::vector<const IExternizable*> mCurrentObjects;
    std::vector<MethodEntry> mMethods;
    std::vector<int32_t> mCallerChannels;
    std::vector<SmartPtr<XmlMessage>> mSerializingMessages;
    std::vector<SmartPtr<XmlMessage>> mDeserializingMessages;
    int mSerializingDepth = 0;
    int mDeserializingDepth = 0;
    std::vector<hx::StatBitArray*> mScratch;
    unsigned mScratchDepth = 0;
    hx::Point mScratchSize;
};

} // namespace sl

// The per-thread serialization context: its stacks and what an empty one answers, the pools
// of messages and scratch sets reused by depth, the scope guards, and where contexts live.
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/ThreadSpecificSerializationContext.h"
#include "presentation/XmlMessage.h"
#include "rpc/RPC_Server.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

using sl::SerializationContext;

namespace {

// Stand-ins for remotable objects: the stack only compares their addresses.
const sl::IExternizable* object(int index)
{
    static char storage[8];
    return reinterpret_cast<const sl::IExternizable*>(&storage[index]);
}

SerializationContext& context()
{
    return *SerializationContext::GetSerializationContext();
}

} // namespace

TEST(SerializationContextThreads, AnUnmanagedThreadGetsAWorkingContextOnFirstUse)
{
    SerializationContext* own = SerializationContext::GetSerializationContext();
    SerializationContext* other = nullptr;
    int32_t channel = 0;
    std::thread plain([&] {
        other = SerializationContext::GetSerializationContext();
        other->PushCallerChannel(5);
        channel = SerializationContext::GetCallerChannel();
        other->PopCallerChannel();
    });
    plain.join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, own);
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(SerializationContext::GetCallerChannel(), -2);
    EXPECT_EQ(SerializationContext::GetSerializationContext(), own);
}

TEST(SerializationContextThreads, AManagedThreadsContextEndsWithIt)
{
    SerializationContext::Init();
    pthread_t id{};
    bool boundAtStart = false;
    {
        test_support::Worker worker("context worker");
        ASSERT_TRUE(worker.run([&] {
            id = pthread_self();
            boundAtStart = sl::ThreadSpecificSerializationContext::hasContext(id);
            SerializationContext::GetSerializationContext()->PushCurrentObject(object(1));
        }));
        EXPECT_TRUE(sl::ThreadSpecificSerializationContext::hasContext(id));
    }
    EXPECT_TRUE(boundAtStart);
    EXPECT_FALSE(sl::ThreadSpecificSerializationContext::hasContext(id));
}

TEST(SerializationContextThreads, ExitDestroysEveryContextAndUseStartsAfresh)
{
    SerializationContext::Init();
    context().PushCallerChannel(9);
    ASSERT_EQ(SerializationContext::GetCallerChannel(), 9);
    SerializationContext::Exit();
    EXPECT_FALSE(sl::ThreadSpecificSerializationContext::hasContext(pthread_self()));
    EXPECT_EQ(SerializationContext::GetCallerChannel(), -2);
    EXPECT_TRUE(sl::ThreadSpecificSerializationContext::hasContext(pthread_self()));
}

TEST(SerializationContextStacks, AnEmptyContextAnswersNothing)
{
    EXPECT_EQ(SerializationContext::GetCurrentObject(), nullptr);
    EXPECT_EQ(SerializationContext::GetCurrentParent(object(0)), nullptr);
    EXPECT_EQ(SerializationContext::GetNumberParents(object(0)), -1);
    EXPECT_FALSE(SerializationContext::GetCurrentRPC_Server());
    EXPECT_FALSE(SerializationContext::IsRPC_ServerReceiving());
    EXPECT_EQ(SerializationContext::GetCallerChannel(), -2);
    EXPECT_EQ(context().hasObjectInParentContextStack(object(0)), -1);

    // Writes into the blank method record reach nobody: the next hand-out is blank again.
    SerializationContext::MethodEntry& blank = SerializationContext::GetCurrentMethod();
    EXPECT_EQ(blank.first, nullptr);
    blank.second.mResult = hx::ErrorID(100545);
    EXPECT_EQ(SerializationContext::GetCurrentMethod().second.mResult, hx::NoError);
    EXPECT_EQ(context().PopCurrentMethod().mResult, hx::NoError);
}

TEST(SerializationContextStacks, ParentsOfTheCurrentObject)
{
    SerializationContext& c = context();
    c.PushCurrentObject(object(0));
    EXPECT_EQ(SerializationContext::GetCurrentParent(object(0)), nullptr); // alone on the stack
    EXPECT_EQ(SerializationContext::GetCurrentParent(object(1)), object(0)); // not on top: the top

    c.PushCurrentObject(object(1));
    c.PushCurrentObject(object(2));
    EXPECT_EQ(SerializationContext::GetCurrentObject(), object(2));
    EXPECT_EQ(SerializationContext::GetCurrentParent(object(2)), object(1));
    EXPECT_EQ(SerializationContext::GetNumberParents(object(2)), 1);
    EXPECT_EQ(SerializationContext::GetCurrentParent(object(0)), object(2));
    EXPECT_EQ(SerializationContext::GetNumberParents(object(0)), 2);
    EXPECT_EQ(c.hasObjectInParentContextStack(object(2)), 0);
    EXPECT_EQ(c.hasObjectInParentContextStack(object(0)), 2);
    EXPECT_EQ(c.hasObjectInParentContextStack(object(5)), -1);

    c.PopCurrentObject();
    c.PopCurrentObject();
    c.PopCurrentObject();
    EXPECT_EQ(SerializationContext::GetCurrentObject(), nullptr);
}

TEST(SerializationContextStacks, MethodResultsComeBackWithTheirPop)
{
    SerializationContext& c = context();
    const auto* outer = reinterpret_cast<const sl::MethodInfo*>(object(0));
    const auto* inner = reinterpret_cast<const sl::MethodInfo*>(object(1));
    c.PushCurrentMethod(outer);
    c.PushCurrentMethod(inner);
    EXPECT_EQ(SerializationContext::GetCurrentMethod().first, inner);
    SerializationContext::GetCurrentMethod().second.mResult = hx::ErrorID(100545);
    const SerializationContext::MethodResult innerResult = c.PopCurrentMethod();
    EXPECT_EQ(innerResult.mResult, hx::ErrorID(100545));
    EXPECT_EQ(SerializationContext::GetCurrentMethod().first, outer);
    EXPECT_EQ(SerializationContext::GetCurrentMethod().second.mResult, hx::NoError);
    c.PopCurrentMethod();
}

TEST(SerializationContextScopes, GuardsPushAndPopTheirEntries)
{
    const SmartPtr<sl::RPC_Server> sender(new sl::RPC_Server(""));
    const SmartPtr<sl::RPC_Server> receiver(new sl::RPC_Server(""));
    const int senderReferences = sender->refCount();
    {
        sl::RPC_ServerContext dispatch(receiver, false);
        EXPECT_EQ(SerializationContext::GetCurrentRPC_Server(), receiver);
        EXPECT_TRUE(SerializationContext::IsRPC_ServerReceiving());
        {
            sl::IExternizableAndRpcServerContext invoke(sender, object(3), true);
            EXPECT_EQ(SerializationContext::GetCurrentRPC_Server(), sender);
            EXPECT_FALSE(SerializationContext::IsRPC_ServerReceiving());
            EXPECT_EQ(SerializationContext::GetCurrentObject(), object(3));
        }
        EXPECT_EQ(SerializationContext::GetCurrentObject(), nullptr);
        EXPECT_EQ(SerializationContext::GetCurrentRPC_Server(), receiver);
    }
    EXPECT_FALSE(SerializationContext::GetCurrentRPC_Server());
    EXPECT_EQ(sender->refCount(), senderReferences);
    sl::RPC_Server::Destroy(sender.get());
    sl::RPC_Server::Destroy(receiver.get());
}

TEST(SerializationContextPools, NestedMessagesDifferAndAreReusedByDepth)
{
    SerializationContext& c = context();
    const sl::AddressLabel label("a/", "Ping");
    sl::XmlMessage* outer = c.PushSerializingMessage(&label);
    EXPECT_EQ(outer->callLabel(), &label);
    {
        sl::Message::WriteCommand command(*outer, label);
    }
    sl::XmlMessage* inner = c.PushSerializingMessage();
    EXPECT_NE(inner, outer);
    EXPECT_EQ(c.serializingDepth(), 2);
    c.PopSerializingMessage();
    c.PopSerializingMessage();

    sl::XmlMessage* again = c.PushSerializingMessage();
    EXPECT_EQ(again, outer);
    EXPECT_EQ(again->callLabel(), nullptr); // no stale label of the earlier call
    EXPECT_EQ(again->ReadTypeName(), "");   // cleared: the earlier command is gone
    c.PopSerializingMessage();
    c.PopSerializingMessage(); // one pop too many changes nothing
    EXPECT_EQ(c.serializingDepth(), 0);
}

TEST(SerializationContextPools, DeserializingMessagesReadTheirPackage)
{
    SerializationContext& c = context();
    sl::XmlMessage* writer = c.PushSerializingMessage();
    {
        sl::Message::WriteCommand command(*writer, sl::AddressLabel("obj/", "Ping"));
        writer->WriteSignedInt(42);
    }
    const SmartPtr<sl::SerialScatterGather> package = writer->GetBinaryPackage();
    c.PopSerializingMessage();

    sl::DeserializingMessageContext incoming(package, SmartPtr<sl::TypeRepository>());
    ASSERT_NE(incoming.message(), nullptr);
    EXPECT_EQ(c.deserializingDepth(), 1);
    {
        sl::Message::ReadCommand command(*incoming.message());
        EXPECT_TRUE(command.found);
        EXPECT_EQ(command.targetPath, "obj/");
        int value = 0;
        incoming.message()->ReadSignedInt(value);
        EXPECT_EQ(value, 42);
    }
    c.PopDeserializingMessage();
    EXPECT_EQ(c.deserializingDepth(), 0);
}

TEST(SerializationContextPools, ScratchSetsGrowInStepsOf64AndNeverShrink)
{
    SerializationContext fresh; // a context of its own, so the widths start at nothing
    hx::StatBitArray* first = fresh.PushStatBitArray(1);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 1);
    first->Set(3, 0);
    hx::StatBitArray* second = fresh.PushStatBitArray(65);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width(), 128);
    EXPECT_EQ(first->width(), 64); // in use: left as it was
    fresh.PopStatBitArray();
    fresh.PopStatBitArray();

    hx::StatBitArray* reused = fresh.PushStatBitArray(1);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->width(), 128);
    EXPECT_EQ(reused->count(), 0);
    EXPECT_EQ(fresh.scratchSize(), hx::Point(128, 1));
    fresh.PopStatBitArray();
}

TEST(SerializationContextPools, StatBitArrayContextGivesItsSetBack)
{
    SerializationContext& c = context();
    hx::StatBitArray* taken = nullptr;
    {
        sl::StatBitArrayContext scope;
        EXPECT_EQ(scope.get(), nullptr);
        taken = &scope.acquire(10);
        taken->Set(2, 0);
        EXPECT_EQ(&scope.acquire(200), taken); // the same set, cleared and widened
        EXPECT_EQ(taken->count(), 0);
        EXPECT_GE(taken->width(), 200);
    }
    EXPECT_EQ(c.PushStatBitArray(1), taken); // back in the pool at its depth
    c.PopStatBitArray();
}

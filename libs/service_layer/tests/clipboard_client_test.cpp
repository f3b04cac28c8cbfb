// The clipboard client: its type words and the stream clients it opens over one format of the
// remote clipboard's content, one request to the home per key while the stream's master is
// bound to a home stream, again after the master lost its home.
#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::ClipboardClient;
using service::block_device::BlockDeviceStreamClient;

// A client whose home is reached through channel 0 of a recording server.
struct ClientRig {
    test_support::RecordingServer server{"viewer", 1};
    SmartPtr<ClipboardClient> client{new ClipboardClient("peer/Board")};

    ClientRig()
    {
        EXPECT_TRUE(server->assignObject(client.get()));
        client->setWorkBehaviour(sl::IS_CLIENT);
        client->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                     homeChannel(), false, hx::NoError);
    }
    int homeChannel() const { return server.channel(0).id(); }
    int requests() const { return server.channel(0).calls("createStreamRequest"); }
    static BlockDeviceStreamClient* masterOf(const ClipboardClient::Stream& stream)
    {
        return dynamic_cast<BlockDeviceStreamClient*>(stream->getMaster());
    }
};

} // namespace

TEST(ClipboardClient, TheClipboardTypeWordMakesAClientAndTheStreamAndReferenceTypesAreKnown)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    ClipboardClient::configureTypeRepository(*types);
    EXPECT_EQ(ClipboardClient::getStaticTypeInfo()->GetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName),
              "ZozClipboardClient");
    const SmartPtr<sl::ISerializable> client(
        types->Create("ZozClipboard", sl::IS_CLIENT, "ClipboardClient", false, sl::LifeCycleCfg()));
    EXPECT_TRUE(dynamic_cast<ClipboardClient*>(client.get()));
    const sl::TypeInfo* stream = BlockDeviceStreamClient::getStaticTypeInfo();
    EXPECT_EQ(types->GetType(stream->GetXmlName(), sl::IS_CLIENT), stream);
    const sl::TypeInfo* reference = sl::presentation::WeakReferenceData::getStaticTypeInfo();
    EXPECT_EQ(types->GetType(reference->GetXmlName()), reference);
}

TEST(ClipboardClient, OneRequestPerKeyWhileTheMasterIsBoundAndEveryCallHandsOutASlave)
{
    ClientRig rig;
    ASSERT_TRUE(rig.server->isConnected());

    const auto [first, firstId] = rig.client->createStream("air:text", 7);
    ASSERT_TRUE(first->isSlave());
    BlockDeviceStreamClient* master = ClientRig::masterOf(first);
    ASSERT_TRUE(master);
    EXPECT_EQ(rig.requests(), 1);
    EXPECT_NE(rig.server.channel(0).lastText().find(master->getInstanceName()), std::string::npos)
        << "the home makes its stream under the master's name";
    EXPECT_EQ(rig.client->pendingRequests(), std::vector<uint32_t>{firstId});

    const auto [second, secondId] = rig.client->createStream("air:text", 7);
    EXPECT_EQ(ClientRig::masterOf(second), master);
    EXPECT_NE(second, first);
    EXPECT_NE(secondId, firstId) << "a new id also when nothing is sent";
    EXPECT_EQ(rig.requests(), 1);

    const auto [other, otherId] = rig.client->createStream("air:text", 8);
    EXPECT_NE(ClientRig::masterOf(other), master) << "another content is another key";
    EXPECT_EQ(rig.requests(), 2);
}

TEST(ClipboardClient, AMasterThatLostItsHomeIsBoundAgainToTheClipboardsHome)
{
    ClientRig rig;
    const auto [first, firstId] = rig.client->createStream("air:html", 3);
    BlockDeviceStreamClient* master = ClientRig::masterOf(first);
    ASSERT_TRUE(master);
    master->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::NoError);

    const auto [second, secondId] = rig.client->createStream("air:html", 3);
    EXPECT_EQ(ClientRig::masterOf(second), master);
    EXPECT_EQ(rig.requests(), 2);
    EXPECT_EQ(master->getHomeChannel(), rig.homeChannel());
    EXPECT_NE(master->getSubscribtionState() & sl::IExternizable::Subscribed, 0);
}

TEST(ClipboardClient, WithoutAConnectionTheRequestIsStillIssuedAndTheClientStaysUnpaired)
{
    SmartPtr<ClipboardClient> client(new ClipboardClient("peer/Board"));
    client->setWorkBehaviour(sl::IS_CLIENT);
    const auto [stream, id] = client->createStream("air:text", 1);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->isSlave());
    EXPECT_FALSE(stream->isMaster());
    EXPECT_EQ(client->pendingRequests(), std::vector<uint32_t>{id});
}

TEST(ClipboardClient, LosingTheHomeEndsAPendingStreamRequestWithTheLossError)
{
    struct Results : service::ClipboardRMI::IClipboardEvent {
        void onResultResponse(uint32_t id, hx::ErrorID result) override { mLast = {id, result}; }
        std::pair<uint32_t, hx::ErrorID> mLast{0, hx::NoError};
    } results;
    ClientRig rig;
    rig.client->subscribeClipboardEvents(&results);
    const uint32_t id = rig.client->createStream("air:text", 5).second;
    rig.client->onObjectHomeDisconnected(hx::sl_DisconnectByServer);
    EXPECT_EQ(results.mLast, std::make_pair(id, hx::ErrorID(hx::sl_DisconnectByServer)));
    rig.client->unsubscribeClipboardEvents(&results);
}

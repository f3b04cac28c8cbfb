// The four window type stores as a receiving endpoint meets them: which class each store's list
// makes for a wire name under a behaviour once registered with the viewer's mask, what two
// stores registered into one repository leave, which class an element decodes as where its
// name is not resolved, and the bitmap content of the reduced stores: the plain relay store's
// neither paints nor records but relays, the painting store's paints but never records.
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "graphic/Bitmap.h"
#include "support/BmpContentEncoder.h"
#include "support/RemotableTestClasses.h"
#include "support/SyntheticFrames.h"
#include "support/WindowEventFromWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::WindowTypeList;
namespace registry = service::WindowManager;

const auto kViewerMask = static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT);

sl::BehaviourTraitsConstants storeBehaviour(int bits) { return static_cast<sl::BehaviourTraitsConstants>(bits); }

SmartPtr<sl::TypeRepository> storeRepository(const WindowTypeList& list)
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(list, kViewerMask);
    return types;
}

const char* const kStoreNames[] = {"WindowManager", "WindowEmfContent", "WindowBmpContent", "WindowNode"};

} // namespace

TEST(WindowTypeStoreLists, EachListNamesItsStoresFourClassesThenTheSharedRecords)
{
    struct Store {
        const char* name;
        const WindowTypeList& (*list)();
        std::vector<uint64_t> traits; // manager, vector content, bitmap content, node
    };
    const Store stores[] = {
        {"plain relay", &registry::GetProxy_StaticTypeInfo, {22, 22, 22, 22}},
        {"painting", &registry::GetProxy_w_Painting_StaticTypeInfo, {54, 54, 54, 54}},
        {"recording", &registry::GetProxy_w_Recording_StaticTypeInfo, {54, 54, 30, 54}},
        {"registered", &registry::GetProxy_w_Painting_Recording_StaticTypeInfo, {54, 54, 62, 54}},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        const WindowTypeList& list = store.list();
        EXPECT_EQ(&list, &store.list()) << "built once";
        ASSERT_GE(list.size(), 6u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_STREQ(list[i]->GetXmlName_c_str(), kStoreNames[i]);
            EXPECT_EQ(list[i]->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), store.traits[i]) << kStoreNames[i];
        }
        EXPECT_EQ(list[4], service::WindowProperties::getStaticTypeInfo());
        EXPECT_EQ(list[5], service::applicationsharing::ColorFilterZozAdapter::getStaticTypeInfo());
    }
    EXPECT_EQ(registry::GetProxy_StaticTypeInfo()[2], service::WindowTypeStore4Proxy::WindowBmpContent::getStaticTypeInfo());
    EXPECT_EQ(registry::GetProxy_w_Painting_StaticTypeInfo()[2],
              service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent::getStaticTypeInfo());
}

TEST(WindowTypeStoreLists, ARegisteredListResolvesANameOnlyWhereEveryBitOfTheBehaviourLeadsToOneClass)
{
    const int proxy = sl::IS_PROXY, client = sl::IS_CLIENT, both = sl::IS_PROXY | sl::IS_CLIENT;
    struct Lookup {
        const char* store;
        const WindowTypeList& list;
        const char* name;
        int behaviour;
        int entry; // the list entry it finds, or -1 for none
    };
    const WindowTypeList& plain = registry::GetProxy_StaticTypeInfo();
    const WindowTypeList& painting = registry::GetProxy_w_Painting_StaticTypeInfo();
    const WindowTypeList& recording = registry::GetProxy_w_Recording_StaticTypeInfo();
    const WindowTypeList& full = registry::GetProxy_w_Painting_Recording_StaticTypeInfo();
    const Lookup lookups[] = {
        {"registered", full, "WindowNode", proxy, 3},
        {"registered", full, "WindowNode", client, 3},
        {"registered", full, "WindowNode", both, 3},
        {"registered", full, "WindowNode", 0, -1},
        {"registered", full, "WindowNode", sl::IS_SYSTEM | proxy, -1},
        {"registered", full, "WindowBmpContent", both, 2},
        {"recording", recording, "WindowManager", both, 0},
        {"recording", recording, "WindowEmfContent", both, 1},
        {"recording", recording, "WindowBmpContent", both, -1},
        {"recording", recording, "WindowBmpContent", proxy, 2},
        {"painting", painting, "WindowBmpContent", proxy, 2},
        {"painting", painting, "WindowBmpContent", client, 2},
        {"painting", painting, "WindowBmpContent", both, 2},
        {"plain relay", plain, "WindowBmpContent", proxy, 2},
        {"plain relay", plain, "WindowBmpContent", client, -1},
        {"plain relay", plain, "WindowBmpContent", both, -1},
        {"plain relay", plain, "WindowManager", both, -1},
        {"plain relay", plain, "WindowNode", proxy, 3},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(std::string(l.store) + " " + l.name + " under " + std::to_string(l.behaviour));
        SmartPtr<sl::TypeRepository> types = storeRepository(l.list);
        EXPECT_EQ(types->GetType(l.name, storeBehaviour(l.behaviour)), l.entry < 0 ? nullptr : l.list[l.entry]);
    }
}

TEST(WindowTypeStoreLists, ASecondStoreRegisteredIntoOneRepositoryReplacesItsKeysOnly)
{
    const WindowTypeList& full = registry::GetProxy_w_Painting_Recording_StaticTypeInfo();
    const WindowTypeList& plain = registry::GetProxy_StaticTypeInfo();
    SmartPtr<sl::TypeRepository> types = storeRepository(full);
    types->SetType(plain, kViewerMask);
    EXPECT_EQ(types->GetType("WindowBmpContent", storeBehaviour(sl::IS_PROXY)), plain[2]);
    EXPECT_EQ(types->GetType("WindowBmpContent", storeBehaviour(sl::IS_CLIENT)), full[2]);
    EXPECT_EQ(types->GetType("WindowBmpContent", kViewerMask), nullptr) << "the two keys lead to two stores";
    // Nothing can be made from a name whose keys disagree.
    EXPECT_EQ(types->Create("WindowNode", kViewerMask, "node", false, sl::LifeCycleCfg()), nullptr);
}

namespace {

// A node of the store made by the viewer's repository, so that it works under `behaviour`,
// registered on a server as a desktop's root, a copy of the home on the server's channel.
template <class Store> struct StoreDecodeRig {
    using Node = typename Store::WindowNode;
    explicit StoreDecodeRig(sl::BehaviourTraitsConstants behaviour = kViewerMask)
    {
        SmartPtr<sl::TypeRepository> types = storeRepository(service::GetWindowManagerStaticTypeInfo<Store>());
        sl::ISerializable* made = types->Create("WindowNode", behaviour, "desktop", false, sl::LifeCycleCfg());
        node = dynamic_cast<Node*>(made);
        if (!node) {
            ADD_FAILURE() << "no node under " << behaviour;
            node = new Node;
        }
        node->setZozPathElements("desktop");
        EXPECT_TRUE(server->assignObject(node.get()));
        node->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                   server.channel().id(), false, hx::NoError);
    }
    test_support::RecordingServer server{"viewer"};
    SmartPtr<Node> node;
};

// A content element as the sending side writes it.
template <class C> std::string storeContentElement()
{
    sl::XmlMessage written;
    SmartPtr<C>(new C)->rawSerialize(written);
    std::string text;
    written.GetBinaryPackage()->textPart().peek(text);
    // The element alone, without the message around it.
    const size_t begin = text.find("<Val");
    return text.substr(begin, text.rfind("</Val>") + 6 - begin);
}

} // namespace

TEST(WindowTypeStoreDecoding, AnElementWhoseNameIsNotResolvedDecodesAsTheStoresFallback)
{
    using Recording = service::WindowTypeStore4Proxy_w_Recording_Proxy;
    using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
    const std::string bitmap = storeContentElement<Registered::WindowBmpContent>();
    ASSERT_NE(bitmap.find("WindowBmpContent"), std::string::npos) << bitmap;
    {
        SCOPED_TRACE("a bitmap content over the recording store, under 48");
        StoreDecodeRig<Recording> rig;
        EXPECT_EQ(test_support::windowEventFromWire<Recording>(rig.server, "desktop", "OnSetContentEvent", bitmap),
                  hx::NoError);
        const SmartPtr<service::WindowContentRMI>& content = rig.node->properties().mContent;
        ASSERT_TRUE(content);
        EXPECT_EQ(content->initTypeInfo(), service::WindowContentRMI::getStaticTypeInfo())
            << "a plain content, which neither paints, records nor relays";
    }
    {
        SCOPED_TRACE("the same over the registered store");
        StoreDecodeRig<Registered> rig;
        EXPECT_EQ(test_support::windowEventFromWire<Registered>(rig.server, "desktop", "OnSetContentEvent", bitmap),
                  hx::NoError);
        ASSERT_TRUE(rig.node->properties().mContent);
        EXPECT_EQ(rig.node->properties().mContent->initTypeInfo(), Registered::WindowBmpContent::getStaticTypeInfo())
            << rig.node->properties().mContent->initTypeInfo()->GetTypeName() << " work behaviour "
            << rig.node->getWorkBehaviour();
    }
    {
        SCOPED_TRACE("names that stand for no class");
        StoreDecodeRig<service::WindowTypeStore4Proxy> rig(storeBehaviour(sl::IS_PROXY));
        EXPECT_EQ(test_support::windowEventFromWire<service::WindowTypeStore4Proxy>(
                      rig.server, "desktop", "OnAddChildEvent", test_support::wireNode("NoSuchWindow", 5)),
                  hx::NoError);
        ASSERT_EQ(rig.node->children().size(), 1u);
        EXPECT_EQ(rig.node->children().front()->initTypeInfo(),
                  service::WindowTypeStore4Proxy::WindowNode::getStaticTypeInfo());
        std::string unknown = bitmap;
        unknown.replace(unknown.find("WindowBmpContent"), 16, "NoSuchContent");
        EXPECT_EQ(test_support::windowEventFromWire<service::WindowTypeStore4Proxy>(rig.server, "desktop",
                                                                                     "OnSetContentEvent", unknown),
                  hx::NoError);
        ASSERT_TRUE(rig.node->properties().mContent);
        EXPECT_EQ(rig.node->properties().mContent->initTypeInfo(), service::WindowContentRMI::getStaticTypeInfo());
    }
}

// The plain relay store's bitmap content -------------------------------------------------------

TEST(PlainRelayBitmapContent, ItNeitherPaintsNorRecordsButRelaysTheOutputLockToItsClients)
{
    using Plain = service::WindowTypeStore4Proxy::WindowBmpContent;
    test_support::RecordingServer server{"relay"};
    SmartPtr<Plain> content = new Plain;
    content->setZozPathElements("content");
    ASSERT_TRUE(server->assignObject(content.get()));

    EXPECT_EQ(content->HasPaintingAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_FALSE(content->HasRecordingAbilities());
    EXPECT_EQ(content->HasServerAbilities(), hx::NoError);
    EXPECT_EQ(content->CreateCGImage(), nullptr);
    hx::Bitmap target(32, 32, false, 0x123456);
    EXPECT_EQ(content->Paint(target, false), hx::dl_ServiceNotSupported);
    EXPECT_EQ(target.getPixel(hx::Point(5, 5)) & 0xFFFFFF, 0x123456u) << "nothing drawn";
    EXPECT_EQ(content->RecordFrame(true), hx::dl_ServiceNotSupported);

    // One relay client: the server's channel. Channel ids grow through a longer run of the
    // program, so the capacity is the id's, rounded up to 32 as the relay rounds it.
    SmartPtr<service::SharedClientControl> control = new service::SharedClientControl;
    const int channel = server.channel().id();
    const int capacity = (channel + 32) & ~31;
    control->AdjustCapacity(capacity);
    control->SetPendingClient(channel, std::make_unique<service::ClientDescriptorEx>());
    hx::StatBitArray clients(hx::Point(capacity, 1));
    clients.Set(uint32_t(channel), 0u);
    control->AddClients(clients);
    service::ExportInterface detached;
    content->ConnectServerEvents(detached, control);

    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        server.channel().mPackages.clear();
        content->OnLockOutputEvent(locked);
        EXPECT_EQ(content->mOutputLocked, locked);
        ASSERT_EQ(server.channel().calls("OnLockOutputEvent"), 1);
        EXPECT_NE(server.channel().lastText().find(locked ? "val=\"true\"" : "val=\"false\""), std::string::npos)
            << server.channel().lastText();
    }
    EXPECT_EQ(server.channel().calls("onSetRectsEvent"), 0);
}

TEST(ReducedStoreBitmapContent, ADecodedUpdateIsMergedEverywhereAndRepaintedOnlyWhereAStorePaints)
{
    using Plain = service::WindowTypeStore4Proxy::WindowBmpContent;
    using Painting = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent;
    test_support::BmpContentEncoder encoder(1);
    const test_support::RegionEventArgs update = encoder.encodeBand(test_support::chromeFrame(), 0).region;
    const hx::Region tiles = update.paletteRegion.Union(update.dctRegion);
    ASSERT_FALSE(tiles.IsEmpty());
    const auto deliver = [&update](auto& content) {
        test_support::RegionEventArgs a = update;
        content.OnSetRegionEvent(a.compressorId, a.compressorState, a.paletteRegion, a.dctRegion, a.paletteRuns,
                                 a.dctDelta, a.dctRuns, a.dataLength, a.tileData);
    };
    // Every tile of the update is in the shown picture.
    const auto holds = [&tiles](const service::bmp_processing::LayeredBitmapEx& bitmap) {
        hx::Rectlist rects;
        tiles.GetRegionData(rects, true, true, 0);
        for (const hx::Rect& rect : rects)
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x)
                    if (!bitmap.GetTile(hx::Point(x, y), service::bmp_processing::LAYER_PALETTE) &&
                        !bitmap.GetTile(hx::Point(x, y), service::bmp_processing::LAYER_DCT))
                        return false;
        return true;
    };

    SmartPtr<Plain> plain = new Plain;
    deliver(*plain);
    EXPECT_GT(plain->GetCacheSize(), 0u);
    EXPECT_TRUE(holds(plain->mDisplayBitmap));

    // The painting store reports the tiles in desktop pixels, or holds them while locked.
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        SmartPtr<Painting> painting = new Painting;
        SmartPtr<service::ExportInterface::ChangeCollector> collector = new service::ExportInterface::ChangeCollector;
        service::ExportInterface manager(collector.get(), new service::ExportInterface::IsValid);
        painting->ConnectPaintingEvents(manager);
        hx::Region occluders;
        const hx::Region frame(hx::Rect(0, 0, test_support::kFrameWidth, test_support::kFrameHeight));
        painting->UpdatePaintingRegion(hx::Point(0, 0), frame, occluders, frame, 0,
                                       service::applicationsharing::ColorFilterZozAdapter(), true);
        collector->Reset();
        bool lock = locked;
        painting->OnLockOutputEvent(lock);
        deliver(*painting);
        hx::Region reported;
        collector->GetAndResetContentChange(&reported);
        EXPECT_EQ(reported.IsEmpty(), locked);
        EXPECT_EQ(painting->lockedInvalidRegion().IsEmpty(), !locked);
        EXPECT_TRUE(holds(painting->mDisplayBitmap));
    }
}

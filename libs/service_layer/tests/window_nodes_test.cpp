// Window nodes and their property set in every type store: the events as the RPC server runs
// them (through the node's record), what each layer relays to a capturing subscriber channel
// and reports to its collector, the child order and reconciliation, the refusal of children a
// peer must not give, the records and wire names, the state a new subscriber gets, a subtree
// rebuilt from its XML form, the print, the destruction marks, and the content base's defaults.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "support/WindowEventFromWire.h"
#include "support/WindowTreeWire.h"

#include "graphic/Bitmap.h"
#include "log/FullLog.h"
#include "mem/BitArray.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using service::SHOW_STATE;
using service::WindowContentRMI;
using service::WindowProperties;
using service::applicationsharing::ColorFilterZozAdapter;

namespace {

// Runs the event as the RPC server runs a received one: through the node's record.
template <class... A> hx::ErrorID nodeEvent(sl::IExternizable& node, const std::string& method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    return node.rawInvoke(method, container);
}

template <class Node> SmartPtr<Node> nodeWithId(uint32_t id, int zLevel = 0)
{
    SmartPtr<Node> node = new Node;
    node->properties().mWindowId = id;
    node->properties().mZLevel = zLevel;
    return node;
}

template <class Node> std::vector<uint32_t> idsOf(const Node& node)
{
    std::vector<uint32_t> ids;
    for (const auto& child : node.children())
        ids.push_back(child->properties().mWindowId);
    return ids;
}

// The node events in the packages a channel received, in order.
std::vector<std::string> nodeEventsOf(const test_support::RecordingChannel& channel)
{
    std::vector<std::string> seen;
    for (const auto& package : channel.mPackages) {
        const std::string text = test_support::textOf(package);
        for (size_t at = text.find("foo=\""); at != std::string::npos; at = text.find("foo=\"", at + 1)) {
            const size_t begin = at + 5;
            const std::string method = text.substr(begin, text.find('"', begin) - begin);
            if (method.rfind("On", 0) == 0 && method.find("Subscribe") == std::string::npos)
                seen.push_back(method);
        }
    }
    return seen;
}

template <class Node, class = void> struct NodePaints : std::false_type {};
template <class Node> struct NodePaints<Node, std::void_t<decltype(&Node::ConnectPaintingEvents)>> : std::true_type {};
template <class Node> constexpr bool nodePaints = NodePaints<Node>::value;

template <class Node, class = void> struct NodeRecords : std::false_type {};
template <class Node>
struct NodeRecords<Node, std::void_t<decltype(&Node::ConnectRecordingEvents)>> : std::true_type {};

// One layer of a window manager: its collector, validity flag and own exporter.
struct NodeLayerRig {
    SmartPtr<service::ExportInterface::ChangeCollector> collector = new service::ExportInterface::ChangeCollector;
    SmartPtr<service::ExportInterface::IsValid> valid = new service::ExportInterface::IsValid;
    service::ExportInterface layer{collector.get(), valid};
};

// A shown root registered with a server whose channel subscribes to it, its exporters
// connected to one collector per layer and placed by one pass of each, as a window manager
// leaves a desktop's root.
template <class Store> struct NodeRig {
    using Node = typename Store::WindowNode;

    test_support::RecordingServer server{"viewer"};
    SmartPtr<Node> root{new Node};
    NodeLayerRig relay, painting, recording;

    // Without `subscribed` the channel holds no copy of the root yet.
    explicit NodeRig(bool subscribed = true)
    {
        root->setZozPathElements("desktop");
        EXPECT_TRUE(server->assignObject(root.get()));
        if (subscribed)
            root->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::Subscriber);
        root->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 200, 100));
        root->properties().m_showState = SHOW_STATE::SHOW_SHAPE;
        root->ConnectServerEvents(relay.layer, SmartPtr<service::SharedClientControl>());
        if constexpr (nodePaints<Node>)
            root->ConnectPaintingEvents(painting.layer);
        if constexpr (NodeRecords<Node>::value)
            root->ConnectRecordingEvents(recording.layer);
        passes();
        reset();
    }
    void passes()
    {
        const hx::Region& shape = root->properties().m_windowRegion;
        hx::Rectlist rects;
        root->UpdateServerRegion(hx::Point(), shape, rects, shape, 0, ColorFilterZozAdapter(), true);
        hx::Region covered;
        if constexpr (nodePaints<Node>)
            root->UpdatePaintingRegion(hx::Point(), shape, covered, shape, 0, ColorFilterZozAdapter(), true);
        covered.Clear();
        if constexpr (NodeRecords<Node>::value)
            root->UpdateRecordingRegion(hx::Point(), shape, covered, shape, 0, ColorFilterZozAdapter(), true);
    }
    void reset()
    {
        for (NodeLayerRig* l : {&relay, &painting, &recording})
            l->collector->Reset();
        server.channel().mPackages.clear();
    }
    std::vector<std::string> relayed() const { return nodeEventsOf(server.channel()); }
};

template <class Store> class WindowNodeStores : public ::testing::Test {};
using WindowStores = ::testing::Types<service::WindowTypeStore4Proxy, service::WindowTypeStore4Proxy_w_Paint_Proxy,
                                      service::WindowTypeStore4Proxy_w_Recording_Proxy,
                                      service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;
TYPED_TEST_SUITE(WindowNodeStores, WindowStores);

// What a destroyed content saw of its node's life-cycle marks as the node let it go.
class MarkWitness : public WindowContentRMI {
public:
    MarkWitness(const hx::smart_ptr::Obj* node, hx::LifeCycleState* seen) : mNode(node), mSeen(seen) {}
    ~MarkWitness() override { *mSeen = mNode->lifeCycleState(); }

private:
    const hx::smart_ptr::Obj* mNode;
    hx::LifeCycleState* mSeen;
};

} // namespace

// Window properties --------------------------------------------------------------------------------

TEST(WindowProperties, TheRegionIsStoredRelativeToItsBoxCornerWhichBecomesThePosition)
{
    const struct {
        const char* what;
        hx::Rect rect;
        hx::Point position;
    } cases[] = {
        {"at (100, 50)", hx::Rect(100, 50, 180, 90), hx::Point(100, 50)},
        {"negative corner", hx::Rect(-30, -20, 10, 5), hx::Point(-30, -20)},
        {"empty", hx::Rect(), hx::Point(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hx::Region region;
        if (!c.rect.isEmpty())
            region = hx::Region(c.rect);
        const WindowProperties p(region, 0x123456, ColorFilterZozAdapter(), service::IS_DIALOG, "t",
                                 SHOW_STATE::SHOW_SHAPE, 3);
        EXPECT_EQ(p.m_position, c.position);
        const hx::Rect moved(0, 0, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
        EXPECT_TRUE(p.m_windowRegion.equals(c.rect.isEmpty() ? hx::Region() : hx::Region(moved))) << p.m_windowRegion;
        EXPECT_FALSE(p.mContent);
    }
}

TEST(WindowProperties, FullSetsTakeConsecutiveIdsAndDecodedSetsKeepTheirsWithoutContent)
{
    const auto bare = [] {
        return WindowProperties(hx::Region(), 0, ColorFilterZozAdapter(), service::DEFAULT, "", SHOW_STATE::HIDDEN, 0);
    };
    const WindowProperties first = bare();
    const WindowProperties second = bare();
    EXPECT_EQ(second.mWindowId, first.mWindowId + 1);

    hx::Rectlist rects;
    rects.push_back(hx::Rect(0, 0, 40, 10));
    rects.push_back(hx::Rect(0, 10, 10, 40));
    ColorFilterZozAdapter filter;
    filter.offsets = {1, 2, 3, 77};
    filter.offsetsActive = true;
    filter.factors = {256, 128, 256, 256};
    filter.factorsActive = true;
    WindowProperties sent(hx::Region(rects), 0xFFEEDDCC, filter,
                          static_cast<service::TopLevelWindowInfoType>(service::IS_TOP_MOST | service::IS_MINIMZED),
                          "Ti\"tle <&>", SHOW_STATE::SHOW_CONTENT, -7);
    sent.m_position = hx::Point(-5, 9);
    sent.mContent = new WindowContentRMI;

    sl::XmlMessage written;
    sent.serialize(written);
    const std::string text = test_support::textOf(written.GetBinaryPackage());
    for (const char* flag : {"DEFAULT", "IS_DESKTOP", "IS_TOP_MOST", "IS_MINIMZED", "IS_FAKE_WINDOW"})
        EXPECT_EQ(text.find(flag), std::string::npos) << flag << " in " << text;
    EXPECT_EQ(text.find("mDebugName"), std::string::npos) << "no content travels: " << text;

    const uint32_t before = WindowProperties::gInstance.load();
    SmartPtr<WindowProperties> read(static_cast<WindowProperties*>(
        WindowProperties::CreateClass_("", sl::IS_UNINITIALIZED, false, 0, 0)));
    ASSERT_TRUE(read);
    sl::XmlMessage received;
    received.Initialize(*written.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
    read->deserialize(received);
    EXPECT_EQ(WindowProperties::gInstance.load(), before) << "decoding takes no id";
    EXPECT_TRUE(read->m_windowRegion.equals(sent.m_windowRegion));
    EXPECT_EQ(read->m_position, sent.m_position);
    EXPECT_EQ(read->m_showState, sent.m_showState);
    EXPECT_TRUE(read->m_colorFilter.equals(filter)) << text;
    EXPECT_EQ(read->m_fillColor, sent.m_fillColor);
    EXPECT_EQ(read->mWindowTitle, sent.mWindowTitle);
    EXPECT_EQ(read->mZLevel, -7);
    EXPECT_EQ(read->mWindowId, sent.mWindowId);
    EXPECT_EQ(read->mWindowState, sent.mWindowState);
    EXPECT_FALSE(read->mContent);
}

// The content base ---------------------------------------------------------------------------------

TEST(WindowContentBase, APlainContentTakesPartInNothingAndKeepsItsNameOnTheWire)
{
    SmartPtr<WindowContentRMI> content = new WindowContentRMI;
    EXPECT_EQ(content->HasPaintingAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_EQ(content->HasServerAbilities(), hx::dl_ServiceNotSupported);
    hx::Bitmap bitmap(4, 4, false, 0);
    EXPECT_EQ(content->Paint(bitmap, false), hx::dl_ServiceNotSupported);
    EXPECT_EQ(content->RecordFrame(true), hx::dl_ServiceNotSupported);
    EXPECT_FALSE(content->HasRecordingAbilities());
    EXPECT_FALSE(content->equals(*content));
    const hx::StatBitArray none(hx::Point(1, 1));
    EXPECT_FALSE(content->BroadcastDelta(none, nullptr, none));
    EXPECT_EQ(content->GetCacheSize(), 0u);
    EXPECT_EQ(content->CreateCGImage(), nullptr);
    service::recording::RecordingStreamSourceLCI* source = nullptr;
    content->getRecordingStreamSourceLCI(&source);
    EXPECT_EQ(source, static_cast<service::recording::RecordingStreamSourceLCI*>(content.get()));
    EXPECT_EQ(content->lifeCycleState() & 0x60, 0x60u);

    const sl::TypeInfo* record = WindowContentRMI::getStaticTypeInfo();
    EXPECT_STREQ(record->GetXmlName_c_str(), "WindowContent");
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t{sl::IS_SYSTEM | sl::IS_INTERFACE});
    ASSERT_TRUE(record->GetMethod("getRecordingStreamSourceLCI"));
    EXPECT_TRUE(record->GetMethod("getRecordingStreamSourceLCI")->GetRole() & sl::AddressLabel::PRIVATE);

    content->mDebugName = "picture 7";
    sl::XmlMessage written;
    content->rawSerialize(written);
    SmartPtr<WindowContentRMI> read = new WindowContentRMI;
    sl::XmlMessage received;
    received.Initialize(*written.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
    read->rawDeserialize(received);
    EXPECT_EQ(read->mDebugName, "picture 7");
}

// Every store ---------------------------------------------------------------------------------------

TYPED_TEST(WindowNodeStores, ANewNodeIsHiddenEmptyAndAnswersTheLocalInterfaceWithItsDefaults)
{
    using Node = typename TypeParam::WindowNode;
    SmartPtr<Node> node = new Node;
    const SmartPtr<Node> next = new Node;
    const WindowProperties& p = node->properties();
    EXPECT_EQ(p.m_showState, SHOW_STATE::HIDDEN);
    EXPECT_EQ(p.mWindowTitle, "Default");
    EXPECT_EQ(p.m_position, hx::Point(0, 0));
    EXPECT_TRUE(p.m_windowRegion.IsEmpty());
    EXPECT_EQ(p.m_fillColor, 0u);
    EXPECT_FALSE(p.mContent);
    EXPECT_TRUE(node->children().empty());
    EXPECT_EQ(p.mWindowState, service::DEFAULT);
    EXPECT_EQ(p.mZLevel, 0);
    EXPECT_TRUE(p.m_colorFilter.equals(hx::ColorFilter()));
    EXPECT_EQ(next->properties().mWindowId, p.mWindowId + 1);

    const service::LocalWindowNodeInterface& local = *node;
    SmartPtr<WindowContentRMI> content = new WindowContentRMI;
    EXPECT_FALSE(local.equals(*content));
    EXPECT_EQ(local.CapGetWindowInfoPtr(), nullptr);
    EXPECT_FALSE(local.GetTopLevelWindowInfo());
    node->_CapShowShape();
    node->_CapShowContent(true);
    node->_CapHide();
    node->_CapSetColorFilter(hx::ColorFilter(), 1);
    EXPECT_TRUE(node->equals(*next)) << "the hooks left the node as it was";
    EXPECT_EQ(p.m_showState, SHOW_STATE::HIDDEN);

    // Seven lines: the address, six values, the count last.
    std::ostringstream print;
    print << local;
    std::vector<std::string> lines;
    std::istringstream in(print.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u) << print.str();
    EXPECT_EQ(lines[0].rfind("Window: 0x", 0), 0u);
    EXPECT_NE(lines[1].find("transparency: 0"), std::string::npos);
    EXPECT_NE(lines[2].find("current show state: HIDDEN"), std::string::npos);
    EXPECT_NE(lines[3].find("fill color: 0x0"), std::string::npos);
    EXPECT_NE(lines[4].find("has content: no"), std::string::npos);
    EXPECT_NE(lines[5].find("window region: "), std::string::npos);
    EXPECT_NE(lines[6].find("0 child windows."), std::string::npos);
}

TYPED_TEST(WindowNodeStores, ChildrenStayInAscendingZLevelTheEarlierOfEqualLevelsFirst)
{
    using Node = typename TypeParam::WindowNode;
    NodeRig<TypeParam> rig;
    Node& root = *rig.root;
    const int levels[] = {5, 1, 5, 0};
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(nodeEvent(root, "OnAddChildEvent", nodeWithId<Node>(10 + i, levels[i])), hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{13, 11, 10, 12}));

    // A second window with a present id is kept out; the list is still sorted.
    root.children().front()->properties().mZLevel = 9;
    const SmartPtr<Node> present = root.children().front();
    ASSERT_EQ(nodeEvent(root, "OnAddChildEvent", nodeWithId<Node>(11, -3)), hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{11, 10, 12, 13}));
    EXPECT_EQ(root.children().back(), present);

    ASSERT_EQ(nodeEvent(root, "OnSetZOrderEvent", 77u, -100), hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{11, 10, 12, 13})) << "an unknown id moves nothing";
    ASSERT_EQ(nodeEvent(root, "OnSetZOrderEvent", 12u, 3), hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{11, 12, 10, 13}));
    ASSERT_EQ(nodeEvent(root, "OnRemoveChildEvent", 10u), hx::NoError);
    ASSERT_EQ(nodeEvent(root, "OnRemoveChildEvent", 99u), hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{11, 12, 13}));
    // Every event went on to the subscriber, but for a removal the painting layer found no
    // child for.
    EXPECT_EQ(rig.relayed().size(), nodePaints<Node> ? 8u : 9u);
}

TYPED_TEST(WindowNodeStores, AChildListReconcilesThePresentChildrenAndRelaysEachRemoval)
{
    using Node = typename TypeParam::WindowNode;
    struct Case {
        const char* what;
        std::vector<uint32_t> present, listed, after;
        std::vector<std::string> relayed;
    };
    const std::string adds = "OnAddChildsEvent", removes = "OnRemoveChildEvent";
    const Case cases[] = {
        {"{1, 2} with {2, 3}", {1, 2}, {2, 3}, {2, 3}, {adds, removes}},
        {"{1, 3} with {1, 2}", {1, 3}, {1, 2}, {1, 2}, {adds, removes}},
        {"{2, 5} with {9, 7}", {2, 5}, {9, 7}, {9, 7}, {adds, removes, removes}},
        {"{1, 2} with nothing", {1, 2}, {}, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeRig<TypeParam> rig;
        std::vector<SmartPtr<Node>> kept;
        for (uint32_t id : c.present) {
            kept.push_back(nodeWithId<Node>(id));
            ASSERT_EQ(nodeEvent(*rig.root, "OnAddChildEvent", kept.back()), hx::NoError);
        }
        rig.reset();
        typename Node::Children list;
        for (uint32_t id : c.listed)
            list.push_back(nodeWithId<Node>(id));
        ASSERT_EQ(nodeEvent(*rig.root, "OnAddChildsEvent", list), hx::NoError);
        EXPECT_EQ(idsOf(*rig.root), c.after);
        EXPECT_EQ(rig.relayed(), c.relayed);
        // A present child stays the same object.
        for (const auto& child : rig.root->children()) {
            for (const auto& old : kept) {
                if (old->properties().mWindowId == child->properties().mWindowId) {
                    EXPECT_EQ(child, old);
                }
            }
        }
        if (c.listed.empty()) {
            EXPECT_EQ(rig.relay.collector->regionChanges() + rig.painting.collector->regionChanges(), 0u);
        }
    }
    // The removals run in ascending id order: 2 before 5.
    NodeRig<TypeParam> rig;
    for (uint32_t id : {5u, 2u})
        nodeEvent(*rig.root, "OnAddChildEvent", nodeWithId<Node>(id));
    rig.reset();
    nodeEvent(*rig.root, "OnAddChildsEvent", typename Node::Children{nodeWithId<Node>(9)});
    std::string text;
    for (const auto& package : rig.server.channel().mPackages)
        text += test_support::textOf(package);
    const size_t first = text.find("foo=\"OnRemoveChildEvent\"");
    const size_t second = text.find("foo=\"OnRemoveChildEvent\"", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(text.find("val=\"2\"", first), text.find("val=\"5\"", first)) << text;
    EXPECT_LT(text.find("val=\"2\"", first), second) << text;
}

TYPED_TEST(WindowNodeStores, ChildrenAPeerMustNotGiveAreRefusedWithAnErrorRecordAndNothingChanges)
{
    using Node = typename TypeParam::WindowNode;
    NodeRig<TypeParam> rig;
    Node& root = *rig.root;
    // The peer is the home of the tree and of the other manager.
    const int home = rig.server.join().id();
    const auto atHome = [home](sl::IExternizable& copy) {
        copy.setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, home, false,
                                  hx::NoError);
    };
    atHome(root);
    SmartPtr<Node> child = nodeWithId<Node>(1);
    SmartPtr<Node> grandchild = nodeWithId<Node>(2);
    ASSERT_EQ(nodeEvent(root, "OnAddChildEvent", child), hx::NoError);
    ASSERT_EQ(nodeEvent(*child, "OnAddChildEvent", grandchild), hx::NoError);
    SmartPtr<Node> otherTree = new Node;
    SmartPtr<Node> elsewhere = nodeWithId<Node>(3);
    nodeEvent(*otherTree, "OnAddChildEvent", elsewhere);
    // A chain of 63 levels: below the root's child it would make 65.
    SmartPtr<Node> deep = nodeWithId<Node>(4);
    std::vector<Node*> chain{deep.get()};
    while (chain.size() < 63) {
        SmartPtr<Node> below = new Node;
        ASSERT_EQ(nodeEvent(*chain.back(), "OnAddChildEvent", below), hx::NoError);
        chain.push_back(below.get());
    }
    ASSERT_EQ(chain.back()->children().size(), 0u);
    ASSERT_EQ(chain[61]->children().size(), 1u);
    // The root of a desktop of another window manager.
    using Manager = typename TypeParam::WindowManager;
    SmartPtr<Manager> otherManager;
    if constexpr (std::is_constructible_v<Manager, hx::Empty>)
        otherManager = new Manager(hx::Empty());
    else
        otherManager = new Manager;
    atHome(*otherManager);
    SmartPtr<Node> foreignDesktop = nodeWithId<Node>(5);
    ASSERT_EQ(nodeEvent(*otherManager, "OnAddDesktopEvent", std::string("D"), foreignDesktop, false, 0u),
              hx::NoError);
    // An object of another class that a reference can name.
    SmartPtr<WindowContentRMI> picture = new WindowContentRMI;
    picture->setZozPathElements("picture");
    ASSERT_TRUE(rig.server->assignObject(picture.get()));
    // The viewer reads with the role its window manager gives the tree.
    root.setWorkBehaviour(sl::IS_PROXY);
    rig.reset();

    // A case with `element` arrives as that XML element, read with the store's classes; the
    // list form puts a sound window before it.
    struct Case {
        const char* what;
        Node* target;
        SmartPtr<Node> child;
        const char* reason;
        std::string element;
    };
    const Case cases[] = {
        {"no child", &root, SmartPtr<Node>(), "names no node", ""},
        {"the node itself", &root, rig.root, "itself or one of its ancestors", ""},
        {"an ancestor", grandchild.get(), rig.root, "itself or one of its ancestors", ""},
        {"the parent", grandchild.get(), child, "itself or one of its ancestors", ""},
        {"a child of another tree", &root, elsewhere, "another window", ""},
        {"65 levels", child.get(), deep, "deeper than 64", ""},
        {"the root of another manager's desktop", &root, foreignDesktop, "a desktop of another window manager", ""},
        {"a window manager element", &root, SmartPtr<Node>(), "not of the expected class",
         test_support::wireNode("WindowManager", 61)},
        {"a reference to a content", &root, SmartPtr<Node>(), "not of the expected class",
         "<Val type=\"WindowNode\" isComplex=\"true\" isRef=\"true\" val=\"picture\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* event : {"OnAddChildEvent", "OnAddChildsEvent"}) {
            SCOPED_TRACE(event);
            const bool single = std::string(event) == "OnAddChildEvent";
            test_support::ConsoleLog log(hx::LogError);
            if (!c.element.empty())
                EXPECT_EQ(test_support::windowEventFromWire<TypeParam>(rig.server, "desktop", event,
                                                       single ? c.element
                                                              : "<Val type=\"sl:array[WindowNode]\" arraySize=\"2\" "
                                                                "isComplex=\"true\">" +
                                                                    test_support::wireNode("WindowNode", 50) + c.element + "</Val>",
                                                       home),
                          hx::sl_WrongType);
            else if (single)
                EXPECT_EQ(nodeEvent(*c.target, event, c.child), hx::NoError);
            else
                EXPECT_EQ(nodeEvent(*c.target, event, typename Node::Children{nodeWithId<Node>(50), c.child}),
                          hx::NoError);
            const std::string text = log.stop();
            EXPECT_NE(text.find(std::string(event) + " refused"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{1}));
            EXPECT_EQ(idsOf(*child), (std::vector<uint32_t>{2}));
            EXPECT_TRUE(grandchild->children().empty());
            EXPECT_TRUE(rig.relayed().empty());
            EXPECT_EQ(rig.relay.collector->regionChanges() + rig.painting.collector->regionChanges() +
                          rig.recording.collector->regionChanges(),
                      0u);
        }
    }
    // A list that names one new window twice would hold it twice among the children, which its
    // removal later leaves behind with no parent.
    {
        test_support::ConsoleLog log(hx::LogError);
        const SmartPtr<Node> twice = nodeWithId<Node>(51);
        EXPECT_EQ(nodeEvent(root, "OnAddChildsEvent", typename Node::Children{twice, twice}), hx::NoError);
        EXPECT_NE(log.stop().find("OnAddChildsEvent refused: a child is listed twice"), std::string::npos);
        EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{1}));
        EXPECT_TRUE(rig.relayed().empty());
    }

    // A content of another class is refused alike and the node keeps having none.
    for (const std::string& element :
         {test_support::wireNode("WindowNode", 62), std::string("<Val type=\"WindowContent\" isComplex=\"true\" isRef=\"true\" "
                                                  "val=\"desktop\"/>")}) {
        SCOPED_TRACE(element);
        test_support::ConsoleLog log(hx::LogError);
        EXPECT_EQ(test_support::windowEventFromWire<TypeParam>(rig.server, "desktop", "OnSetContentEvent", element, home),
                  hx::sl_WrongType);
        EXPECT_NE(log.stop().find("OnSetContentEvent refused: an element or reference of the message is not of the "
                                  "expected class"),
                  std::string::npos);
        EXPECT_FALSE(root.properties().mContent);
        EXPECT_TRUE(rig.relayed().empty());
    }

    // So is a desktop whose root the message gives as an object of another class.
    otherManager->setZozPathElements("manager");
    ASSERT_TRUE(rig.server->assignObject(otherManager.get()));
    otherManager->setWorkBehaviour(sl::IS_PROXY);
    {
        test_support::ConsoleLog log(hx::LogError);
        EXPECT_EQ(test_support::windowEventFromWire<TypeParam>(rig.server, "manager", "OnAddDesktopEvent",
                                               "<Val type=\"xs:string\" val=\"E\"/>" + test_support::wireNode("WindowManager", 64) +
                                                   "<Val type=\"xs:boolean\" val=\"false\"/><Val val=\"0\"/>",
                                                               home),
                  hx::sl_WrongType);
        EXPECT_NE(log.stop().find("OnAddDesktopEvent refused: an element or reference of the message is not of the "
                                  "expected class"),
                  std::string::npos);
        EXPECT_EQ(otherManager->desktops().count("E"), 0u);
        EXPECT_EQ(otherManager->desktops().count("D"), 1u);
    }

    // One level less makes 64, which is taken.
    chain[61]->OnClearChildsEvent();
    EXPECT_EQ(nodeEvent(*child, "OnAddChildEvent", deep), hx::NoError);
    EXPECT_EQ(child->children().size(), 2u);
    // A name that stands for no class is read as a window of the store, as ever.
    EXPECT_EQ(test_support::windowEventFromWire<TypeParam>(rig.server, "desktop", "OnAddChildEvent",
                                                           test_support::wireNode("NoSuchWindow", 63), home),
              hx::NoError);
    EXPECT_EQ(idsOf(root), (std::vector<uint32_t>{1, 63}));
}

TYPED_TEST(WindowNodeStores, ATreeOfMoreThanTenThousandWindowsIsRefused)
{
    using Node = typename TypeParam::WindowNode;
    SmartPtr<Node> root = new Node;
    typename Node::Children many;
    for (int i = 0; i < 9998; ++i)
        many.push_back(nodeWithId<Node>(100 + i));
    ASSERT_EQ(nodeEvent(*root, "OnAddChildsEvent", many), hx::NoError);
    ASSERT_EQ(root->children().size(), 9998u);
    SmartPtr<Node> pair = nodeWithId<Node>(1);
    nodeEvent(*pair, "OnAddChildEvent", nodeWithId<Node>(2));
    test_support::ConsoleLog log(hx::LogError);
    EXPECT_EQ(nodeEvent(*root->children().front(), "OnAddChildEvent", pair), hx::NoError);
    EXPECT_NE(log.stop().find("more than 10000"), std::string::npos);
    EXPECT_TRUE(root->children().front()->children().empty());
    EXPECT_EQ(nodeEvent(*root, "OnAddChildEvent", nodeWithId<Node>(3)), hx::NoError);
    EXPECT_EQ(root->children().size(), 9999u) << "the ten thousandth window is taken";
}

TYPED_TEST(WindowNodeStores, EveryLayerTravelsAsWindowNodeWithTheThirteenEvents)
{
    using Node = typename TypeParam::WindowNode;
    using Rmi = service::WindowNodeRMI<TypeParam>;
    const sl::TypeInfo* top = Node::getStaticTypeInfo();
    for (const sl::TypeInfo* record = top; record != sl::IExternizable::getStaticTypeInfo();
         record = record->GetBaseClass()) {
        ASSERT_TRUE(record);
        EXPECT_STREQ(record->GetXmlName_c_str(), "WindowNode") << record->GetTypeName();
        EXPECT_TRUE(record->GetClassVersion()) << record->GetTypeName();
    }
    const uint64_t expected = sl::IS_SYSTEM | sl::IS_INTERFACE | sl::IS_PROXY |
                              (nodePaints<Node> || NodeRecords<Node>::value ? uint64_t{sl::IS_CLIENT} : 0);
    EXPECT_EQ(top->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), expected);
    const struct {
        const char* name;
        int priority;
    } events[] = {{"OnSetShowStateEvent", 1}, {"OnMoveEvent", 1},         {"OnSetColorFilterEvent", 1},
                  {"OnSetSystemWindowStateEvent", 1}, {"OnSetRegionEvent", 1}, {"OnSetFillColorEvent", 1},
                  {"OnSetZOrderEvent", 1}, {"OnAddChildEvent", 1}, {"OnAddChildsEvent", 1},
                  {"OnRemoveChildEvent", 5}, {"OnClearChildsEvent", 5}, {"OnSetContentEvent", 5},
                  {"OnClearContentEvent", 5}};
    for (const auto& e : events) {
        const sl::MethodInfo* method = Rmi::getStaticTypeInfo()->GetMethod(e.name);
        ASSERT_TRUE(method) << e.name;
        EXPECT_TRUE(method->GetRole() & sl::AddressLabel::EVENT) << e.name;
        EXPECT_EQ(method->GetTransportProperties()->level(), e.priority) << e.name;
    }
    ASSERT_TRUE(Rmi::getStaticTypeInfo()->GetProperty("m_properties"));
    const sl::TypeInfo* list = sl::RpcProperty<typename Node::Children>::getStaticTypeInfo();
    EXPECT_STREQ(list->GetXmlName_c_str(), "sl:array[WindowNode]");
    EXPECT_EQ(service::GetWindowManagerStaticTypeInfo<TypeParam>()[3], top);
}

TYPED_TEST(WindowNodeStores, AnEventFromAnotherChannelThanTheHomeChangesNothingAndGoesNowhere)
{
    using Node = typename TypeParam::WindowNode;
    NodeRig<TypeParam> rig;
    Node& root = *rig.root;
    const int home = rig.server.join().id(), stranger = rig.server.join().id();
    root.setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, home, false,
                              hx::NoError);
    nodeEvent(root, "OnAddChildEvent", nodeWithId<Node>(5));
    nodeEvent(root, "OnSetContentEvent", SmartPtr<WindowContentRMI>(new WindowContentRMI));
    rig.reset();
    // Everything an event can change.
    const auto stateOf = [](const Node& node) {
        const WindowProperties& p = node.properties();
        std::ostringstream state;
        state << static_cast<const service::LocalWindowNodeInterface&>(node) << p.m_position.x << ","
              << p.m_position.y << " " << p.mWindowTitle << " " << p.mWindowState << " " << p.mContent.get() << " "
              << p.m_colorFilter.equals(hx::ColorFilter());
        for (const auto& child : node.children())
            state << " " << child->properties().mWindowId << "@" << child->properties().mZLevel;
        return state.str();
    };
    const std::string before = stateOf(root);
    ColorFilterZozAdapter filter;
    filter.offsets[hx::ColorFilter::Alpha] = 30;
    filter.offsetsActive = true;

    const std::vector<std::pair<const char*, std::function<hx::ErrorID()>>> events{
        {"OnSetShowStateEvent", [&] { return nodeEvent(root, "OnSetShowStateEvent", SHOW_STATE::HIDDEN); }},
        {"OnMoveEvent", [&] { return nodeEvent(root, "OnMoveEvent", hx::Point(70, 80)); }},
        {"OnSetColorFilterEvent", [&] { return nodeEvent(root, "OnSetColorFilterEvent", filter); }},
        {"OnSetSystemWindowStateEvent",
         [&] { return nodeEvent(root, "OnSetSystemWindowStateEvent", service::IS_DIALOG, std::string("forged")); }},
        {"OnSetRegionEvent", [&] { return nodeEvent(root, "OnSetRegionEvent", hx::Region(hx::Rect(0, 0, 9, 9))); }},
        {"OnSetFillColorEvent", [&] { return nodeEvent(root, "OnSetFillColorEvent", 0x112233u); }},
        {"OnSetZOrderEvent", [&] { return nodeEvent(root, "OnSetZOrderEvent", 5u, 7); }},
        {"OnAddChildEvent", [&] { return nodeEvent(root, "OnAddChildEvent", nodeWithId<Node>(6)); }},
        {"OnAddChildsEvent",
         [&] { return nodeEvent(root, "OnAddChildsEvent", typename Node::Children{nodeWithId<Node>(7)}); }},
        {"OnRemoveChildEvent", [&] { return nodeEvent(root, "OnRemoveChildEvent", 5u); }},
        {"OnClearChildsEvent", [&] { return nodeEvent(root, "OnClearChildsEvent"); }},
        {"OnSetContentEvent",
         [&] { return nodeEvent(root, "OnSetContentEvent", SmartPtr<WindowContentRMI>(new WindowContentRMI)); }},
        {"OnClearContentEvent", [&] { return nodeEvent(root, "OnClearContentEvent"); }},
    };
    for (const auto& [name, send] : events) {
        SCOPED_TRACE(name);
        {
            const test_support::Receiving receiving(rig.server.server(), stranger);
            EXPECT_EQ(send(), hx::sl_InsufficientRights);
        }
        EXPECT_EQ(stateOf(root), before);
        EXPECT_TRUE(rig.relayed().empty()) << "nothing is passed on";
        EXPECT_EQ(rig.relay.collector->regionChanges() + rig.painting.collector->regionChanges() +
                      rig.recording.collector->regionChanges(),
                  0u);
    }

    // The home's event still moves the window and is passed on.
    {
        const test_support::Receiving receiving(rig.server.server(), home);
        EXPECT_EQ(nodeEvent(root, "OnMoveEvent", hx::Point(70, 80)), hx::NoError);
    }
    EXPECT_EQ(root.properties().m_position, hx::Point(70, 80));
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnMoveEvent"}));
}

TYPED_TEST(WindowNodeStores, DestructionLeavesTheMarksOfTheStoresLayers)
{
    using Node = typename TypeParam::WindowNode;
    hx::LifeCycleState seen = 0;
    {
        SmartPtr<Node> node = new Node;
        node->properties().mContent = new MarkWitness(node.get(), &seen);
    }
    EXPECT_TRUE(seen & service::window_node::cRemoteDestroyedMark);
    EXPECT_TRUE(seen & service::window_node::cRelayDestroyedMark);
    EXPECT_EQ((seen & service::window_node::cPaintingDestroyedMark) != 0, nodePaints<Node>);
    EXPECT_EQ((seen & service::window_node::cRecordingDestroyedMark) != 0, NodeRecords<Node>::value);
}

TYPED_TEST(WindowNodeStores, ANewSubscriberGetsTheStateThenOneChildListThenTheContent)
{
    using Node = typename TypeParam::WindowNode;
    NodeRig<TypeParam> rig(false);
    Node& root = *rig.root;
    nodeEvent(root, "OnAddChildsEvent", typename Node::Children{nodeWithId<Node>(1), nodeWithId<Node>(2)});
    nodeEvent(root, "OnSetContentEvent", SmartPtr<WindowContentRMI>(new WindowContentRMI));
    rig.reset();
    // A relaying node answers subscribers once it holds a copy of its home itself.
    const auto atHome = [](NodeRig<TypeParam>& r) {
        r.root->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                     r.server.join().id(), false, hx::NoError);
    };
    atHome(rig);
    root.asyncSubscribe(rig.server.channel().id(), true);

    std::string text;
    for (const auto& package : rig.server.channel().mPackages)
        text += test_support::textOf(package);
    const size_t state = text.find("type=\"WindowProperties\"");
    const size_t children = text.find("foo=\"OnAddChildsEvent\"");
    const size_t content = text.find("foo=\"OnSetContentEvent\"");
    ASSERT_NE(state, std::string::npos) << text;
    EXPECT_LT(state, children) << text;
    EXPECT_LT(children, content) << text;
    EXPECT_EQ(rig.relayed(), (std::vector<std::string>{"OnAddChildsEvent", "OnSetContentEvent"}));
    EXPECT_NE(text.find("type=\"sl:array[WindowNode]\""), std::string::npos) << text;

    // A node without children and content sends its state only.
    NodeRig<TypeParam> bare(false);
    atHome(bare);
    bare.root->asyncSubscribe(bare.server.channel().id(), true);
    EXPECT_TRUE(bare.relayed().empty());
}

TYPED_TEST(WindowNodeStores, AThreeLevelSubtreeReadBackFromItsXmlFormEqualsTheOneSent)
{
    using Node = typename TypeParam::WindowNode;
    const auto window = [](uint32_t id, int zLevel, SHOW_STATE state, uint32_t fill, const std::string& title) {
        SmartPtr<Node> node = nodeWithId<Node>(id, zLevel);
        WindowProperties& p = node->properties();
        p.m_showState = state;
        p.m_fillColor = fill;
        p.mWindowTitle = title;
        p.m_position = hx::Point(id, -static_cast<int>(id));
        p.m_windowRegion = hx::Region(hx::Rect(0, 0, 30 + id, 20));
        return node;
    };
    SmartPtr<Node> top = window(21, 0, SHOW_STATE::SHOW_SHAPE, 0x112233, "top");
    top->properties().m_colorFilter.offsets[hx::ColorFilter::Alpha] = 40;
    top->properties().m_colorFilter.offsetsActive = true;
    SmartPtr<Node> pictured = window(22, 3, SHOW_STATE::SHOW_CONTENT, 0x445566, "pictured");
    hx::Rectlist lShape;
    lShape.push_back(hx::Rect(0, 0, 40, 10));
    lShape.push_back(hx::Rect(0, 10, 10, 40));
    pictured->properties().m_windowRegion = hx::Region(lShape);
    SmartPtr<WindowContentRMI> content = new WindowContentRMI;
    content->mDebugName = "middle picture";
    nodeEvent(*pictured, "OnSetContentEvent", content);
    nodeEvent(*pictured, "OnAddChildEvent", window(24, -1, SHOW_STATE::HIDDEN, 0x778899, "leaf"));
    nodeEvent(*top, "OnAddChildsEvent", typename Node::Children{pictured, window(23, 1, SHOW_STATE::SHOW_SHAPE, 0, "")});

    test_support::WindowTreeWire<Node> wire;
    const SmartPtr<Node> copy = wire.carry(top);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, top);
    EXPECT_TRUE(copy->equals(*top) && top->equals(*copy)) << *top << "read back as\n" << *copy;
    // Depth first: the node, its child list, then each child's list and content.
    EXPECT_EQ(wire.commands(), (std::vector<std::string>{"OnAddChildEvent", "OnAddChildsEvent", "OnAddChildsEvent",
                                                         "OnSetContentEvent"}));
    EXPECT_NE(wire.text().find("type=\"WindowNode\""), std::string::npos);
    EXPECT_NE(wire.text().find("type=\"sl:array[WindowNode]\""), std::string::npos);
    for (const char* layerName : {"WindowNodeRMI", "WindowNodeProxy", "WindowNodeClient"})
        EXPECT_EQ(wire.text().find(layerName), std::string::npos) << layerName << " on the wire";

    // What the comparison leaves out travels too.
    EXPECT_EQ(copy->properties().mWindowId, 21u);
    EXPECT_EQ(copy->properties().mWindowTitle, "top");
    EXPECT_EQ(copy->properties().m_position, hx::Point(21, -21));
    EXPECT_EQ(idsOf(*copy), (std::vector<uint32_t>{23, 22}));
    const Node& pictureCopy = *copy->children().back();
    EXPECT_EQ(pictureCopy.properties().mZLevel, 3);
    EXPECT_EQ(pictureCopy.parent(), copy.get());
    ASSERT_TRUE(pictureCopy.properties().mContent);
    EXPECT_NE(pictureCopy.properties().mContent, content);
    EXPECT_EQ(pictureCopy.properties().mContent->mDebugName, "middle picture");
    ASSERT_EQ(idsOf(pictureCopy), std::vector<uint32_t>{24});
    EXPECT_EQ(pictureCopy.children().front()->parent(), &pictureCopy);
    EXPECT_FALSE(copy->children().front()->properties().mContent);
}

TYPED_TEST(WindowNodeStores, ThePrintOfAChildContinuesItsLayerLineOneLevelDeeper)
{
    using Node = typename TypeParam::WindowNode;
    SmartPtr<Node> root = new Node;
    nodeEvent(*root, "OnAddChildEvent", nodeWithId<Node>(1));
    std::ostringstream print;
    print << *root;
    std::ostringstream childPrint;
    hx::FullLog::incTab(1);
    childPrint << *root->children().front();
    hx::FullLog::incTab(-1);
    const std::string text = print.str();
    const size_t layer = text.find("layer: 0 =====> Window: 0x");
    ASSERT_NE(layer, std::string::npos) << text;
    EXPECT_NE(text.find("1 child windows."), std::string::npos);
    const std::string rest = text.substr(text.find('\n', layer) + 1);
    const std::string childRest = childPrint.str().substr(childPrint.str().find('\n') + 1);
    EXPECT_EQ(rest, childRest + "\n") << "the child's lines one level deeper, then an empty line";
}

// The layers' reports ---------------------------------------------------------------------------------

TEST(WindowNodeLayers, EachEventReportsItsChangesToTheLayersThatTakePart)
{
    using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
    using Node = Store::WindowNode;
    struct Counts {
        uint32_t relayRegion, paintingRegion, recordingRegion, recordingContent;
        bool invalid;
    };
    const auto filterWith = [](int16_t alpha, uint16_t scale) {
        ColorFilterZozAdapter f;
        f.offsets[hx::ColorFilter::Alpha] = alpha;
        f.offsetsActive = alpha != 0;
        f.factors[0] = scale;
        f.factorsActive = scale != 256;
        return f;
    };
    struct Case {
        const char* what;
        std::function<void(Node&)> setUp, event;
        Counts counts;
    };
    const std::vector<Case> cases = {
        {"content to shape", [](Node& n) { n.OnSetShowStateEvent(SHOW_STATE::SHOW_CONTENT); },
         [](Node& n) { nodeEvent(n, "OnSetShowStateEvent", SHOW_STATE::SHOW_SHAPE); }, {1, 1, 0, 1, true}},
        {"shape to hidden", [](Node&) {}, [](Node& n) { nodeEvent(n, "OnSetShowStateEvent", SHOW_STATE::HIDDEN); },
         {1, 1, 1, 1, true}},
        {"scale factors only", [](Node&) {},
         [&](Node& n) { nodeEvent(n, "OnSetColorFilterEvent", filterWith(0, 128)); }, {0, 0, 0, 1, true}},
        {"alpha 0 to 30", [](Node&) {}, [&](Node& n) { nodeEvent(n, "OnSetColorFilterEvent", filterWith(30, 256)); },
         {1, 1, 1, 1, true}},
        {"the same filter", [](Node&) {},
         [&](Node& n) { nodeEvent(n, "OnSetColorFilterEvent", filterWith(0, 256)); }, {0, 0, 0, 0, false}},
        {"fill colour", [](Node&) {}, [](Node& n) { nodeEvent(n, "OnSetFillColorEvent", 0x112233u); },
         {0, 0, 0, 1, true}},
        {"window state", [](Node&) {},
         [](Node& n) { nodeEvent(n, "OnSetSystemWindowStateEvent", service::IS_DIALOG, std::string("x")); },
         {0, 0, 0, 0, false}},
        {"empty child list", [](Node&) {}, [](Node& n) { nodeEvent(n, "OnAddChildsEvent", Node::Children()); },
         {0, 0, 1, 0, false}},
        {"unknown child removed", [](Node&) {}, [](Node& n) { nodeEvent(n, "OnRemoveChildEvent", 4242u); },
         {0, 0, 1, 0, false}},
        {"empty content", [](Node&) {},
         [](Node& n) { nodeEvent(n, "OnSetContentEvent", SmartPtr<WindowContentRMI>()); }, {1, 1, 0, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeRig<Store> rig;
        c.setUp(*rig.root);
        rig.reset();
        c.event(*rig.root);
        hx::Region invalid;
        EXPECT_EQ(rig.relay.collector->regionChanges(), c.counts.relayRegion);
        EXPECT_EQ(rig.painting.collector->regionChanges(), c.counts.paintingRegion);
        rig.painting.collector->GetAndResetContentChange(&invalid);
        EXPECT_EQ(!invalid.IsEmpty(), c.counts.invalid) << invalid;
        EXPECT_EQ(rig.recording.collector->regionChanges(), c.counts.recordingRegion);
        EXPECT_EQ(rig.recording.collector->contentChanges(), c.counts.recordingContent);
    }
}

TEST(WindowNodeLayers, AMovedWindowInvalidatesItsOldAndNewBoxAtOnce)
{
    using Store = service::WindowTypeStore4Proxy_w_Paint_Proxy;
    using Node = Store::WindowNode;
    NodeRig<Store> rig;
    SmartPtr<Node> child = new Node;
    child->properties().m_position = hx::Point(10, 10);
    child->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 20, 10));
    child->properties().m_showState = SHOW_STATE::SHOW_SHAPE;
    nodeEvent(*rig.root, "OnAddChildEvent", child);
    rig.passes();
    rig.reset();
    nodeEvent(*child, "OnMoveEvent", hx::Point(50, 40));
    hx::Region invalid;
    rig.painting.collector->GetAndResetContentChange(&invalid);
    hx::Rectlist both;
    both.push_back(hx::Rect(10, 10, 30, 20));
    both.push_back(hx::Rect(50, 40, 70, 50));
    EXPECT_TRUE(invalid.equals(hx::Region(both))) << invalid;
    EXPECT_EQ(rig.painting.collector->regionChanges(), 1u);
    EXPECT_EQ(rig.relay.collector->regionChanges(), 1u);
}

// A peer may place a window anywhere in the coordinate range: the boxes a new child or a move
// invalidates reach the range's edge instead of wrapping around it.
TEST(WindowNodeLayers, AWindowAddedOrMovedAtTheCoordinateRangesEdgeInvalidatesUpToTheEdge)
{
    using Store = service::WindowTypeStore4Proxy_w_Paint_Proxy;
    using Node = Store::WindowNode;
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = -most;
    NodeRig<Store> rig;
    SmartPtr<Node> child = new Node;
    child->properties().m_position = hx::Point(most - 5, 0);
    child->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 20, 10));
    child->properties().m_showState = SHOW_STATE::SHOW_SHAPE;
    nodeEvent(*rig.root, "OnAddChildEvent", child);
    hx::Region invalid;
    rig.painting.collector->GetAndResetContentChange(&invalid);
    EXPECT_TRUE(invalid.equals(hx::Region(hx::Rect(most - 5, 0, most, 10)))) << invalid;

    rig.passes();
    rig.reset();
    nodeEvent(*child, "OnMoveEvent", hx::Point(least, 0));
    rig.painting.collector->GetAndResetContentChange(&invalid);
    hx::Rectlist both;
    both.push_back(hx::Rect(least, 0, least + 20, 10));
    both.push_back(hx::Rect(most - 5, 0, most, 10));
    EXPECT_TRUE(invalid.equals(hx::Region(both))) << invalid;

    // From the least place by one: the old place and the move add up below the range.
    rig.passes();
    rig.reset();
    nodeEvent(*child, "OnMoveEvent", hx::Point(least + 1, 0));
    rig.painting.collector->GetAndResetContentChange(&invalid);
    EXPECT_TRUE(invalid.equals(hx::Region(hx::Rect(least, 0, least + 21, 10)))) << invalid;
    child->properties().m_position = hx::Point(most - 5, 0);
    std::ostringstream dump;
    child->operator<<(dump);
    EXPECT_NE(dump.str().find(hx::Rect(most - 5, 0, most, 10).toString()), std::string::npos) << dump.str();
}

// An added child invalidates its box where it sits in its parent, across and down alike; one
// whose place minus its parent's lies past the coordinate range invalidates nothing there.
TEST(WindowNodeLayers, AnAddedChildInvalidatesItsBoxAtItsPlaceInItsParent)
{
    using Store = service::WindowTypeStore4Proxy_w_Paint_Proxy;
    using Node = Store::WindowNode;
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    NodeRig<Store> rig;
    const struct {
        const char* what;
        hx::Point at;
        hx::Region invalid;
    } cases[] = {
        {"inside", {50, 70}, hx::Region(hx::Rect(60, 50, 80, 60))},
        {"past the range's edge", {most - 5, 50}, hx::Region()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The region pass places the parent anew: it stands at its own place for the add.
        rig.root->properties().m_position = hx::Point(-10, 20);
        SmartPtr<Node> child = new Node;
        child->properties().m_position = c.at;
        child->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 20, 10));
        child->properties().m_showState = SHOW_STATE::SHOW_SHAPE;
        nodeEvent(*rig.root, "OnAddChildEvent", child);
        hx::Region invalid;
        rig.painting.collector->GetAndResetContentChange(&invalid);
        EXPECT_TRUE(invalid.equals(c.invalid)) << invalid;
        rig.passes();
        rig.reset();
    }
}


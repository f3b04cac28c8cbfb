// A window tree between two RPC servers joined by a framed TCP channel on loopback, each with
// a repository in which the viewer's store is registered: the presenting side's tree reaches
// the subscriber whole, the events sent afterwards keep both trees equal, and the subscriber's
// painting layer reports exactly the areas the events change.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "support/FramedNodes.h"
#include "support/PlacedWindow.h"
#include "support/SteppedTimer.h"
#include "support/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using TreeNode = Store::WindowNode;
using service::SHOW_STATE;
using service::applicationsharing::ColorFilterZozAdapter;

// The presenting side's root: the home a subscriber reaches is a server; its subtree is made of
// the store's nodes.
class HomeTreeNode : public TreeNode {
    SL_REFLECTED_CLASS(HomeTreeNode, "test::HomeTreeNode")
public:
    static void describe(sl::ClassDescription<HomeTreeNode>& c)
    {
        c.base<TreeNode>();
        service::window_manager::addBehaviour(c.record(), sl::IS_SERVER);
        c.xmlName("WindowNodeServer");
    }
};

SmartPtr<sl::TypeRepository> treeTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(),
                   static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    return types;
}

// Runs the event as the RPC server runs a received one: through the node's record.
template <class... A> void treeEvent(sl::IExternizable& node, const std::string& method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    EXPECT_EQ(node.rawInvoke(method, container), hx::NoError) << method;
}

template <class Node = TreeNode>
SmartPtr<Node> treeWindow(uint32_t id, const hx::Rect& place, uint32_t fill, int zLevel = 0)
{
    return test_support::placedWindow<Node>(id, place, SHOW_STATE::SHOW_SHAPE, fill, zLevel);
}

class WindowTreeLoopback : public ::testing::Test {
protected:
    test_support::SteppedTimer mTimer;
    const test_support::FramedNode::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
    test_support::FramedNode mHomeNode{"N", treeTypes(), mServeTimer};
    test_support::FramedNode mViewerNode{"M", treeTypes(), mServeTimer};
    test_support::FramedLink mLink{mHomeNode, mViewerNode};
    SmartPtr<HomeTreeNode> mHome;
    SmartPtr<TreeNode> mViewer;
    // The viewer's painting collector, connected to its root.
    SmartPtr<service::ExportInterface::ChangeCollector> mCollector = new service::ExportInterface::ChangeCollector;
    SmartPtr<service::ExportInterface::IsValid> mValid = new service::ExportInterface::IsValid;
    service::ExportInterface mPaintingLayer{mCollector.get(), mValid};

    // A root with two windows, the second with a child and a content, the first with a content.
    void SetUp() override
    {
        ASSERT_TRUE(mLink.joined());
        mHome = mHomeNode.run([] { return treeWindow<HomeTreeNode>(1, hx::Rect(0, 0, 120, 80), 0x404040); });
        // Placed as the server's factory places a home: working as the server, not as the
        // relay that the store's layers would make it, which would subscribe upstream to itself.
        mHomeNode.run([&] { mHome->configure("tree", sl::IS_SERVER, false, 0, 0); });
        ASSERT_TRUE(mHomeNode.run([&] { return mHomeNode->assignObject(mHome.get()); }));
        mHomeNode.run([&] {
            SmartPtr<TreeNode> back = treeWindow(2, hx::Rect(10, 10, 70, 50), 0x0000FF, 1);
            SmartPtr<TreeNode> front = treeWindow(3, hx::Rect(40, 20, 110, 70), 0x00FF00, 2);
            treeEvent(*mHome, "OnAddChildsEvent", TreeNode::Children{front, back});
            treeEvent(*front, "OnAddChildEvent", treeWindow(4, hx::Rect(50, 30, 60, 40), 0xFF0000));
            SmartPtr<service::WindowContentRMI> content = new service::WindowContentRMI;
            content->mDebugName = "front picture";
            treeEvent(*front, "OnSetContentEvent", content);
            treeEvent(*back, "OnSetContentEvent", SmartPtr<service::WindowContentRMI>(new service::WindowContentRMI));
        });
        mViewer = mViewerNode.run([] { return SmartPtr<TreeNode>(new TreeNode); });
        mViewerNode.run([&] { mViewer->registerAs("N/tree"); });
        ASSERT_TRUE(mViewerNode.run([&] { return mViewerNode->assignObject(mViewer.get()); }));
        ASSERT_EQ(mViewerNode.run([&] { return mViewer->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
        // The contents travel apart from the nodes: a tree can be equal before they arrived.
        ASSERT_TRUE(mViewerNode.eventually([&] { return treesEqual() && contentsArrived(); }))
            << trees() << "subscription state " << mViewer->getSubscribtionState() << " error "
            << mViewer->getLastError()
            << " home subscribers " << mHome->getNumberSubscribers();
    }
    void TearDown() override
    {
        mViewerNode.run([&] { mViewer->unsubscribe(hx::NoError); });
        mViewerNode.run([&] { mViewer = nullptr; });
        mHomeNode.run([&] { mHome = nullptr; });
    }

    bool treesEqual() { return mHome->equals(*mViewer) && mViewer->equals(*mHome); }
    bool contentsArrived()
    {
        const TreeNode* back = find(*mViewer, 2);
        const TreeNode* front = find(*mViewer, 3);
        return back && front && back->properties().mContent && front->properties().mContent;
    }
    std::string trees()
    {
        std::ostringstream both;
        both << "home:\n" << *mHome << "viewer:\n" << *mViewer;
        return both.str();
    }
    // The home node with the id, searched depth first.
    static TreeNode* find(TreeNode& node, uint32_t id)
    {
        if (node.properties().mWindowId == id)
            return &node;
        for (const auto& child : node.children())
            if (TreeNode* found = find(*child, id))
                return found;
        return nullptr;
    }
    // Sends the event from the presenting side's window with the id and waits until both trees
    // are equal again and `arrived` holds on the viewer.
    template <class Arrived, class... A>
    void send(uint32_t id, const std::string& method, Arrived arrived, A... args)
    {
        mHomeNode.run([&] { treeEvent(*find(*mHome, id), method, args...); });
        EXPECT_TRUE(mViewerNode.eventually([&] { return arrived() && treesEqual(); })) << method << "\n" << trees();
    }
    void paintingPass()
    {
        mViewerNode.run([&] {
            const hx::Region& shape = mViewer->properties().m_windowRegion;
            hx::Region covered;
            mViewer->UpdatePaintingRegion(hx::Point(), shape, covered, shape, 0, ColorFilterZozAdapter(), true);
            mCollector->Reset();
        });
    }
    hx::Region invalidOnTheViewer()
    {
        hx::Region invalid;
        mViewerNode.run([&] { mCollector->GetAndResetContentChange(&invalid); });
        return invalid;
    }
};

TEST_F(WindowTreeLoopback, TheSubscriberGetsTheWholeTreeWithItsContents)
{
    mViewerNode.run([&] {
        ASSERT_EQ(mViewer->children().size(), 2u);
        TreeNode& back = *mViewer->children().front();
        TreeNode& front = *mViewer->children().back();
        EXPECT_EQ(back.properties().mWindowId, 2u) << "bottom first";
        EXPECT_EQ(front.properties().m_position, hx::Point(40, 20));
        ASSERT_EQ(front.children().size(), 1u);
        EXPECT_EQ(front.children().front()->properties().mWindowId, 4u);
        ASSERT_TRUE(front.properties().mContent);
        EXPECT_EQ(front.properties().mContent->mDebugName, "front picture");
        EXPECT_TRUE(back.properties().mContent);
        EXPECT_EQ(front.parent(), mViewer.get());
    });
}

TEST_F(WindowTreeLoopback, EventsSentAfterwardsKeepBothTreesEqual)
{
    const auto viewerWindow = [this](uint32_t id) { return find(*mViewer, id); };
    send(3, "OnAddChildEvent", [&] { return viewerWindow(5) != nullptr; },
         treeWindow(5, hx::Rect(42, 22, 48, 28), 0xFFFF00, -1));
    send(3, "OnSetZOrderEvent", [&] { return viewerWindow(3)->children().back()->properties().mWindowId == 5; }, 5u,
         7);
    send(1, "OnRemoveChildEvent", [&] { return viewerWindow(2) == nullptr; }, 2u);
    send(3, "OnSetRegionEvent", [&] { return viewerWindow(3)->properties().m_windowRegion.GetRgnBox().right == 30; },
         hx::Region(hx::Rect(0, 0, 30, 30)));
    send(4, "OnSetShowStateEvent", [&] { return viewerWindow(4)->properties().isHidden(); }, SHOW_STATE::HIDDEN);
    ColorFilterZozAdapter filter;
    filter.offsets[hx::ColorFilter::Alpha] = 90;
    filter.offsetsActive = true;
    send(3, "OnSetColorFilterEvent", [&] { return viewerWindow(3)->properties().transparency() == 90; }, filter);
    send(1, "OnAddChildsEvent", [&] { return viewerWindow(6) && !viewerWindow(3); },
         TreeNode::Children{treeWindow(6, hx::Rect(0, 0, 5, 5), 0x123456)});
    send(1, "OnClearContentEvent", [&] { return !mViewer->properties().mContent; });
}

TEST_F(WindowTreeLoopback, TheSubscribersPaintingLayerRepaintsWhatTheEventsChange)
{
    mViewerNode.run([&] { mViewer->ConnectPaintingEvents(mPaintingLayer); });
    paintingPass();
    const auto viewerWindow = [this](uint32_t id) { return find(*mViewer, id); };

    send(4, "OnSetFillColorEvent", [&] { return viewerWindow(4)->properties().m_fillColor == 0xABCDEFu; },
         0xABCDEFu);
    hx::Region invalid = invalidOnTheViewer();
    EXPECT_TRUE(invalid.equals(hx::Region(hx::Rect(50, 30, 60, 40)))) << invalid;

    send(2, "OnSetRegionEvent", [&] { return viewerWindow(2)->properties().m_windowRegion.GetRgnBox().right == 20; },
         hx::Region(hx::Rect(0, 0, 20, 20)));
    invalid = invalidOnTheViewer();
    EXPECT_TRUE(invalid.equals(hx::Region(hx::Rect(10, 10, 70, 50)))) << "the old box holds the new one: " << invalid;

    paintingPass();
    send(3, "OnMoveEvent", [&] { return viewerWindow(3)->properties().m_position == hx::Point(0, 0); },
         hx::Point(0, 0));
    invalid = invalidOnTheViewer();
    hx::Rectlist boxes;
    boxes.push_back(hx::Rect(40, 20, 110, 70));
    boxes.push_back(hx::Rect(0, 0, 70, 50));
    EXPECT_TRUE(invalid.equals(hx::Region(boxes))) << invalid;
}

} // namespace

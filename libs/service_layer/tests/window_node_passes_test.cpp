// The window-node passes over trees built here: where each window lies and what hides it in
// the relay, painting and recording passes, what the painting pass reports and paints, the
// broadcast rotation, the comparison of two trees, and the picture of a tree read back from its
// XML form.
#include "applicationsharing/WindowTypeStore.h"
#include "support/WindowTreeWire.h"

#include "graphic/Bitmap.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using service::ExportInterface;
using service::SHOW_STATE;
using service::applicationsharing::ColorFilterZozAdapter;

namespace {

using PassNode = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy::WindowNode;

constexpr uint32_t kPassMarker = 0xABCDEF;

// A window whose bounding box is `place`, given in the root's coordinate system.
SmartPtr<PassNode> passWindow(const hx::Rect& place, SHOW_STATE state, uint32_t fill, uint8_t transparency = 0)
{
    SmartPtr<PassNode> node = new PassNode;
    service::WindowProperties& p = node->properties();
    p.m_position = hx::Point(place.left, place.top);
    p.m_windowRegion = hx::Region(hx::Rect(0, 0, place.right - place.left, place.bottom - place.top));
    p.m_showState = state;
    p.m_fillColor = fill;
    p.m_colorFilter.offsets[hx::ColorFilter::Alpha] = transparency;
    p.m_colorFilter.offsetsActive = transparency != 0;
    return node;
}

// The trees below are listed front-most first; a node holds its children bottom first.
PassNode& passAdd(PassNode& parent, const SmartPtr<PassNode>& child)
{
    parent.children().push_front(child);
    return *child;
}

hx::Region passRegionOf(std::initializer_list<hx::Rect> rects)
{
    hx::Region region;
    for (const hx::Rect& r : rects)
        region.AddRect(r);
    return region;
}

// What a content is told and asked by the passes.
class PassContentDouble : public service::WindowContentRMI {
public:
    struct Place {
        hx::Point position;
        hx::Region region;
        bool shown = false;
    };

    PassContentDouble(int id = 0, bool answer = false, std::vector<int>* log = nullptr, uint32_t color = 0)
        : mId(id), mAnswer(answer), mLog(log), mColor(color)
    {
    }

    bool BroadcastDelta(const hx::StatBitArray&, const hx::StatBitArray*, const hx::StatBitArray&) override
    {
        if (mLog)
            mLog->push_back(mId);
        return mAnswer;
    }
    void UpdateServerRegion(const hx::Point& offset, const hx::Region& region, hx::Rectlist&, const hx::Region&,
                            unsigned int, const ColorFilterZozAdapter&, bool shown) override
    {
        relay = {offset, region, shown};
    }
    void UpdatePaintingRegion(const hx::Point& position, const hx::Region& region, hx::Region&, const hx::Region&,
                              unsigned int, const ColorFilterZozAdapter&, bool shown) override
    {
        painting = {position, region, shown};
    }
    void UpdateRecordingRegion(const hx::Point& position, const hx::Region& region, hx::Region&, const hx::Region&,
                               unsigned int, const ColorFilterZozAdapter&, bool shown) override
    {
        recording = {position, region, shown};
    }
    hx::ErrorID Paint(hx::Bitmap& target, bool) override
    {
        ++paints;
        target.FillRect(target.GetClipping().GetRgnBox(), mColor);
        return hx::NoError;
    }

    Place relay, painting, recording;
    int paints = 0;

private:
    int mId;
    bool mAnswer;
    std::vector<int>* mLog;
    uint32_t mColor;
};

// One layer of a window manager: its collector, validity flag and own exporter.
struct PassLayerRig {
    SmartPtr<ExportInterface::ChangeCollector> collector = new ExportInterface::ChangeCollector;
    SmartPtr<ExportInterface::IsValid> valid = new ExportInterface::IsValid;
    ExportInterface layer{collector.get(), valid};
};

// A desktop's tree with the three layers connected, and the passes started at its root the
// way the window manager starts them: from the root's negated position, within its shape.
struct PassDesktopRig {
    SmartPtr<PassNode> root;
    hx::Region desktop;
    PassLayerRig relay, painting, recording;

    PassDesktopRig(const SmartPtr<PassNode>& rootNode, const hx::Rect& desktopRect)
        : root(rootNode), desktop(desktopRect)
    {
    }

    void connect()
    {
        root->ConnectServerEvents(relay.layer, SmartPtr<service::SharedClientControl>());
        root->ConnectPaintingEvents(painting.layer);
        root->ConnectRecordingEvents(recording.layer);
    }
    hx::Point origin() const { return hx::Point(-root->properties().m_position.x, -root->properties().m_position.y); }
    const hx::Region& rootShape() const { return root->properties().m_windowRegion; }

    hx::Rectlist relayPass()
    {
        hx::Rectlist covered;
        root->UpdateServerRegion(origin(), rootShape(), covered, desktop, 0, ColorFilterZozAdapter(), true);
        return covered;
    }
    hx::Region paintingPass()
    {
        hx::Region covered;
        root->UpdatePaintingRegion(origin(), rootShape(), covered, desktop, 0, ColorFilterZozAdapter(), true);
        return covered;
    }
    hx::Region recordingPass()
    {
        hx::Region covered;
        root->UpdateRecordingRegion(origin(), rootShape(), covered, desktop, 0, ColorFilterZozAdapter(), true);
        return covered;
    }
    void allPasses()
    {
        relayPass();
        paintingPass();
        recordingPass();
    }
    void resetCollectors()
    {
        for (PassLayerRig* l : {&relay, &painting, &recording})
            l->collector->Reset();
    }
    // A picture of the desktop's size painted after a painting pass, `kPassMarker` where nothing is.
    SmartPtr<hx::Bitmap> picture(int width, int height)
    {
        paintingPass();
        SmartPtr<hx::Bitmap> bitmap = new hx::Bitmap(width, height, false, kPassMarker);
        root->Paint(*bitmap, false);
        return bitmap;
    }
};

// The blend the painting of a transparent window gives: each channel of the pixel beneath
// weighted by the transparency, the window's colour by 255 minus it, divided by 256.
uint32_t passBlend(uint32_t beneath, uint32_t color, uint32_t transparency)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t b = (beneath >> shift) & 0xFF, c = (color >> shift) & 0xFF;
        out |= ((b * transparency + c * (255 - transparency)) >> 8) << shift;
    }
    return out;
}

TEST(WindowNodePasses, AHiddenWindowHidesItsSubtreeInEveryPass)
{
    PassDesktopRig rig(passWindow({0, 0, 100, 100}, SHOW_STATE::SHOW_SHAPE, 0x808080), {0, 0, 100, 100});
    PassNode& hidden = passAdd(*rig.root, passWindow({10, 10, 60, 60}, SHOW_STATE::HIDDEN, 0xFF0000));
    PassNode& child = passAdd(hidden, passWindow({20, 20, 40, 40}, SHOW_STATE::SHOW_SHAPE, 0x00FF00));
    PassNode& behind = passAdd(*rig.root, passWindow({5, 5, 80, 80}, SHOW_STATE::SHOW_SHAPE, 0x0000FF));
    rig.connect();
    SmartPtr<hx::Bitmap> picture = rig.picture(100, 100);
    rig.relayPass();
    rig.recordingPass();

    EXPECT_FALSE(child.paintingExporter().isVisible());
    EXPECT_FALSE(child.serverExporter().isVisible());
    EXPECT_FALSE(child.recordingExporter().isVisible());
    // Neither the hidden window nor its child hides what lies behind them.
    EXPECT_TRUE(behind.paintingExporter().coveredRegion().IsEmpty()) << behind.paintingExporter().coveredRegion();
    EXPECT_TRUE(behind.serverExporter().coveredRegion().IsEmpty()) << behind.serverExporter().coveredRegion();
    EXPECT_TRUE(behind.recordingExporter().coveredRegion().IsEmpty()) << behind.recordingExporter().coveredRegion();
    EXPECT_EQ(picture->getPixel(25, 25), 0x0000FFu) << "the window behind, not the hidden child";
    EXPECT_EQ(picture->getPixel(12, 12), 0x0000FFu) << "the window behind, not the hidden window";
    EXPECT_EQ(picture->getPixel(90, 90), 0x808080u);
}

// On a desktop of many windows every window lies below many others; the relay pass keeps for
// each only the part of what covers it that meets it, so that what it keeps stays bounded by
// its neighbours rather than growing with every window above it.
TEST(WindowNodePasses, TheRelayPassKeepsForAWindowOnlyTheCoverThatMeetsIt)
{
    PassDesktopRig rig(passWindow({0, 0, 100, 100}, SHOW_STATE::SHOW_SHAPE, 0x808080), {0, 0, 100, 100});
    // Added top first: each new child goes below those added before.
    passAdd(*rig.root, passWindow({10, 10, 30, 30}, SHOW_STATE::SHOW_SHAPE, 0xFF0000));
    PassNode& behind = passAdd(*rig.root, passWindow({5, 5, 40, 40}, SHOW_STATE::SHOW_SHAPE, 0x0000FF));
    PassNode& aside = passAdd(*rig.root, passWindow({60, 60, 90, 90}, SHOW_STATE::SHOW_SHAPE, 0x00FF00));
    rig.connect();
    const hx::Rectlist covered = rig.relayPass();

    EXPECT_EQ(covered.size(), 4u) << "every opaque window, the root too, still covers what lies below it";
    EXPECT_TRUE(behind.serverExporter().coveredRegion().equals(hx::Region(hx::Rect(10, 10, 30, 30))))
        << behind.serverExporter().coveredRegion();
    EXPECT_TRUE(aside.serverExporter().coveredRegion().IsEmpty()) << aside.serverExporter().coveredRegion();
}

TEST(WindowNodePasses, AnOpaqueWindowCoversItsLargestRectangleAndATransparentOneNothing)
{
    struct Case {
        uint8_t transparency;
        hx::Region coveredBehind;
        uint32_t overlap;
    };
    constexpr uint32_t kFront = 0xC03020, kBehind = 0x2040F0;
    const std::vector<Case> cases = {
        {0, hx::Region(hx::Rect(10, 10, 50, 20)), kFront},
        {128, hx::Region(), passBlend(kBehind, kFront, 128)},
        {255, hx::Region(), passBlend(kBehind, kFront, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("transparency " + std::to_string(c.transparency));
        PassDesktopRig rig(passWindow({0, 0, 100, 100}, SHOW_STATE::SHOW_SHAPE, 0x808080), {0, 0, 100, 100});
        // An L: the bar (0, 0, 40, 10) is its largest rectangle, the leg (0, 10, 10, 40) smaller.
        PassNode& front =
            passAdd(*rig.root, passWindow({10, 10, 50, 50}, SHOW_STATE::SHOW_SHAPE, kFront, c.transparency));
        front.properties().m_windowRegion = passRegionOf({{0, 0, 40, 10}, {0, 10, 10, 40}});
        PassNode& behind = passAdd(*rig.root, passWindow({5, 5, 80, 80}, SHOW_STATE::SHOW_SHAPE, kBehind));
        rig.connect();
        SmartPtr<hx::Bitmap> picture = rig.picture(100, 100);

        EXPECT_TRUE(behind.paintingExporter().coveredRegion().equals(c.coveredBehind))
            << behind.paintingExporter().coveredRegion();
        EXPECT_EQ(picture->getPixel(15, 15), c.overlap) << "the bar over the window behind";
        EXPECT_EQ(picture->getPixel(15, 45), c.overlap) << "the leg over the window behind";
        EXPECT_EQ(picture->getPixel(30, 30), kBehind) << "inside the box, outside the shape";
        EXPECT_EQ(picture->getPixel(90, 90), 0x808080u);
    }
}

TEST(WindowNodePasses, AWindowThatBecomesShownReportsItsAreaOnce)
{
    // The child appears because its parent does; the parent's own change of show state is
    // its event's to report.
    PassDesktopRig rig(passWindow({0, 0, 100, 100}, SHOW_STATE::SHOW_SHAPE, 0), {0, 0, 100, 100});
    PassNode& parent = passAdd(*rig.root, passWindow({10, 10, 90, 90}, SHOW_STATE::HIDDEN, 0));
    passAdd(parent, passWindow({20, 20, 50, 40}, SHOW_STATE::SHOW_SHAPE, 0));
    rig.connect();
    rig.allPasses();
    rig.resetCollectors();

    parent.properties().m_showState = SHOW_STATE::SHOW_SHAPE;
    rig.allPasses();
    hx::Region invalid;
    EXPECT_EQ(rig.painting.collector->GetAndResetContentChange(&invalid), 1u);
    EXPECT_TRUE(invalid.equals(hx::Region(hx::Rect(20, 20, 50, 40)))) << invalid;
    EXPECT_EQ(rig.relay.collector->GetAndResetContentChange(nullptr), 1u);
    EXPECT_EQ(rig.recording.collector->GetAndResetContentChange(nullptr), 0u) << "recording reports nothing itself";

    rig.allPasses();
    EXPECT_EQ(rig.painting.collector->GetAndResetContentChange(&invalid), 0u);
    EXPECT_TRUE(invalid.IsEmpty());
    EXPECT_EQ(rig.relay.collector->GetAndResetContentChange(nullptr), 0u);

    // Hidden again: the child's exporters turn invisible and count one request each.
    parent.properties().m_showState = SHOW_STATE::HIDDEN;
    rig.allPasses();
    EXPECT_EQ(rig.painting.collector->GetAndResetContentChange(&invalid), 1u);
    EXPECT_TRUE(invalid.IsEmpty());
    EXPECT_EQ(rig.relay.collector->GetAndResetContentChange(nullptr), 1u);
    EXPECT_EQ(rig.recording.collector->GetAndResetContentChange(nullptr), 1u);
}

TEST(WindowNodePasses, AShowContentWindowWithoutContentIsFilledLikeAShape)
{
    struct Case {
        std::string name;
        SHOW_STATE state;
        bool withContent;
        uint32_t expected;
        int contentPaints;
    };
    constexpr uint32_t kFill = 0x336699, kContent = 0x00CC00;
    const std::vector<Case> cases = {
        {"shape", SHOW_STATE::SHOW_SHAPE, false, kFill, 0},
        {"content state, no content", SHOW_STATE::SHOW_CONTENT, false, kFill, 0},
        {"content state with content", SHOW_STATE::SHOW_CONTENT, true, kContent, 1},
        {"shape state with content", SHOW_STATE::SHOW_SHAPE, true, kFill, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassDesktopRig rig(passWindow({0, 0, 40, 40}, SHOW_STATE::SHOW_SHAPE, 0x808080), {0, 0, 40, 40});
        PassNode& window = passAdd(*rig.root, passWindow({10, 10, 30, 30}, c.state, kFill));
        SmartPtr<PassContentDouble> content = new PassContentDouble(0, false, nullptr, kContent);
        if (c.withContent)
            window.properties().mContent = content;
        rig.connect();
        SmartPtr<hx::Bitmap> picture = rig.picture(40, 40);
        EXPECT_EQ(picture->getPixel(20, 20), c.expected);
        EXPECT_EQ(picture->getPixel(5, 5), 0x808080u);
        EXPECT_EQ(content->paints, c.contentPaints);
    }
}

TEST(WindowNodePasses, ABitmapWithoutClipRegionGetsNothingPainted)
{
    PassDesktopRig rig(passWindow({0, 0, 20, 20}, SHOW_STATE::SHOW_SHAPE, 0x808080), {0, 0, 20, 20});
    passAdd(*rig.root, passWindow({5, 5, 15, 15}, SHOW_STATE::SHOW_SHAPE, 0xFF0000));
    rig.connect();
    rig.paintingPass();
    hx::Bitmap target(20, 20, false, kPassMarker);
    target.PopState();
    ASSERT_TRUE(target.GetClipping().IsEmpty());
    rig.root->Paint(target, false);
    hx::Bitmap untouched(20, 20, false, kPassMarker);
    hx::Point first;
    uint32_t differing = 0;
    EXPECT_TRUE(target.Equal(untouched, first, &differing)) << differing << " pixels painted, first at " << first;
}

TEST(WindowNodePasses, EachBroadcastStartsOneChildLater)
{
    std::vector<int> log;
    SmartPtr<PassNode> node = passWindow({0, 0, 10, 10}, SHOW_STATE::SHOW_SHAPE, 0);
    for (int id : {1, 2, 3}) {
        SmartPtr<PassNode> child = passWindow({0, 0, 10, 10}, SHOW_STATE::SHOW_SHAPE, 0);
        child->properties().mContent = new PassContentDouble(id, id != 2, &log);
        node->children().push_back(child);
    }
    const hx::StatBitArray clients(hx::Point(4, 1));
    struct Round {
        std::vector<int> order;
        bool result;
    };
    // The result is that of the last child visited: child 2 answers false.
    for (const Round& round : {Round{{1, 2, 3}, true}, Round{{2, 3, 1}, true}, Round{{3, 1, 2}, false},
                               Round{{1, 2, 3}, true}, Round{{2, 3, 1}, true}}) {
        log.clear();
        EXPECT_EQ(node->BroadcastDelta(clients, &clients, clients), round.result);
        EXPECT_EQ(log, round.order);
    }
    // The next start (child 3) is gone: the rotation begins again at the first child.
    node->children().pop_back();
    log.clear();
    node->BroadcastDelta(clients, &clients, clients);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));

    // Without children and content there is nothing left to send; a content answers last.
    SmartPtr<PassNode> leaf = passWindow({0, 0, 10, 10}, SHOW_STATE::SHOW_SHAPE, 0);
    EXPECT_TRUE(leaf->BroadcastDelta(clients, nullptr, clients));
    node->properties().mContent = new service::WindowContentRMI;
    EXPECT_FALSE(node->BroadcastDelta(clients, nullptr, clients));
}

// The desktop place of the windows of one tree, as each pass leaves it in its exporters.
TEST(WindowNodePasses, ANestedWindowLiesAtTheSamePlaceInAllThreePasses)
{
    // The root at (100, 50): every position below is in the root's coordinate system, so the
    // desktop place is the position minus (100, 50) however deep the window lies.
    PassDesktopRig rig(passWindow({100, 50, 300, 200}, SHOW_STATE::SHOW_SHAPE, 0), {0, 0, 200, 150});
    PassNode& direct = passAdd(*rig.root, passWindow({130, 70, 140, 80}, SHOW_STATE::SHOW_SHAPE, 0));
    PassNode& child = passAdd(*rig.root, passWindow({120, 60, 220, 160}, SHOW_STATE::SHOW_SHAPE, 0));
    PassNode& front = passAdd(child, passWindow({130, 70, 170, 100}, SHOW_STATE::SHOW_SHAPE, 0));
    PassNode& behind = passAdd(child, passWindow({150, 80, 190, 120}, SHOW_STATE::SHOW_SHAPE, 0));
    PassNode& withContent = passAdd(child, passWindow({140, 100, 160, 110}, SHOW_STATE::SHOW_CONTENT, 0));
    PassNode& deep = passAdd(front, passWindow({130, 70, 135, 75}, SHOW_STATE::SHOW_SHAPE, 0));
    SmartPtr<PassContentDouble> content = new PassContentDouble;
    withContent.properties().mContent = content;
    rig.connect();
    rig.allPasses();

    const hx::Region childArea(hx::Rect(20, 10, 120, 110));
    struct Expected {
        std::string name;
        const PassNode* node;
        hx::Point position;
        hx::Region clip;
    };
    const std::vector<Expected> expected = {
        {"root", rig.root.get(), hx::Point(0, 0), hx::Region(hx::Rect(0, 0, 200, 150))},
        {"child of the root", &direct, hx::Point(30, 20), hx::Region(hx::Rect(0, 0, 200, 150))},
        {"grandchild", &front, hx::Point(30, 20), childArea},
        {"great-grandchild", &deep, hx::Point(30, 20), hx::Region(hx::Rect(30, 20, 70, 50))},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        for (const ExportInterface* exporter :
             {&e.node->serverExporter(), &e.node->paintingExporter(), &e.node->recordingExporter()}) {
            EXPECT_EQ(exporter->position(), e.position);
            EXPECT_TRUE(exporter->clipRegion().equals(e.clip)) << exporter->clipRegion();
            EXPECT_TRUE(exporter->isVisible());
        }
    }
    // The opaque grandchild in front hides the same part of its sibling in every pass.
    const hx::Region hidden(hx::Rect(30, 20, 70, 50));
    EXPECT_TRUE(behind.serverExporter().coveredRegion().equals(hidden)) << behind.serverExporter().coveredRegion();
    EXPECT_TRUE(behind.paintingExporter().coveredRegion().equals(hidden)) << behind.paintingExporter().coveredRegion();
    EXPECT_TRUE(behind.recordingExporter().coveredRegion().equals(hidden))
        << behind.recordingExporter().coveredRegion();
    // A content is told its window's desktop place and shape alike by every pass.
    for (const PassContentDouble::Place* place : {&content->relay, &content->painting, &content->recording}) {
        EXPECT_EQ(place->position, hx::Point(40, 50));
        EXPECT_TRUE(place->region.equals(hx::Region(hx::Rect(0, 0, 20, 10)))) << place->region;
        EXPECT_TRUE(place->shown);
    }
}

// The pixel the tree of the golden picture test should give at (x, y) of the desktop.
uint32_t passGoldenPixel(int x, int y);

// The root at (100, 50) on a 72 x 56 desktop; positions in the root's coordinates.
// Front-most first: a transparent red window over an opaque blue one with a green grandchild,
// a hidden yellow one with a child, and an L-shaped white one at the back.
SmartPtr<PassNode> passGoldenTree()
{
    SmartPtr<PassNode> root = passWindow({100, 50, 164, 98}, SHOW_STATE::SHOW_SHAPE, 0x707070);
    passAdd(*root, passWindow({108, 58, 140, 74}, SHOW_STATE::SHOW_SHAPE, 0xFF0000, 128));
    PassNode& blue = passAdd(*root, passWindow({124, 66, 156, 90}, SHOW_STATE::SHOW_SHAPE, 0x0000FF));
    passAdd(blue, passWindow({128, 70, 136, 78}, SHOW_STATE::SHOW_CONTENT, 0x00FF00));
    PassNode& hidden = passAdd(*root, passWindow({104, 80, 120, 94}, SHOW_STATE::HIDDEN, 0xFFFF00));
    passAdd(hidden, passWindow({106, 82, 110, 86}, SHOW_STATE::SHOW_SHAPE, 0xFF00FF));
    PassNode& white = passAdd(*root, passWindow({102, 84, 122, 96}, SHOW_STATE::SHOW_SHAPE, 0xFFFFFF));
    white.properties().m_windowRegion = passRegionOf({{0, 0, 20, 4}, {0, 4, 6, 12}});
    return root;
}

// Paints the tree on the golden picture's desktop and compares it with the picture.
void passExpectGoldenPicture(const SmartPtr<PassNode>& root)
{
    PassDesktopRig rig(root, {0, 0, 64, 48});
    rig.connect();
    SmartPtr<hx::Bitmap> picture = rig.picture(72, 56);

    hx::Bitmap expected(72, 56, false, 0);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 72; ++x)
            expected.pixels()[y * 72 + x] = passGoldenPixel(x, y);
    hx::Point first;
    uint32_t differing = 0;
    EXPECT_TRUE(picture->Equal(expected, first, &differing))
        << differing << " pixels differ, the first at " << first << ": " << std::hex << picture->getPixel(first)
        << " for " << expected.getPixel(first);
}

TEST(WindowNodePasses, AThreeLevelTreePaintsTheExpectedPicture)
{
    passExpectGoldenPicture(passGoldenTree());
}

TEST(WindowNodePasses, TheTreeReadBackFromItsXmlFormPaintsTheSamePicture)
{
    const SmartPtr<PassNode> sent = passGoldenTree();
    test_support::WindowTreeWire<PassNode> wire;
    const SmartPtr<PassNode> copy = wire.carry(sent);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->equals(*sent));
    passExpectGoldenPicture(copy);
}

uint32_t passGoldenPixel(int x, int y)
{
    const auto inside = [x, y](int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    if (!inside(0, 0, 64, 48))
        return kPassMarker;
    uint32_t c = 0x707070;
    if (inside(2, 34, 22, 38) || inside(2, 38, 8, 46))
        c = 0xFFFFFF;
    if (inside(24, 16, 56, 40))
        c = inside(28, 20, 36, 28) ? 0x00FF00 : 0x0000FF;
    if (inside(8, 8, 40, 24))
        c = passBlend(c, 0xFF0000, 128);
    return c;
}

TEST(WindowNodePasses, TreesAreEqualInShapeTransparencyStateFillAndChildrenOnly)
{
    const auto build = [] {
        SmartPtr<PassNode> root = passWindow({0, 0, 50, 50}, SHOW_STATE::SHOW_SHAPE, 1);
        PassNode& child = passAdd(*root, passWindow({5, 5, 20, 20}, SHOW_STATE::SHOW_CONTENT, 2, 10));
        passAdd(child, passWindow({6, 6, 8, 8}, SHOW_STATE::SHOW_SHAPE, 3));
        return root;
    };
    const auto grandchild = [](PassNode& root) -> service::WindowProperties& {
        return root.children().front()->children().front()->properties();
    };
    struct Case {
        std::string name;
        std::function<void(PassNode&)> change;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](PassNode&) {}, true},
        {"moved", [](PassNode& r) { r.properties().m_position = hx::Point(9, 9); }, true},
        {"other colour factors", [](PassNode& r) { r.properties().m_colorFilter.factors[0] = 100; }, true},
        {"other colour offset", [](PassNode& r) { r.properties().m_colorFilter.offsets[0] = 7; }, true},
        {"other shape", [](PassNode& r) { r.properties().m_windowRegion = hx::Region(hx::Rect(0, 0, 50, 51)); }, false},
        {"other transparency",
         [](PassNode& r) { r.properties().m_colorFilter.offsets[hx::ColorFilter::Alpha] = 1; }, false},
        {"other show state", [](PassNode& r) { r.properties().m_showState = SHOW_STATE::HIDDEN; }, false},
        {"other fill", [](PassNode& r) { r.properties().m_fillColor = 9; }, false},
        {"one more child", [](PassNode& r) { passAdd(r, passWindow({0, 0, 1, 1}, SHOW_STATE::SHOW_SHAPE, 1)); }, false},
        {"grandchild's fill", [&](PassNode& r) { grandchild(r).m_fillColor = 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<PassNode> a = build(), b = build();
        c.change(*b);
        EXPECT_EQ(a->equals(*b), c.equal);
        EXPECT_EQ(b->equals(*a), c.equal);
    }
    SmartPtr<PassNode> a = build();
    EXPECT_TRUE(a->equals(*a));
}

} // namespace

#include "applicationsharing/ShowState.h"
#include "applicationsharing/TopLevelWindowInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

template <class E> std::string windowModelPrinted(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The value read from the word, or `start` with the stream failed.
template <class E> std::pair<E, bool> windowModelRead(const std::string& word, E start)
{
    std::istringstream in(word);
    E value = start;
    in >> value;
    return {value, !in.fail()};
}

using service::TopLevelWindowInfo;

// A window whose readings the test sets; what the window model does not read answers zero.
class ScriptedWindow : public TopLevelWindowInfo {
public:
    ScriptedWindow(uint32_t type, unsigned char transparency, const hx::Region& region)
        : mTransparency(transparency), mRegion(region)
    {
        mType = type;
    }

    void Update(int) override {}
    void SetSyntheticColor(unsigned) override {}
    std::string GetFileName() const override { return "/usr/bin/editor"; }
    const std::string& GetDesktopName() const override { return mDesktop; }
    const std::string& GetWindowName() const override { return mName; }
    const std::string& GetClassName() const override { return mClass; }
    bool AllowsSingleWindowCapturing() const override { return true; }
    int getComposition() const override { return 0; }
    bool IsOwnApplicationWindow() const override { return false; }
    bool HasInputFocus() const override { return false; }
    unsigned GetColorKey() const override { return 0; }
    unsigned char GetTransparency() const override { return mTransparency; }
    unsigned GetSystemWindowHandle() const override { return 4711; }
    unsigned GetOwnerWindow() const override { return 0; }
    int64_t GetOwningProcess() const override { return 0; }
    uint64_t GetOwningThread() const override { return 0; }
    const hx::Region& GetWindowRegion() const override { return mRegion; }
    const hx::Point& GetWindowRegionOffset() const override { return mOrigin; }
    const hx::Point& GetWindowPos() const override { return mPosition; }
    unsigned GetBackgroundColor() const override { return 0; }
    unsigned GetSyntheticColor() const override { return 0; }
    int GetZValue() const override { return -3; }
    hx::Rect GetDisplayArea() const override { return hx::Rect(-10, 0, 1910, 1080); }
    bool isValid() const override { return true; }
    void SetTransparency(unsigned char) override {}
    void SetClassName(const std::string&) override {}
    void SetDesktopName(const std::string&) override {}
    void SetClientRegion(const hx::Region&) override {}
    void SetWindowRegion(const hx::Region&) override {}
    void SetWindowPosition(const hx::Point&) override {}
    void SetWindowRegionOffset(const hx::Point&) override {}

private:
    unsigned char mTransparency;
    hx::Region mRegion;
    std::string mDesktop = "Desk 1";
    std::string mName = "Notes";
    std::string mClass = "TextWindow";
    hx::Point mOrigin;
    hx::Point mPosition{20, 30};
};

const hx::Region& someArea()
{
    static const hx::Region area(hx::Rect(0, 0, 100, 50));
    return area;
}

// A list of windows under their handles; a handle listed without a window answers empty.
class ScriptedWindowList : public service::TopLevelWindowInfoList {
public:
    std::list<unsigned> mHandles;
    std::map<unsigned, SmartPtr<TopLevelWindowInfo>> mWindows;
    WindowEvent mEvent;

    void GetWindowList(std::list<unsigned>& handles) const override { handles = mHandles; }
    SmartPtr<TopLevelWindowInfo> GetWindow(unsigned handle) const override
    {
        const auto found = mWindows.find(handle);
        return found == mWindows.end() ? SmartPtr<TopLevelWindowInfo>() : found->second;
    }
    WindowEvent& getWindowEvent() override { return mEvent; }
    void RefreshWindows(int, unsigned) override {}
};

} // namespace

TEST(ShowState, PrintsAndReadsByNameKeepingTheGapBeforeHidden)
{
    const struct {
        service::SHOW_STATE value;
        int32_t number;
        const char* name;
    } cases[] = {{service::NOT_INITIALIZED, 0, "NOT_INITIALIZED"},
                 {service::SHOW_CONTENT, 1, "SHOW_CONTENT"},
                 {service::SHOW_SHAPE, 2, "SHOW_SHAPE"},
                 {service::HIDDEN, 4, "HIDDEN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(c.value), c.number) << c.name;
        EXPECT_EQ(windowModelPrinted(c.value), c.name);
        EXPECT_EQ(windowModelRead(c.name, service::HIDDEN), std::make_pair(c.value, true)) << c.name;
    }
    EXPECT_EQ(windowModelPrinted(static_cast<service::SHOW_STATE>(3)), "unknown SHOW_STATE id (3)");
}

TEST(ShowState, ReadingAWordThatIsNoNameFailsAndKeepsTheValue)
{
    for (const char* word : {"service::SHOW_SHAPE", "show_shape", "3", ""}) {
        EXPECT_EQ(windowModelRead(word, service::SHOW_CONTENT), std::make_pair(service::SHOW_CONTENT, false))
            << word;
    }
}

TEST(WindowChange, PrintsAndReadsItsTwentyFourNamesAndNothingElse)
{
    using W = TopLevelWindowInfo;
    const W::WindowChange any = W::NoChange;
    ASSERT_EQ(enumNames(any).table().size(), 24u);
    for (const auto& [value, name] : enumNames(any).table()) {
        const auto change = static_cast<W::WindowChange>(value);
        EXPECT_EQ(windowModelPrinted(change), name);
        EXPECT_EQ(windowModelRead(name, W::AllChanged), std::make_pair(change, true)) << name;
    }
    EXPECT_EQ(static_cast<int32_t>(W::ChangedWindowProperties), 0x87b0);
    EXPECT_EQ(windowModelPrinted(W::ChangedWindowProperties), "ChangedWindowProperties");
    EXPECT_EQ(static_cast<int32_t>(W::AllChanged), 0x1ffff);
    EXPECT_EQ(windowModelPrinted(W::AllChanged), "AllChanged");
    EXPECT_EQ(windowModelPrinted(static_cast<W::WindowChange>(W::ChangedRegion | W::ChangedPosition)),
              "unknown TopLevelWindowInfo_WindowChange id (48)");
    EXPECT_EQ(windowModelRead("TopLevelWindowInfo::ChangedRegion", W::NoChange),
              std::make_pair(W::NoChange, false));
}

TEST(TopLevelWindowInfo, IsVisibleWithAnAreaUnlessALayeredWindowIsFullyTransparent)
{
    const struct {
        uint32_t type;
        unsigned char transparency;
        bool withArea;
        bool visible;
    } cases[] = {
        {0x20, 0, false, false}, {0x00, 0, false, false},  {0x20, 255, true, false},
        {0x20, 254, true, true}, {0x00, 255, true, true},  {0x1f, 255, true, true},
        {0x21, 255, true, false}, {0x20, 0, true, true},
    };
    for (const auto& c : cases) {
        const ScriptedWindow window(c.type, c.transparency, c.withArea ? someArea() : hx::Region());
        EXPECT_EQ(window.IsVisible(), c.visible)
            << "type 0x" << std::hex << c.type << std::dec << ", transparency " << int(c.transparency)
            << (c.withArea ? "" : ", no area");
    }
}

TEST(TopLevelWindowInfo, TextForms)
{
    const std::string area = hx::Rect(-10, 0, 1910, 1080).toString();
    const std::string position = hx::Point(20, 30).toString();
    const std::string head = "    Window 'Notes' on 'Desk 1'\n";
    const std::string details = head + "        Filename:     '/usr/bin/editor'\n"
                                     "        Classname:    'TextWindow'\n"
                                     "        Allow Single Capturing: 1\n"
                                     "        Display Area: " + area + "\n" +
                              "        Position:     " + position + "\n" +
                              "        Transparency: 255\n"
                              "        Type:         0x2a";

    const ScriptedWindow hidden(0x2a, 255, someArea());
    EXPECT_EQ(hidden.toString(), details);
    EXPECT_EQ(hidden.toStringShort(), head + "        Display Area: " + area + "\n        is NOT visible");
    EXPECT_EQ(hidden.toStringComplete(), details + "\n        Id:           4711\n        ZValue:       -3");

    const ScriptedWindow shown(0x4a, 255, someArea());
    EXPECT_EQ(shown.toString().substr(details.size() - 2), "4a        is visible");
    EXPECT_EQ(shown.toStringShort(), head + "        Display Area: " + area + "\n        is visible");
}

TEST(TopLevelWindowInfoList, PrintsTheShortFormOfEveryWindowItHolds)
{
    ScriptedWindowList list;
    list.mHandles = {7, 8, 9};
    std::ostringstream none;
    none << list;
    EXPECT_EQ(none.str(), "");

    const SmartPtr<TopLevelWindowInfo> first(new ScriptedWindow(0, 0, someArea()));
    const SmartPtr<TopLevelWindowInfo> last(new ScriptedWindow(0, 0, hx::Region()));
    list.mWindows = {{9, last}, {7, first}};
    std::ostringstream two;
    two << list;
    EXPECT_EQ(two.str(), first->toStringShort() + "\n" + last->toStringShort() + "\n");
}

TEST(TopLevelWindowInfo, OnlyTwoHandlesAreFaked)
{
    for (const auto& [handle, faked] : {std::pair<unsigned, bool>{0xFFFFFFFD, true},
                                        {0xFFFFFFFE, true},
                                        {0xFFFFFFFF, false},
                                        {0, false},
                                        {1, false},
                                        {0xFFFFFFFC, false}})
        EXPECT_EQ(TopLevelWindowInfo::isFakedWindowHandle(handle), faked) << std::hex << handle;
}

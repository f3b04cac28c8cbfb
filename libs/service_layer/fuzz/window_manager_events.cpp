// Desktop events as a peer may send them, applied to a window manager of the registered store
// through its record, as its RPC server runs received events: names of any bytes, monitor lists
// of any length, view regions and desktop roots of any size, mixed with relay ticks. Whatever
// the events, the manager stays consistent: the active desktop is "no desktop" or one it holds,
// and it never keeps more monitors than a presenting side can have.
//
// Input: a sequence of events, each an opcode byte and its fields (texts with a length byte,
// numbers as 4 little-endian bytes, lists with a count byte); a field cut short reads as zeros.
#include "FuzzBytes.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowTypeStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Manager = Store::WindowManager;
using Node = Store::WindowNode;

class EventBytes : public fuzz_support::FuzzBytes {
public:
    using FuzzBytes::FuzzBytes;
    int32_t number() { return static_cast<int32_t>(FuzzBytes::number()); }
    std::string text()
    {
        std::string value;
        for (uint8_t length = byte(); length > 0 && !done(); --length)
            value.push_back(static_cast<char>(byte()));
        return value;
    }
    hx::Rect rect()
    {
        const int32_t left = number(), top = number(), right = number(), bottom = number();
        return hx::Rect(left, top, right, bottom);
    }
    std::vector<hx::Rect> rects()
    {
        std::vector<hx::Rect> list;
        for (uint8_t count = byte(); count > 0; --count)
            list.push_back(rect());
        return list;
    }
};

template <class... A> void wmFuzzReceive(Manager& manager, const char* method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    if (manager.rawInvoke(method, container) != hx::NoError)
        std::abort();
}

SmartPtr<Node> wmFuzzRoot(EventBytes& in)
{
    if (in.byte() % 4 == 0)
        return SmartPtr<Node>();
    SmartPtr<Node> root(new Node);
    service::WindowProperties& p = root->properties();
    const int32_t x = in.number();
    p.m_position = hx::Point(x, in.number());
    p.m_windowRegion = hx::Region(in.rect());
    p.m_showState = static_cast<service::SHOW_STATE>(in.byte() % 5);
    return root;
}

void wmFuzzApply(Manager& manager, EventBytes& in, uint64_t& now)
{
    switch (in.byte() % 7) {
    case 0:
        wmFuzzReceive(manager, "OnSelectDesktopEvent", in.text());
        break;
    case 1: {
        const std::string name = in.text();
        const SmartPtr<Node> root = wmFuzzRoot(in);
        const bool autoBackground = in.byte() & 1;
        wmFuzzReceive(manager, "OnAddDesktopEvent", name, root, autoBackground, static_cast<unsigned int>(in.number()));
        break;
    }
    case 2:
        wmFuzzReceive(manager, "OnRemoveDesktopEvent", in.text());
        break;
    case 3:
        wmFuzzReceive(manager, "OnLockOutputEvent", bool(in.byte() & 1));
        break;
    case 4:
        wmFuzzReceive(manager, "onChangeResolutionEvent", in.rects());
        break;
    case 5: {
        hx::Rectlist rects;
        for (const hx::Rect& rect : in.rects())
            rects.push_back(rect);
        wmFuzzReceive(manager, "onChangeViewRegion", hx::Region(rects));
        break;
    }
    default:
        now += 64000;
        manager.onLayerTimer(now);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmartPtr<Manager> manager(new Manager);
    EventBytes in(data, size);
    uint64_t now = 0;
    while (!in.done()) {
        wmFuzzApply(*manager, in, now);
        const std::string active = manager->activeDesktop();
        if (Manager::isValidDesktop(active) && !manager->desktops().count(active))
            std::abort();
        if (manager->getMonitorList().size() > service::window_manager::cMaxMonitors)
            std::abort();
    }
    return 0;
}

#include "FirstWindowWatch.h"

#include <poll.h>

#include <cstdlib>
#include <memory>

namespace bench_support {

namespace {

struct FreeEvent {
    void operator()(xcb_generic_event_t* event) const { std::free(event); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

bool isMap(const Event& event)
{
    return (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
}

} // namespace

FirstWindowWatch::FirstWindowWatch(const std::string& display)
{
    int screenNumber = 0;
    mConnection = xcb_connect(display.c_str(), &screenNumber);
    if (!connected())
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    for (int skipped = 0; skipped < screenNumber && screens.rem; ++skipped)
        xcb_screen_next(&screens);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(mConnection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    forgetEarlierEvents();
}

FirstWindowWatch::~FirstWindowWatch()
{
    if (mConnection)
        xcb_disconnect(mConnection);
}

void FirstWindowWatch::forgetEarlierEvents()
{
    // The round trip makes sure that every event the server sent before it has arrived.
    std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
    while (Event(xcb_poll_for_event(mConnection))) {
    }
}

std::optional<FirstWindowWatch::Clock::time_point> FirstWindowWatch::nextMap(Clock::time_point deadline)
{
    pollfd watched{xcb_get_file_descriptor(mConnection), POLLIN, 0};
    while (connected()) {
        while (Event event{xcb_poll_for_event(mConnection)}) {
            if (isMap(event))
                return Clock::now();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count()) + 1) < 0)
            break;
    }
    return std::nullopt;
}

} // namespace bench_support

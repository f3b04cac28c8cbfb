#pragma once
// Vector content of a window, relay layer: applies the add and erase events to the pictures
// and re-sends each applied one to the content's own subscribers. The content takes no part in
// the relay's tile broadcasts: its changes travel only as these events.

#include "applicationsharing/WindowEmfContentRMI.h"

namespace hx {
class StatBitArray;
}

namespace service {

template <class t_TypeStore> class WindowEmfContentProxy : public WindowEmfContentRMI<t_TypeStore> {
    SL_REFLECTED_CLASS(WindowEmfContentProxy,
                       std::string("service::WindowEmfContentProxy<") + t_TypeStore::cName + ">")
public:
    using Base = WindowEmfContentRMI<t_TypeStore>;
    using Content = typename Base::Content;
    using ColorFilterZozAdapter = applicationsharing::ColorFilterZozAdapter;

    WindowEmfContentProxy();
    ~WindowEmfContentProxy() override;

    static void describe(sl::ClassDescription<WindowEmfContentProxy>& c);

    // Adds or replaces the picture and sends the event on with the stored tile; a tile the
    // content does not admit is logged and neither stored nor sent.
    void OnAddEmfEvent(int id, const EmfTile& tile);
    // Removes the picture and sends the event on; an id not held is logged and not sent.
    void OnEraseEmfEvent(int id);

    void ConnectServerEvents(ExportInterface& managerInterface, const SmartPtr<SharedClientControl>& control) override;
    void UpdateServerRegion(const hx::Point& offset, const hx::Region& parentRegion, hx::Rectlist& covered,
                            const hx::Region& visible, unsigned int fillColor, const ColorFilterZozAdapter& filter,
                            bool shown) override;
    // Nothing to broadcast: true, as for a window without children and content.
    bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                        const hx::StatBitArray& removedClients) override;
};

} // namespace service

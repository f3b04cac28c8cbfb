#pragma once
// Vector content of a window, remote-object layer: the pictures (EmfTile) by an integer id,
// drawn in ascending id order so that a higher id lies above a lower one, and whether the
// painting layer fills the background before drawing. The content classes form a chain of
// layers over a type store like the window nodes: the record binds each wire event to the
// store's content class, and each layer's handler runs the one beneath as one of its steps.
//
// The two record events carry a byte block and an index that no layer applies to the
// pictures; only the recording layer notes them as a change.

#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowContentRMI.h"
#include "mem/MemoryAtomList.h"

#include <map>
#include <string>

namespace service {

namespace window_emf_content {
// The life-cycle marks of the layers' destructors.
constexpr hx::LifeCycleState cRemoteDestroyedMark = 0x100000;
constexpr hx::LifeCycleState cRelayDestroyedMark = 0x10000;
constexpr hx::LifeCycleState cPaintingDestroyedMark = 0x40000;
constexpr hx::LifeCycleState cRecordingDestroyedMark = 0x80000;

// What every content layer's record adds: its behaviour bit, its XML name and its class
// version, "ThisType" for the layers above the remote one (null).
void describeContentLayer(sl::TypeInfo& record, uint64_t bit, const char* xmlName, const sl::ClassVersion* version);
// A tile that a peer's message did not decode has no player: it is refused with an error
// record, never stored.
bool admitsTile(const EmfTile& tile, int id);
// The error record of an erase whose id is not held.
void logUnknownErase(const void* content, int id);
} // namespace window_emf_content

template <class t_TypeStore> class WindowEmfContentRMI : public WindowContentRMI {
    SL_REFLECTED_CLASS(WindowEmfContentRMI, std::string("service::WindowEmfContentRMI<") + t_TypeStore::cName + ">")
public:
    using Content = typename t_TypeStore::WindowEmfContent;
    using Tiles = std::map<int, EmfTile>;

    WindowEmfContentRMI();
    ~WindowEmfContentRMI() override;

    static void describe(sl::ClassDescription<WindowEmfContentRMI>& c);

    // The state, then every picture as an add event to the same receiver, in ascending id.
    void serialize(sl::Message& message) const override;

    // Accepted and applied to nothing at this layer.
    void OnPushBackEmfRecordEvent(int id, const hx::mem::MemoryAtomList& record);
    void OnRemoveEmfRecordEvent(int id, unsigned int index);

    const Tiles& tiles() const { return mTiles; }
    bool eraseBackground() const { return m_eraseBackground; }

protected:
    Tiles mTiles;
    // False until the peer's state sets it.
    bool m_eraseBackground = false;
};

} // namespace service

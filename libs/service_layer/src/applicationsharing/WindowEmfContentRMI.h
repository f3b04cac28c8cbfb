#pragma once
// Vector content of a window, remote-object layer: the pictures (EmfTile) by an integer id,
// drawn in ascending id order so that a higher id lies above a lower one, and whether the
// painting layer fills the background before drawing. The content classes form a chain of
// layers over a type store like the window nodes: the record binds each wire event to the
// store's content class, and each layer's handler runs the one beneath as one of its steps.
// Only the content's home sends the events: a received event from another channel is refused.
//
// The two record events carry a byte block and an index that no layer applies to the
// pictures; only the recording layer notes them as a change.

#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowContentRMI.h"
#include "mem/MemoryAtomList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace service {

namespace window_emf_content {
// The life-cycle marks of the layers' destructors.
constexpr hx::LifeCycleState cRemoteDestroyedMark = 0x100000;
constexpr hx::LifeCycleState cRelayDestroyedMark = 0x10000;
constexpr hx::LifeCycleState cPaintingDestroyedMark = 0x40000;
constexpr hx::LifeCycleState cRecordingDestroyedMark = 0x80000;

// A content keeps at most this many tiles, holding together at most this many bytes (a tile
// counts as its inner block, 38 + N): without them a peer's adds under ever new ids would grow
// what each layer keeps, sends on, replays to every new subscriber and plays in every band.
constexpr size_t cMaxTiles = 4096;
constexpr uint64_t cMaxTileBytes = EmfTile::cMaxInnerLength;

// What every content layer's record adds: its behaviour bit, its XML name and its class
// version, "ThisType" for the layers above the remote one (null).
void describeContentLayer(sl::TypeInfo& record, uint64_t bit, const char* xmlName, const sl::ClassVersion* version);
// The bytes a tile counts for against cMaxTileBytes; none for a tile without a player.
uint64_t bytesOf(const EmfTile& tile);
// The error record of an erase whose id is not held, at the layer's site.
void logUnknownErase(const char* source, int line, const void* content, int id);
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
    // Whether an add may store the tile under the id: a tile that a peer's message did not
    // decode has no player, and one that would take the content beyond cMaxTiles or
    // cMaxTileBytes (counted without the tile it replaces) is refused too; a refused tile is
    // logged with an error record and never stored. Every layer's handler asks first, so that
    // a refused add changes nothing in any layer.
    bool admitsTile(int id, const EmfTile& tile) const;

    Tiles mTiles;
    // The bytesOf sum over mTiles, kept by the relay layer.
    uint64_t mTileBytes = 0;
    // False until the peer's state sets it.
    bool m_eraseBackground = false;
};

} // namespace service

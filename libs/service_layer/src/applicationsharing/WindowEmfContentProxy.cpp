/*
 * Keeps the relay's copy of the pictures and passes accepted changes on. An add or erase is
 * checked, applied to mTiles and mTileBytes and then sent, all under one write lock, so the
 * subscribers hear of a change only once it is stored here. The painting layer calls these
 * handlers from its own, already holding the lock.
 */
#include "applicationsharing/WindowEmfContentProxy.h"

#include "applicationsharing/WindowTypeStore.h"
#include "delegate/CallBack.h"

namespace service {

using hx::delegate::comfort::WriteHold;

template <class S> WindowEmfContentProxy<S>::WindowEmfContentProxy() = default;

template <class S> WindowEmfContentProxy<S>::~WindowEmfContentProxy()
{
    this->addLifeCycleMark(window_emf_content::cRelayDestroyedMark);
}

template <class S> void WindowEmfContentProxy<S>::describe(sl::ClassDescription<WindowEmfContentProxy>& c)
{
    c.template base<Base>();
    window_emf_content::describeContentLayer(c.record(), sl::IS_PROXY, "WindowEmfContentProxy", nullptr);
}

template <class S> void WindowEmfContentProxy<S>::OnAddEmfEvent(int id, const EmfTile& tile)
{
    WriteHold hold(*this);
    if (!this->admitsTile(id, tile))
        return;
    EmfTile& stored = this->mTiles[id];
    // A new id yields a tile without a player, which counts 0 bytes. For a replaced one the old
    // size leaves the total first: with 1000 bytes in all, 300 in place of 100 give 1200. Both
    // sizes must be taken before the assignment below.
    this->mTileBytes -= window_emf_content::bytesOf(stored);
    this->mTileBytes += window_emf_content::bytesOf(tile);
    stored = tile;
    this->remoteInvoke(sl::AddressLabel(), &Content::OnAddEmfEvent, id, stored);
}

template <class S> void WindowEmfContentProxy<S>::OnEraseEmfEvent(int id)
{
    WriteHold hold(*this);
    const auto held = this->mTiles.find(id);
    if (held == this->mTiles.end()) {
        // A fixed site: a log reader tells the layer that refused the erase by its place.
        constexpr int kUnknownEraseLine = 213;
        window_emf_content::logUnknownErase("libs/service_layer/src/applicationsharing/WindowEmfContentProxy",
                                            kUnknownEraseLine, this, id);
        return;
    }
    // The size is read while the entry still exists; erasing makes `held` invalid.
    this->mTileBytes -= window_emf_content::bytesOf(held->second);
    this->mTiles.erase(held);
    this->remoteInvoke(sl::AddressLabel(), &Content::OnEraseEmfEvent, id);
}

template <class S>
void WindowEmfContentProxy<S>::ConnectServerEvents(ExportInterface&, const SmartPtr<SharedClientControl>&)
{
}

template <class S>
void WindowEmfContentProxy<S>::UpdateServerRegion(const hx::Point&, const hx::Region&, hx::Rectlist&,
                                                  const hx::Region&, unsigned int, const ColorFilterZozAdapter&, bool)
{
}

template <class S>
bool WindowEmfContentProxy<S>::BroadcastDelta(const hx::StatBitArray&, const hx::StatBitArray*,
                                              const hx::StatBitArray&)
{
    return true;
}

// Covers stores without painting too, where this layer's handlers run without a painting layer
// above them.
template class WindowEmfContentProxy<WindowTypeStore4Proxy>;
template class WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Proxy>;
template class WindowEmfContentProxy<WindowTypeStore4Proxy_w_Recording_Proxy>;
template class WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>;

} // namespace service

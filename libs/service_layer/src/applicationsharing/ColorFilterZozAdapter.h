#pragma once
// A window's colour filter as an RPC property: window nodes carry it, and the passes over the
// window tree combine the filters of nested windows in it. On the wire its one reflected
// member holds the filter's byte form (hx::ColorFilter::serialize), which a peer's property
// may carry cut short: such a filter is refused and the property reads as the neutral filter.

#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ClassRecord.h"
#include "presentation/IProperty.h"

namespace service::applicationsharing {

class ColorFilterZozAdapter : public sl::IProperty, public hx::ColorFilter {
    SL_REFLECTED_CLASS(ColorFilterZozAdapter, "service::applicationsharing::ColorFilterZozAdapter")
public:
    // The neutral filter.
    ColorFilterZozAdapter() = default;
    explicit ColorFilterZozAdapter(const hx::ColorFilter& filter) : hx::ColorFilter(filter) {}
    ColorFilterZozAdapter& operator=(const hx::ColorFilter& filter);

    static void describe(sl::ClassDescription<ColorFilterZozAdapter>& c);

    // mAdapter is filled with the filter's byte form, then the reflected member is written.
    void serialize(sl::Message& message) const override;
    // Reads the reflected member and takes the filter from mAdapter.
    sl::ISerializable* deserialize(sl::Message& message) override;
    // The filter's own comparison and byte form stay at hand.
    using hx::ColorFilter::deserialize;
    using hx::ColorFilter::equals;
    using hx::ColorFilter::serialize;

    // The byte form while the property is written or read.
    mutable hx::mem::MemoryAtomList mAdapter;
};

} // namespace service::applicationsharing

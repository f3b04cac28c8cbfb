#include "applicationsharing/ColorFilterZozAdapter.h"

#include "log/FullLog.h"

namespace service::applicationsharing {

ColorFilterZozAdapter& ColorFilterZozAdapter::operator=(const hx::ColorFilter& filter)
{
    hx::ColorFilter::operator=(filter);
    return *this;
}

void ColorFilterZozAdapter::describe(sl::ClassDescription<ColorFilterZozAdapter>& c)
{
    c.base<sl::IProperty>();
    c.xmlName("ColorFilter");
    c.property("mAdapter", &ColorFilterZozAdapter::mAdapter);
}

void ColorFilterZozAdapter::serialize(sl::Message& message) const
{
    mAdapter.clear();
    hx::ColorFilter::serialize(mAdapter);
    IProperty::serialize(message);
}

sl::ISerializable* ColorFilterZozAdapter::deserialize(sl::Message& message)
{
    mAdapter.clear();
    IProperty::deserialize(message);
    // Half a filter would tint the window arbitrarily; the neutral one shows it as it is.
    if (hx::ColorFilter::deserialize(mAdapter) != hx::NoError) {
        hx::FullLog(hx::LogWarning) << "colour filter of " << mAdapter.length() << " bytes refused";
        hx::ColorFilter::operator=(hx::ColorFilter());
    }
    return this;
}

} // namespace service::applicationsharing

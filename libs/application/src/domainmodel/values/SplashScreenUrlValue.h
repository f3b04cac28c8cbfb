#pragma once
// The address of a splash screen with its point and number, as support sessions store it: a
// complex type "SplashScreenUrlValue" of the URL, the point and the number. A plain value.

#include "domainmodel/values/Url.h"
#include "graphic/Geometry.h"

#include <cstdint>

namespace application::dm {

struct SplashScreenUrlValue {
    SplashScreenUrlValue() = default;
    SplashScreenUrlValue(const Url& url, const hx::Point& point, unsigned short number)
        : url(url), point(point), number(number)
    {
    }

    bool equals(const SplashScreenUrlValue& other) const;
    void serialize(sl::Message& message) const;
    // Reads the whole value or, when the message throws, leaves this one unchanged.
    void deserialize(sl::Message& message);

    Url url;
    hx::Point point{0, 0};
    unsigned short number = 0;
};

} // namespace application::dm

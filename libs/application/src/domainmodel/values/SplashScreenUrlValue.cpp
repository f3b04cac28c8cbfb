#include "domainmodel/values/SplashScreenUrlValue.h"

#include "presentation/Message.h"

namespace application::dm {

bool SplashScreenUrlValue::equals(const SplashScreenUrlValue& other) const
{
    return url.equals(other.url) && point.x == other.point.x && point.y == other.point.y && number == other.number;
}

void SplashScreenUrlValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "SplashScreenUrlValue");
    url.serialize(message);
    message.WritePoint(point);
    message.WriteUnsignedShort(number);
}

void SplashScreenUrlValue::deserialize(sl::Message& message)
{
    SplashScreenUrlValue read;
    {
        sl::Message::ReadComplexType complex(message);
        read.url.deserialize(message);
        message.ReadPoint(read.point);
        message.ReadUnsignedShort(read.number);
    }
    *this = read;
}

} // namespace application::dm

#pragma once
// The names of the server properties that services.json delivers and the server connection
// serves (object-store bucket, portal and jump-link addresses); the property map is keyed by
// these names.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace service {

enum ServerProperties : int32_t { jumpLinkBaseUrl = 0, s3BucketUrl = 1, s3BucketName = 2, portalBaseUrl = 3 };

const hx::EnumNames& enumNames(ServerProperties);
HX_ENUM_STREAM_OPERATORS(ServerProperties)

} // namespace service

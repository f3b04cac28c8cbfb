/*
 * Pairs each server property with its text name in one table, built on the first call and shared
 * by later ones; the argument's value is not used.
 */
#include "network/ServerProperties.h"

namespace service {

const hx::EnumNames& enumNames(ServerProperties)
{
    static const hx::EnumNames names("ServerProperties", {{jumpLinkBaseUrl, "jumpLinkBaseUrl"},
                                                          {s3BucketUrl, "s3BucketUrl"},
                                                          {s3BucketName, "s3BucketName"},
                                                          {portalBaseUrl, "portalBaseUrl"}});
    return names;
}

} // namespace service

#include "startup/ProductEnums.h"

namespace melko {

#define MELKO_ENTRY(name) {static_cast<int32_t>(name), #name}

const hx::EnumNames& enumNames(_OS)
{
    static const hx::EnumNames names("_OS", {MELKO_ENTRY(osWin32), MELKO_ENTRY(osMacOSx), MELKO_ENTRY(osLinux),
                                            MELKO_ENTRY(osUnknown), MELKO_ENTRY(osDontCare)});
    return names;
}

const hx::EnumNames& enumNames(FLAVOUR)
{
    static const hx::EnumNames names("FLAVOUR", {MELKO_ENTRY(debug), MELKO_ENTRY(release), MELKO_ENTRY(dontCare)});
    return names;
}

const hx::EnumNames& enumNames(COMPONENT)
{
    static const hx::EnumNames names("COMPONENT",
                                     {MELKO_ENTRY(unknown), MELKO_ENTRY(melko_app), MELKO_ENTRY(flashplayer),
                                      MELKO_ENTRY(artifacts), MELKO_ENTRY(setup), MELKO_ENTRY(logging),
                                      MELKO_ENTRY(begin_custom_components)});
    return names;
}

const hx::EnumNames& enumNames(COMPONENT_ROLE)
{
    static const hx::EnumNames names(
        "COMPONENT_ROLE", {MELKO_ENTRY(guest), MELKO_ENTRY(remoteHost), MELKO_ENTRY(host), MELKO_ENTRY(guestSetup),
                           MELKO_ENTRY(remoteHostSetup), MELKO_ENTRY(hostSetup), MELKO_ENTRY(flashRuntime),
                           MELKO_ENTRY(unittest), MELKO_ENTRY(roleUndefined), MELKO_ENTRY(roleDontCare)});
    return names;
}

const hx::EnumNames& enumNames(DEMAND)
{
    static const hx::EnumNames names("DEMAND", {MELKO_ENTRY(undefined), MELKO_ENTRY(immediately),
                                               MELKO_ENTRY(future), MELKO_ENTRY(demandDontCare)});
    return names;
}

#undef MELKO_ENTRY

_OS currentOS()
{
    return osLinux;
}

FLAVOUR currentFlavour()
{
    return release;
}

COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role)
{
    switch (role) {
    case guest:
        return guestSetup;
    case remoteHost:
        return remoteHostSetup;
    case host:
        return hostSetup;
    default:
        return role;
    }
}

} // namespace melko

#include "domainmodel/computer/ComputerIODevicesPolicy.h"

namespace application::dm {

const hx::EnumNames& enumNames(ComputerIODevicesPolicy)
{
    static const hx::EnumNames names("ComputerIODevicesPolicy", {{IODevicesDefault, "IODevicesDefault"},
                                                                 {Viewable_noInput, "Viewable_noInput"},
                                                                 {Blackscreen_noInput, "Blackscreen_noInput"},
                                                                 {DisableWallpaper, "DisableWallpaper"},
                                                                 {DisableEffects, "DisableEffects"}});
    return names;
}

const hx::EnumNameTable& cComputerIODevicesPolicy2String = enumNames(ComputerIODevicesPolicy()).table();

} // namespace application::dm

#include "remote_process/PsFinishMode.h"

namespace service {

const hx::EnumNames& enumNames(PsFinishMode)
{
    static const hx::EnumNames names("PsFinishMode", {{ByRequest, "ByRequest"},
                                                      {IfParentFinishes, "IfParentFinishes"},
                                                      {IfCmdFinishes, "IfCmdFinishes"},
                                                      {IfParentAndCmdFinishes, "IfParentAndCmdFinishes"}});
    return names;
}

} // namespace service

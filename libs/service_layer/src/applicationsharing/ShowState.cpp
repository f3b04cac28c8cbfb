#include "applicationsharing/ShowState.h"

namespace service {

const hx::EnumNames& enumNames(SHOW_STATE)
{
    static const hx::EnumNames names("SHOW_STATE", {{NOT_INITIALIZED, "NOT_INITIALIZED"},
                                                    {SHOW_CONTENT, "SHOW_CONTENT"},
                                                    {SHOW_SHAPE, "SHOW_SHAPE"},
                                                    {HIDDEN, "HIDDEN"}});
    return names;
}

} // namespace service

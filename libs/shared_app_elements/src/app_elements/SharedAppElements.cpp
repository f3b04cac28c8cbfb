#include "app_elements/SharedAppElements.h"

#include <QtGlobal>

// Qt's resource macros declare the bundle's functions where they stand, so they must be used
// outside any namespace.
static void registerSharedAppElements()
{
    Q_INIT_RESOURCE(shared_app_elements);
}

static void unregisterSharedAppElements()
{
    Q_CLEANUP_RESOURCE(shared_app_elements);
}

namespace app_elements {

int InitializeSharedAppElements()
{
    registerSharedAppElements();
    return 1;
}

int ReleaseSharedAppElements()
{
    unregisterSharedAppElements();
    return 1;
}

} // namespace app_elements

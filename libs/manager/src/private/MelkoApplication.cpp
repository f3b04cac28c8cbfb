#include "private/MelkoApplication.h"

namespace hx {
namespace {

// Qt keeps a reference to the argument count for the life of the application.
int gNoArguments = 0;

} // namespace

MelkoApplication::MelkoApplication(const std::string& name) : QApplication(gNoArguments, nullptr), MelkoApplicationBase(name)
{
    QGuiApplication::setQuitOnLastWindowClosed(false); // only exit ends the process
    installNativeEventFilter(static_cast<MelkoApplicationBase*>(this));
}

MelkoApplication::~MelkoApplication()
{
    removeNativeEventFilter(static_cast<MelkoApplicationBase*>(this));
}

} // namespace hx

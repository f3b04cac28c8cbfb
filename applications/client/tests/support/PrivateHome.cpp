// Every client test program runs in a home of its own: the client keeps its settings, its data
// and its SFTP host key below HOME and the XDG base folders, and the window manager of the
// screenshot cases its log below the cache folder.
#include "support/PrivateHome.h"

namespace {

const test_support::PrivateHome privateHome;

} // namespace

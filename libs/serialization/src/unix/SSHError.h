#pragma once
// Turns what the ssh client wrote to its error output into a code. Pure text search; any
// thread.

#include "ErrorID.h"

#include <string>

namespace sl {

// 0 for empty output; else the first of these found, in this order: unknown host, refused
// connection, refused key, closed by the server, timed out, failed host key check; any
// other text is hx_UnknownOsNetworkError.
hx::ErrorID classifySshErrorOutput(const std::string& errorOutput);

} // namespace sl

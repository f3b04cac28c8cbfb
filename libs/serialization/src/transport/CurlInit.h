#pragma once
// The serialization layer's start-up of the replaceable network access: registers the
// default curl, socket and operating-system access. libcurl itself is opened and initialised
// at its first use (tunnel/CurlLibrary.h). Called once, on the thread that starts the layer.

namespace sl {

// Always 0.
int curlInit();

} // namespace sl

#pragma once
// The serialization layer's start-up of the replaceable network access: registers the
// default curl, socket and operating-system access and initialises libcurl. Called once, on
// the thread that starts the layer, before any other thread uses libcurl.

namespace sl {

// Always 0.
int curlInit();

} // namespace sl

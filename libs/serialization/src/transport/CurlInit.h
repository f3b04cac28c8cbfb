#pragma once
// The serialization layer's start-up of the replaceable network access: registers the
// default curl, socket and operating-system access, and its release takes them off again.
// libcurl itself is opened and initialised at its first use (tunnel/CurlLibrary.h). Called
// once per start and release, on the thread that starts the layer.

namespace sl {

// Always 0.
int curlInit();
// Pops the creators curlInit pushed, so a start and release of the layer leave the stacks as
// they found them.
void curlRelease();

} // namespace sl

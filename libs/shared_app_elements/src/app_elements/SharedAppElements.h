#pragma once
// The resource bundle "shared_app_elements" (the interface's two typefaces, the generic dialog's
// icons, the remote pointer's pictures): compiled into the program, but reachable under ":/" only
// between these two calls, which the start-up makes around the application layer's life.

namespace app_elements {

// Registers the bundle with Qt's resource system; always 1.
int InitializeSharedAppElements();
// Unregisters it: its files are not found any more. Always 1.
int ReleaseSharedAppElements();

} // namespace app_elements

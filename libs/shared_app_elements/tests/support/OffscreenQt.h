#pragma once
// The Qt application of the shared test program: made on first use on the platform the test
// runner sets (offscreen) and kept for the rest of the process, as the tests' widgets and pixmaps
// need one and a process can have only one.

class QApplication;

namespace test_support {

QApplication& offscreenApplication();
// Makes the Qt application and binds the calling (main) thread's call queue to its event loop.
void guiThreadWithCallQueue();

} // namespace test_support

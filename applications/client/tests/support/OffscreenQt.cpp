// Every client test program makes Qt applications on the offscreen platform; the screenshot
// children run on an X display.
#include "support/QtSanitizerHooks.h"

#pragma once
// The sanitizer hooks of a test program that makes a Qt application. Include it in one file of
// the program only.
//
// Qt's platforms never free the screens they create with the Qt application, and under X the
// font configuration library and the session bus thread keep what they last read and Mesa's GLX
// what its driver's one-time set-up made for the first window; full allocation stacks let the
// leak check tell those leaks from ours.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n";
}

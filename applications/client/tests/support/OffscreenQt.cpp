// Every client test program makes Qt applications on the offscreen platform, which never frees
// the screen it creates with the Qt application; the screenshot children run on an X display,
// where Mesa's GLX keeps what its driver's one-time set-up made for the first window. Full
// allocation stacks let the leak check tell those leaks from ours.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libGLX_mesa.so\n";
}

#pragma once
// The sanitizer hooks of a test program that makes a Qt application. Include it in one file of
// the program only.
#include "support/QtLeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions()
{
    return test_support::cQtLeakSuppressions;
}

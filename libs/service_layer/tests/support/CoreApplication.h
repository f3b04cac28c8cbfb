#pragma once
// The Qt core application of a test program that needs Qt's event loop but no widgets: the one
// the program has already, else one made on first use and kept for the program's life.

#include <QCoreApplication>

namespace test_support {

inline QCoreApplication& coreApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "melko_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace test_support

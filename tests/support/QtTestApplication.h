#pragma once

#include <QApplication>

namespace LirvoTest {

// The process's QApplication for widget tests (gtest_main owns main). Created on first use on the
// calling thread, which becomes the UI thread; kept until exit (reachable, not destroyed after
// Qt's own statics).
inline QApplication* EnsureApplication()
{
    static int argc = 1;
    static char name[] = "lirvo-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

} // namespace LirvoTest

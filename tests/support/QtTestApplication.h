#pragma once

#include <QApplication>

#include <gtest/gtest.h>

namespace LirvoTest {

// The process's QApplication for widget tests (gtest_main owns main). Created on first use on the
// calling thread, which becomes the UI thread, and destroyed after the last test, inside main, before
// the static objects of Qt and the libraries it loaded go.
inline QApplication* EnsureApplication()
{
    static int argc = 1;
    static char name[] = "lirvo-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        struct Owner : ::testing::Environment {
            explicit Owner(QApplication* app) : app(app) {}
            void TearDown() override { delete app; }
            QApplication* app;
        };
        auto* created = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new Owner(created));
        return created;
    }();
    return app;
}

} // namespace LirvoTest

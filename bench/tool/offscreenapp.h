// The application object of the window benchmarks, on Qt's offscreen
// platform; made once, never destroyed.
#pragma once

#include <QApplication>

inline QApplication &OffscreenApplication()
{
    static int argc = 1;
    static char name[] = "glintor_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *app = new QApplication(argc, argv);
    return *app;
}

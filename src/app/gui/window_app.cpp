/*
 * Starts the window front end. It first checks the environment for a display and only then creates
 * the Qt application and the main window with the desktop services. It then runs the event loop
 * until the window closes.
 */
#include "app/gui/window_app.h"

#include "app/gui/main_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace vantrel::gui {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
}

} // namespace

bool displayAvailable() {
    // A chosen Qt platform counts on its own, so, for example, QT_QPA_PLATFORM=offscreen runs
    // without X11 or Wayland.
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

int runWindow(int argc, char** argv) {
    // Qt aborts the process when it cannot reach a display; say what to do instead.
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "vantrel: no display to show the window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n"
                     "Run the import without a window instead, for example:\n"
                     "  vantrel import --marg DIR --company CODE --year YYYY --masters "
                     "--vouchers --confirm-state\n"
                     "(see `vantrel import --help`).\n");
        // This returns before any QApplication exists, so Qt never tries to reach a display.
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    MainWindow window(desktopServices());
    window.start();
    window.show();
    return QApplication::exec();
}

} // namespace vantrel::gui

// Opening the window from the command line: `vantrel` without a subcommand, or `vantrel gui`.
#pragma once

namespace vantrel::gui {

// Whether the window can be shown here: a display (X11 or Wayland) or a Qt platform chosen.
bool displayAvailable();

// Shows the main window and runs until it is closed; the process exit code. Without a display
// says so on standard error, points to the headless run and returns 2.
int runWindow(int argc, char** argv);

} // namespace vantrel::gui

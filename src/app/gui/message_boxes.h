// The run's messages and questions as modal message boxes with the titles, icons and buttons
// the run gives; line breaks written CR LF show as one break.
#pragma once

#include "conversion/user_interface.h"

#include <string_view>

class QWidget;

namespace vantrel::gui {

void showMessageBox(QWidget* parent,
                    std::string_view text,
                    std::string_view title,
                    conversion::MessageIcon icon);

// Yes and No buttons, Yes the default as the first button of a yes/no question; true
// for Yes.
bool askYesNoBox(QWidget* parent,
                 std::string_view text,
                 std::string_view title,
                 conversion::MessageIcon icon);

} // namespace vantrel::gui

// The end of a run: the completion message with, under it, a table of what became of each
// kind of record. One OK button; the run goes on (to the log question) when it is closed.
#pragma once

#include "app/gui/run_summary_rows.h"
#include "conversion/user_interface.h"

#include <QDialog>

#include <string_view>
#include <vector>

namespace vantrel::gui {

class RunSummaryDialog : public QDialog {
public:
    RunSummaryDialog(std::string_view message,
                     std::string_view title,
                     conversion::MessageIcon icon,
                     const std::vector<SummaryRow>& rows,
                     QWidget* parent = nullptr);
};

} // namespace vantrel::gui

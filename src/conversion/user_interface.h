// What an importer may ask of the person running the conversion: a message, a yes/no question,
// the progress bar and its caption, the date of the voucher being imported, and a moment for
// pending window events. The window, the command line and the tests each give their own
// implementation; the application's run adds the window's own controls and dialogs on top.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::conversion {

enum class MessageIcon { None, Information, Exclamation, Question };

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message with an OK button; returns when it is dismissed.
    virtual void showMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool askYesNo(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // The progress bar, 0-100.
    virtual void setProgress(int percent) = 0;
    // The status caption under the progress bar.
    virtual void setStatus(std::string_view caption) = 0;
    // The date of the voucher being imported.
    virtual void setVoucherDate(std::string_view text) = 0;
    // Lets pending window events run; importers call it after every row.
    virtual void pumpEvents() = 0;
};

// The progress convention of every importer: before each row the bar shows the share of rows
// begun and the caption the importer's prefix, the row number, " of ", the total and ")".
void showRowProgress(UserInterface& ui,
                     std::string_view prefix,
                     std::size_t row,
                     std::size_t total);

} // namespace vantrel::conversion

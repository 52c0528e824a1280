#include "conversion/user_interface.h"

#include <string>

namespace vantrel::conversion {

void showRowProgress(UserInterface& ui,
                     std::string_view prefix,
                     std::size_t row,
                     std::size_t total) {
    // The bar shows the share of rows begun, rounded to a whole percent.
    ui.setProgress(total == 0 ? 100 : static_cast<int>((200 * row + total) / (2 * total)));
    std::string caption(prefix);
    caption += std::to_string(row);
    caption += " of ";
    caption += std::to_string(total);
    caption += ")";
    ui.setStatus(caption);
    ui.pumpEvents();
}

} // namespace vantrel::conversion

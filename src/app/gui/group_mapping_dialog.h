// The dialog `frmAccGrp`: a view over GroupMappingModel. Row clicks become the model's
// selections and the buttons its actions; after each action the three lists are redrawn from
// the model, whose order they keep (the lists never sort by themselves).
#pragma once

#include "app/group_mapping.h"

#include <QDialog>

class QTreeWidget;

namespace vantrel::gui {

class GroupMappingDialog : public QDialog {
public:
    GroupMappingDialog(app::GroupMappingModel& model,
                       app::AccountGroupMapping& mapping,
                       QWidget* parent = nullptr);

    // Closing by the window's close box or Escape is "Quit": nothing is published.
    void reject() override;

private:
    void showModel();
    void alert(const std::string& message);

    app::GroupMappingModel& m_model;
    app::AccountGroupMapping& m_mapping;
    QTreeWidget* m_marg = nullptr;
    QTreeWidget* m_pelm = nullptr;
    QTreeWidget* m_pairs = nullptr;
};

} // namespace vantrel::gui

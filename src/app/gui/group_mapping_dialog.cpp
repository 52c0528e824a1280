/*
 * Builds the Qt window for the account-group mapping over a GroupMappingModel it does not own: one
 * report list each for the unpaired Marg groups, the Pelm groups and the pairs, with the arrow,
 * Auto Map, Okay and Quit buttons. A selection change in a list goes to the model as a row index.
 * Each button runs the matching model action, shows any alert text it returns, and then redraws
 * all three lists from the model. Okay publishes into the caller's mapping before the dialog
 * accepts; Quit, Escape and the close box all end in reject, which tells the model to quit.
 */
#include "app/gui/group_mapping_dialog.h"

#include "app/gui/message_boxes.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantrel::gui {

namespace {

// Converts by explicit length, so the view does not need a terminating null character.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Looks up a control's caption in kGroupMappingControls by object name; a name that is not there
// gives an empty QString, so the control shows no text.
QString caption(std::string_view name) {
    for (const app::GroupMappingControl& control : app::kGroupMappingControls) {
        if (control.name == name) {
            return qtext(control.caption);
        }
    }
    return {};
}

// A report-style list: column headers, whole rows selected one at a time, no tree decoration.
QTreeWidget* reportList(std::string_view name, const QStringList& columns) {
    auto* list = new QTreeWidget;
    list->setObjectName(qtext(name));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting stays off so the rows keep the model's order and a row index means the same row in
    // the list and in the model.
    list->setSortingEnabled(false);
    list->header()->setStretchLastSection(true);
    // Unclickable headers mean no click can reorder the rows away from the model's indices.
    list->header()->setSectionsClickable(false);
    list->setMinimumSize(230, 320);
    return list;
}

// Replaces a list's rows and restores the model's selection. The blocker keeps clear(),
// clearSelection() and setCurrentItem() from emitting itemSelectionChanged, which would send a
// half-drawn selection back into the model. A selected index past the end, such as 5 in a 3-row
// list, leaves nothing selected.
void showRows(QTreeWidget* list,
              const std::vector<QStringList>& rows,
              std::optional<std::size_t> selected) {
    QSignalBlocker blocker(list);
    list->clear();
    for (const QStringList& row : rows) {
        list->addTopLevelItem(new QTreeWidgetItem(row));
    }
    // Cleared before reselecting, so a list whose model selection is std::nullopt shows no
    // highlighted or current row.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    if (selected && *selected < rows.size()) {
        QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(*selected));
        list->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Maps the single selected item to its top-level index; no selection, or an index of -1, gives
// std::nullopt.
std::optional<std::size_t> selectedRow(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const int row = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
    return row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
}

// Not auto-default, so Enter does not press whichever of these buttons last had the focus; Okay is
// made the default below.
QPushButton* button(std::string_view name) {
    auto* b = new QPushButton(caption(name));
    b->setObjectName(qtext(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    return b;
}

} // namespace

// The model and the mapping are held by reference, so both must outlive the dialog.
GroupMappingDialog::GroupMappingDialog(app::GroupMappingModel& model,
                                       app::AccountGroupMapping& mapping,
                                       QWidget* parent)
    : QDialog(parent), m_model(model), m_mapping(mapping) {
    setObjectName(QStringLiteral("frmAccGrp"));
    setWindowTitle(qtext(app::kGroupMappingDialogCaption));
    setModal(true);

    const QString margColumn = qtext(app::kMargColumn);
    const QString pelmColumn = qtext(app::kPelmColumn);
    m_marg = reportList("lstMargAccGrp", {margColumn});
    m_pelm = reportList("lstPelmAccgrp", {pelmColumn});
    m_pairs = reportList("lstcombAccGrp", {margColumn, pelmColumn});
    m_pairs->setMinimumWidth(380);
    m_pairs->header()->resizeSection(0, 190);

    auto* heading = new QLabel(caption("lblAccMap"));
    heading->setObjectName(QStringLiteral("lblAccMap"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);

    auto* forward = button("cmdForward");
    auto* backward = button("cmdBackward");
    auto* autoMap = button("cmdAutoMap");
    auto* okay = button("cmdOkay");
    auto* quit = button("cmdQuit");
    // Enter in the dialog therefore triggers Okay, which publishes the pending mapping.
    okay->setDefault(true);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(forward);
    arrows->addWidget(backward);
    arrows->addStretch();

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_marg, 2);
    lists->addWidget(m_pelm, 2);
    lists->addLayout(arrows);
    lists->addWidget(m_pairs, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(autoMap);
    buttons->addStretch();
    buttons->addWidget(okay);
    buttons->addWidget(quit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    // The selection follows the keyboard as well as the mouse, so what the list shows selected
    // is always what the buttons act on.
    connect(m_marg, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_model.selectMargRow(selectedRow(m_marg)); });
    connect(m_pelm, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_model.selectPelmRow(selectedRow(m_pelm)); });
    connect(m_pairs, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_model.selectPairRow(selectedRow(m_pairs)); });
    // An empty returned text shows no box; the redraw then shows the moved rows and the selections
    // that pair() forgot.
    connect(forward, &QPushButton::clicked, this, [this] {
        alert(m_model.pair());
        showModel();
    });
    connect(backward, &QPushButton::clicked, this, [this] {
        alert(m_model.undo());
        showModel();
    });
    connect(autoMap, &QPushButton::clicked, this, [this] {
        m_model.autoMap();
        showModel();
    });
    // The mapping is written before accept() closes the dialog, so the caller sees it as soon as
    // exec() returns.
    connect(okay, &QPushButton::clicked, this, [this] {
        m_model.okay(m_mapping);
        accept();
    });
    // Quit goes through reject() so it shares one path with Escape and the close box.
    connect(quit, &QPushButton::clicked, this, [this] { reject(); });

    // Fills the three lists once before the dialog is shown.
    showModel();
}

// The model is closed before the dialog itself, so isOpen() is false once the dialog is rejected
// by any means.
void GroupMappingDialog::reject() {
    m_model.quit();
    QDialog::reject();
}

// Collects every row text first, then redraws each list with the model's current selection for it.
void GroupMappingDialog::showModel() {
    std::vector<QStringList> marg;
    for (const std::string& name : m_model.margRows()) {
        marg.push_back({QString::fromStdString(name)});
    }
    std::vector<QStringList> pelm;
    for (const std::string& name : m_model.pelmRows()) {
        pelm.push_back({QString::fromStdString(name)});
    }
    std::vector<QStringList> pairs;
    for (const app::GroupPair& pair : m_model.pairRows()) {
        pairs.push_back({QString::fromStdString(pair.margText),
                         QString::fromStdString(pair.pelmGroup)});
    }
    showRows(m_marg, marg, m_model.selectedMargRow());
    showRows(m_pelm, pelm, m_model.selectedPelmRow());
    showRows(m_pairs, pairs, m_model.selectedPairRow());
}

// An empty text means the action succeeded or had nothing to do, so no box appears.
void GroupMappingDialog::alert(const std::string& message) {
    if (!message.empty()) {
        showMessageBox(this, message, app::kGroupMappingAlertTitle,
                       conversion::MessageIcon::Exclamation);
    }
}

} // namespace vantrel::gui

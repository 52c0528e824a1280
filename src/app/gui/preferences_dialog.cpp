/*
 * Builds the modal frmUserConfig dialog: three grouped questions (stock tracking, alternate unit,
 * voucher number) and a Save button. Each widget's object name is its control name from the model,
 * and its caption comes from kPreferencesControls. Every user change goes to the
 * PreferencesDialogModel, and then showModelState redraws all controls from the model's state with
 * their signals blocked, so the redraw does not loop back into the model. Save asks the model to
 * write the preferences and closes the dialog only when the model gives no refusal text.
 */
#include "app/gui/preferences_dialog.h"

#include "app/gui/message_boxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel::gui {

namespace {

// Searches kPreferencesControls by control name, one entry at a time; a name missing from the
// table gives an empty caption, not an error.
QString caption(std::string_view name) {
    for (const app::ControlCaption& control : app::kPreferencesControls) {
        if (control.name == name) {
            return QString::fromUtf8(control.caption.data(),
                                     static_cast<qsizetype>(control.caption.size()));
        }
    }
    return {};
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Sets the control name as the widget's object name and returns the same widget, so the call can
// wrap a new expression inline.
template <typename Widget>
Widget* named(Widget* widget, std::string_view name) {
    widget->setObjectName(qtext(name));
    return widget;
}

QLabel* questionLabel(std::string_view name) {
    auto* label = named(new QLabel(caption(name)), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void fillDropDown(QComboBox* box, const app::EditableDropDown& dropDown) {
    // The blocker keeps clear, addItem and setEditText from emitting currentTextChanged, which
    // would otherwise push passing texts (an empty one after clear) into the model's unit texts.
    QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& item : dropDown.items) {
        box->addItem(QString::fromStdString(item));
    }
    // Set after the items, so the edit text is the model's own even when it matches none of them.
    box->setEditText(QString::fromStdString(dropDown.text));
}

} // namespace

PreferencesDialog::PreferencesDialog(app::PreferencesDialogModel& model,
                                     app::ImportPreferences& preferences,
                                     QWidget* parent)
    : QDialog(parent), m_model(model), m_preferences(preferences) {
    setObjectName(QStringLiteral("frmUserConfig"));
    setWindowTitle(qtext(app::kPreferencesDialogCaption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    // Stock tracking: one choice of five.
    auto* stockFrame = named(new QGroupBox, "frameBachWiseStock");
    auto* stockLayout = new QVBoxLayout(stockFrame);
    stockLayout->addWidget(questionLabel("lblBatchWiseStock"));
    auto* stockOptions = new QHBoxLayout;
    // The two arrays are parallel: index i pairs a radio button's control name with the
    // StockTracking value it selects.
    static constexpr std::string_view kStockNames[5] = {"batchWise", "mrpwise", "serialNoWise",
                                                        "optParam", "optNone"};
    static constexpr app::StockTracking kStockChoices[5] = {
        app::StockTracking::Batch, app::StockTracking::Mrp, app::StockTracking::SerialNo,
        app::StockTracking::Param, app::StockTracking::None};
    for (int i = 0; i < 5; ++i) {
        m_stock[i] = named(new QRadioButton(caption(kStockNames[i])), kStockNames[i]);
        stockOptions->addWidget(m_stock[i]);
        const app::StockTracking choice = kStockChoices[i];
        // toggled fires both for the button turning off and for the one turning on; only the one
        // being checked reports its choice.
        connect(m_stock[i], &QRadioButton::toggled, this, [this, choice](bool checked) {
            if (checked) {
                m_model.selectStockTracking(choice);
                showModelState();
            }
        });
    }
    stockOptions->addStretch();
    stockLayout->addLayout(stockOptions);
    layout->addWidget(stockFrame);

    // Alternate unit: No / Yes, and the two units while Yes is chosen.
    auto* altFrame = named(new QGroupBox, "frameAltUnit");
    auto* altLayout = new QVBoxLayout(altFrame);
    altLayout->addWidget(questionLabel("lblAltUnit"));
    auto* altOptions = new QHBoxLayout;
    m_altNo = named(new QRadioButton(caption("altNo")), "altNo");
    m_altYes = named(new QRadioButton(caption("altYes")), "altYes");
    altOptions->addWidget(m_altNo);
    altOptions->addWidget(m_altYes);
    altOptions->addStretch();
    altLayout->addLayout(altOptions);
    // Only altYes is connected: the two buttons share a parent and so are exclusive, and checking
    // altNo unchecks altYes, which reports false.
    connect(m_altYes, &QRadioButton::toggled, this, [this](bool checked) {
        m_model.selectAltUnit(checked);
        showModelState();
    });
    auto* specify = named(new QLabel(caption("lblSpecifyUnit")), "lblSpecifyUnit");
    auto* mainLabel = named(new QLabel(caption("lblMainUnit")), "lblMainUnit");
    auto* altLabel = named(new QLabel(caption("lblAltUnitMentioned")), "lblAltUnitMentioned");
    m_mainUnit = named(new QComboBox, "combMainUnit");
    m_altUnit = named(new QComboBox, "combAltUnit");
    for (QComboBox* box : {m_mainUnit, m_altUnit}) {
        box->setEditable(true);
        // NoInsert keeps a typed unit out of the item list, so the item count still matches the
        // model's and showModelState does not refill the box on each entry.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(110);
    }
    // Each edit of the text reaches the model at once, so the model's text matches what is shown.
    connect(m_mainUnit, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_model.setMainUnitText(text.toStdString()); });
    connect(m_altUnit, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_model.setAltUnitText(text.toStdString()); });
    auto* units = new QGridLayout;
    units->addWidget(specify, 0, 0, 1, 4);
    units->addWidget(mainLabel, 1, 0);
    units->addWidget(m_mainUnit, 1, 1);
    units->addWidget(altLabel, 1, 2);
    units->addWidget(m_altUnit, 1, 3);
    units->setColumnStretch(4, 1);
    altLayout->addLayout(units);
    // These five widgets are shown and hidden together from unitControlsVisible in showModelState.
    m_unitControls[0] = specify;
    m_unitControls[1] = mainLabel;
    m_unitControls[2] = m_mainUnit;
    m_unitControls[3] = altLabel;
    m_unitControls[4] = m_altUnit;
    layout->addWidget(altFrame);

    // Voucher number: the entry number or the party's number.
    auto* vchFrame = named(new QGroupBox, "frameVchNo");
    auto* vchLayout = new QVBoxLayout(vchFrame);
    vchLayout->addWidget(questionLabel("lblVchNo"));
    auto* vchOptions = new QHBoxLayout;
    m_entryNo = named(new QRadioButton(caption("optEntryNo")), "optEntryNo");
    m_partyNo = named(new QRadioButton(caption("optPartyNo")), "optPartyNo");
    vchOptions->addWidget(m_entryNo);
    vchOptions->addWidget(m_partyNo);
    vchOptions->addStretch();
    vchLayout->addLayout(vchOptions);
    // As with altYes, only entryNo is connected; choosing partyNo unchecks entryNo, which reports
    // false.
    connect(m_entryNo, &QRadioButton::toggled, this, [this](bool checked) {
        m_model.selectVoucherNumberFromEntryNo(checked);
        showModelState();
    });
    layout->addWidget(vchFrame);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* saveButton = named(new QPushButton(caption("cmdSave")), "cmdSave");
    saveButton->setDefault(true);
    saveButton->setMinimumWidth(90);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);

    // Draws the model's starting state, which decides which buttons start checked and whether the
    // unit rows are visible.
    showModelState();
    setMinimumWidth(520);
}

void PreferencesDialog::showModelState() {
    const app::PreferencesDialogState& s = m_model.state();
    // Same order as kStockNames, so entry i sets m_stock[i].
    const bool stock[5] = {s.batchWise, s.mrpwise, s.serialNoWise, s.optParam, s.optNone};
    for (int i = 0; i < 5; ++i) {
        // Blocked so that setChecked does not fire toggled and call back into the model during its
        // own redraw.
        QSignalBlocker blocker(m_stock[i]);
        m_stock[i]->setChecked(stock[i]);
    }
    {
        QSignalBlocker no(m_altNo);
        QSignalBlocker yes(m_altYes);
        m_altNo->setChecked(s.altNo);
        m_altYes->setChecked(s.altYes);
    }
    {
        QSignalBlocker entry(m_entryNo);
        QSignalBlocker party(m_partyNo);
        m_entryNo->setChecked(s.optEntryNo);
        m_partyNo->setChecked(s.optPartyNo);
    }
    // Only the model refills the drop-downs (choosing Yes resets them); a text being typed is
    // already the model's and is left alone.
    if (m_mainUnit->currentText().toStdString() != s.combMainUnit.text ||
        m_mainUnit->count() != static_cast<int>(s.combMainUnit.items.size())) {
        fillDropDown(m_mainUnit, s.combMainUnit);
    }
    if (m_altUnit->currentText().toStdString() != s.combAltUnit.text ||
        m_altUnit->count() != static_cast<int>(s.combAltUnit.items.size())) {
        fillDropDown(m_altUnit, s.combAltUnit);
    }
    for (QWidget* control : m_unitControls) {
        control->setVisible(s.unitControlsVisible);
    }
    // Resizes to fit, since the unit rows may have just been shown or hidden.
    adjustSize();
}

void PreferencesDialog::save() {
    // An empty string means the model accepted and wrote the preferences; any other text is the
    // reason shown to the user, and the dialog stays open for a correction.
    const std::string refusal = m_model.save(m_preferences);
    if (!refusal.empty()) {
        showMessageBox(this, refusal, app::kPreferencesAlertTitle,
                       conversion::MessageIcon::Exclamation);
        return;
    }
    accept();
}

} // namespace vantrel::gui

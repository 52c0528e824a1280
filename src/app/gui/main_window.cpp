/*
 * Builds and drives the main import window: the Pelm installation and data folders, the company
 * and financial year, the Marg export folder with its company name and pre-check, the date range
 * and what to import, and a run panel for progress. Choosing a data folder lists the companies,
 * their names in the combo box and their codes in a hidden list at the same index; choosing a
 * company lists its years, and choosing a year sets the dates. Import Data gathers the controls
 * into RunSettings and runs the import with this window as the run's user interface, which shows
 * its messages, progress, focus changes and sub-dialogs. A run that wrote the company may be
 * followed by a reconciliation. While m_running is set, folder edits are ignored and closing waits
 * for the run to end.
 */
#include "app/gui/main_window.h"

#include "app/engine_factory.h"
#include "app/gui/group_mapping_dialog.h"
#include "app/gui/message_boxes.h"
#include "app/gui/preferences_dialog.h"
#include "app/gui/run_summary_dialog.h"
#include "app/pelm_installation.h"
#include "app/preflight.h"
#include "app/reconciliation.h"
#include "app/window_startup.h"
#include "conversion/run_summary.h"
#include "rules/value_rules.h"

#include <algorithm>

#include <QApplication>
#include <QSignalBlocker>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel::gui {

namespace {

// Day, short month name and four-digit year, as both date pickers display them.
constexpr auto kDateFormat = "dd-MMM-yyyy";
// Until a company is chosen the date pickers show nothing: they stand at their earliest date,
// which reads as a blank.
const QDate kNoDate(1900, 1, 1);

// Converts by explicit length, so the view does not need a terminating null character.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The box's text with the blanks that rules::trim removes taken off; every folder setting is read
// this way.
std::string trimmed(const QLineEdit* box) {
    return std::string(rules::trim(box->text().toStdString()));
}

// Field-by-field copy of the date; a picker still at kNoDate converts like any other date.
target::CalendarDate calendarDate(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

// The buddy takes the focus when the label's mnemonic is used.
QLabel* fieldLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

constexpr std::string_view kReconcileTitle = "Reconciliation";
constexpr std::string_view kReconcileQuestion =
    "Do you want to compare the Pelm company with the Marg books now?";

// Object names cmdPath0 to cmdPath2 follow the index, which browse() uses to choose the box: 0 the
// Pelm program, 1 the data folder, 2 the Marg export.
QPushButton* browseButton(int index) {
    auto* button = new QPushButton(QStringLiteral("Browse..."));
    button->setObjectName(QStringLiteral("cmdPath%1").arg(index));
    button->setToolTip(QStringLiteral("Choose the folder"));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The services for the desktop: the reference engine, the system's handler for opening a local
// file, and the standard Marg command file; the other fields stay as WindowServices
// default-constructs them.
WindowServices desktopServices() {
    WindowServices services;
    services.makeEngine = [] { return app::makeEngine(app::EngineKind::Reference); };
    services.openTextFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    services.margCommandFile = app::margCommandFile();
    return services;
}

// The controls are built here but filled only by start().
MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_ctx(*this) {
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    setWindowTitle(qtext(app::kWindowCaption));
    QFont font = this->font();
    // Tahoma comes first, with the existing family as the fallback where Tahoma is missing.
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    setFont(font);

    m_pelmPath = new QLineEdit;
    m_pelmPath->setObjectName(QStringLiteral("txtPelmPath"));
    m_pelmDataPath = new QLineEdit;
    m_pelmDataPath->setObjectName(QStringLiteral("txtPelmDataPath"));
    m_company = new QComboBox;
    m_company->setObjectName(QStringLiteral("cmbComp"));
    m_company->setPlaceholderText(QStringLiteral("(choose the Pelm company)"));
    m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Hidden list of company codes kept parallel to m_company: row i of each is the same company,
    // so the combo box's index picks the code.
    m_companyCodes = new QListWidget(this);
    m_companyCodes->setObjectName(QStringLiteral("lstCompany"));
    m_companyCodes->hide();
    m_finYear = new QComboBox;
    m_finYear->setObjectName(QStringLiteral("cmbFinYear"));
    m_finYear->setMinimumWidth(110);
    m_fromDate = new QDateEdit;
    m_fromDate->setObjectName(QStringLiteral("dtpFromDate"));
    m_toDate = new QDateEdit;
    m_toDate->setObjectName(QStringLiteral("dtpToDate"));
    for (QDateEdit* picker : {m_fromDate, m_toDate}) {
        picker->setCalendarPopup(true);
        picker->setMinimumWidth(130);
        // The minimum doubles as the blank state: the special value text set in start() shows
        // while a picker stands at it.
        picker->setMinimumDate(kNoDate);
        picker->setDisplayFormat(QString::fromLatin1(kDateFormat));
    }
    m_margPath = new QLineEdit;
    m_margPath->setObjectName(QStringLiteral("txtMargDataPath"));
    m_margCompany = new QLabel(qtext(app::kMargCompanyPlaceholder));
    m_margCompany->setObjectName(QStringLiteral("lblMargComp"));
    m_margCompany->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_margCompany->font();
    bold.setBold(true);
    m_margCompany->setFont(bold);
    m_margCompany->setWordWrap(true);
    m_margCheck = new QLabel;
    m_margCheck->setObjectName(QStringLiteral("lblMargCheck"));
    m_margCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_margCheck->setWordWrap(true);
    m_masters = new QCheckBox(QStringLiteral("Masters"));
    m_masters->setObjectName(QStringLiteral("chkMasters"));
    m_vouchers = new QCheckBox(QStringLiteral("Vouchers"));
    m_vouchers->setObjectName(QStringLiteral("chkVouchers"));
    for (int i = 0; i < 3; ++i) {
        m_browse[i] = browseButton(i);
    }
    m_import = new QPushButton(QStringLiteral("Import Data"));
    m_import->setObjectName(QStringLiteral("cmdImport"));
    m_import->setDefault(true);
    m_import->setMinimumWidth(130);
    m_margCommand = new QPushButton(QStringLiteral("Marg Cmd"));
    m_margCommand->setObjectName(QStringLiteral("MargCmd"));
    m_margCommand->setToolTip(QStringLiteral("The command that exports the books from Marg"));
    m_margCommand->setAutoDefault(false);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("PB"));
    m_progress->setRange(0, 100);
    m_status = new QLabel(QStringLiteral("Status :"));
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_voucherDate = new QLabel;
    m_voucherDate->setObjectName(QStringLiteral("lblVchDate"));

    // One label column across the groups, wide enough for the longest caption, so the boxes
    // line up under each other.
    const QString captions[] = {
        QStringLiteral("Pelmwin Program :"), QStringLiteral("Pelm Data Folder :"),
        QStringLiteral("Select Company :"),  QStringLiteral("Financial Year :"),
        QStringLiteral("Marg Data Exported Path :"), QStringLiteral("From Date :")};
    // The widest caption plus 8 pixels; if the longest measures 160, every label is at least 168
    // wide.
    int labelWidth = 0;
    for (const QString& caption : captions) {
        labelWidth = std::max(labelWidth, QFontMetrics(font).horizontalAdvance(caption));
    }
    labelWidth += 8;
    const auto label = [labelWidth](const QString& text, QWidget* buddy) {
        QLabel* l = fieldLabel(text, buddy);
        l->setMinimumWidth(labelWidth);
        return l;
    };

    auto* pelm = new QGroupBox(QStringLiteral("Pelm (where the books go)"));
    auto* pelmGrid = new QGridLayout(pelm);
    pelmGrid->addWidget(label(captions[0], m_pelmPath), 0, 0);
    pelmGrid->addWidget(m_pelmPath, 0, 1, 1, 3);
    pelmGrid->addWidget(m_browse[0], 0, 4);
    pelmGrid->addWidget(label(captions[1], m_pelmDataPath), 1, 0);
    pelmGrid->addWidget(m_pelmDataPath, 1, 1, 1, 3);
    pelmGrid->addWidget(m_browse[1], 1, 4);
    pelmGrid->addWidget(label(captions[2], m_company), 2, 0);
    pelmGrid->addWidget(m_company, 2, 1, 1, 3);
    pelmGrid->addWidget(label(captions[3], m_finYear), 3, 0);
    pelmGrid->addWidget(m_finYear, 3, 1);
    // Column 3 stretches, so the boxes spanning columns 1 to 3 take the spare width while the
    // labels and Browse buttons keep theirs.
    pelmGrid->setColumnStretch(3, 1);

    auto* marg = new QGroupBox(QStringLiteral("Marg (where the books come from)"));
    auto* margGrid = new QGridLayout(marg);
    margGrid->addWidget(label(captions[4], m_margPath), 0, 0);
    margGrid->addWidget(m_margPath, 0, 1, 1, 3);
    margGrid->addWidget(m_browse[2], 0, 4);
    margGrid->addWidget(label(QStringLiteral("Company :"), m_margCompany), 1, 0);
    margGrid->addWidget(m_margCompany, 1, 1, 1, 3);
    margGrid->addWidget(m_margCommand, 1, 4);
    margGrid->addWidget(label(QStringLiteral("Check :"), m_margCheck), 2, 0);
    margGrid->addWidget(m_margCheck, 2, 1, 1, 4);
    margGrid->setColumnStretch(3, 1);

    auto* what = new QGroupBox(QStringLiteral("What to import"));
    auto* whatGrid = new QGridLayout(what);
    whatGrid->addWidget(label(captions[5], m_fromDate), 0, 0);
    whatGrid->addWidget(m_fromDate, 0, 1);
    whatGrid->addWidget(new QLabel(QStringLiteral("To Date :")), 0, 2, Qt::AlignRight);
    whatGrid->addWidget(m_toDate, 0, 3, Qt::AlignLeft);
    auto* choices = new QHBoxLayout;
    choices->addWidget(m_masters);
    choices->addSpacing(24);
    choices->addWidget(m_vouchers);
    choices->addStretch();
    // An empty label holds column 0, so the check boxes start under the From Date picker.
    whatGrid->addWidget(new QLabel, 1, 0);
    whatGrid->addLayout(choices, 1, 1, 1, 4);
    whatGrid->setColumnStretch(4, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_import);

    m_runPanel = new QFrame;
    m_runPanel->setObjectName(QStringLiteral("frameRun"));
    m_runPanel->setFrameShape(QFrame::StyledPanel);
    auto* runLayout = new QVBoxLayout(m_runPanel);
    runLayout->addWidget(m_progress);
    auto* statusLine = new QHBoxLayout;
    statusLine->addWidget(m_status, 1);
    statusLine->addWidget(m_voucherDate);
    runLayout->addLayout(statusLine);

    // Bold group titles give the form its three steps at a glance; the fields keep the normal
    // weight (a style sheet's font does not pass to the children).
    for (QGroupBox* group : {pelm, marg, what}) {
        group->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(pelm);
    layout->addWidget(marg);
    layout->addWidget(what);
    layout->addLayout(actions);
    layout->addWidget(m_runPanel);
    layout->addStretch();
    // Wide enough for a full installation path and a long company name at 1366x768.
    setMinimumWidth(640);

    // currentIndexChanged also fires with -1 when the list is reset or no Marg company matches;
    // only a real choice loads the years.
    connect(m_company, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            companyChosen();
        }
    });
    connect(m_finYear, &QComboBox::currentIndexChanged, this,
            [this](int) { financialYearChosen(); });
    for (int i = 0; i < 3; ++i) {
        connect(m_browse[i], &QPushButton::clicked, this, [this, i] { browse(i); });
    }
    // editingFinished comes on Enter or when the box loses the focus, so a typed path is acted on
    // only then.
    connect(m_pelmDataPath, &QLineEdit::editingFinished, this, [this] { dataFolderLeft(); });
    connect(m_margPath, &QLineEdit::editingFinished, this, [this] { margFolderEntered(); });
    connect(m_margCommand, &QPushButton::clicked, this, [this] { showMargCommand(); });
    connect(m_import, &QPushButton::clicked, this, [this] { importData(); });
}

// Puts the window in its idle state and fills it from the installation found: blank, disabled
// dates, hidden run panel, folders derived from the installation, companies listed when a data
// folder is known, and the Marg company shown when the export opens.
void MainWindow::start() {
    setWindowTitle(qtext(app::kWindowCaption));
    m_voucherDate->hide();
    m_finYear->setEnabled(false);
    for (QDateEdit* picker : {m_fromDate, m_toDate}) {
        // A single space shown at the minimum date makes the pickers read as blank.
        picker->setSpecialValueText(QStringLiteral(" "));
        picker->setDate(kNoDate);
        picker->setEnabled(false);
    }
    m_progress->setValue(0);
    m_runPanel->hide();
    m_status->hide();
    m_voucherDate->hide();

    const std::string installation = app::findInstallationFolder();
    m_margPath->setText(QString::fromStdString(app::defaultMargFolder(installation)));
    m_pelmPath->setText(QString::fromStdString(installation));
    const std::string dataFolder = app::dataFolderOf(installation);
    m_pelmDataPath->setText(QString::fromStdString(dataFolder));
    // A blank data folder leaves the company list empty, so the focus goes to the Pelm path below.
    if (!rules::isBlank(dataFolder)) {
        fillCompanyLists(dataFolder);
    }
    const std::string margFolder = trimmed(m_margPath);
    // At start a folder that cannot be opened says so in the label rather than in a message:
    // the person has not asked for this folder yet.
    if (!rules::isBlank(margFolder) && app::holdsSupportTable(margFolder) &&
        !app::openMargStore(m_ctx.store, margFolder)) {
        showMargCompany();
    } else {
        m_margCompany->setText(qtext(app::kMargDataNotFound));
    }
    adjustSize();
    // Height fits the contents; the width is at least 780.
    resize(std::max(width(), 780), sizeHint().height());
    // The person starts with the company; without one listed, with where Pelm is.
    if (m_company->count() > 0) {
        m_company->setFocus(Qt::OtherFocusReason);
    } else {
        m_pelmPath->setFocus(Qt::OtherFocusReason);
    }
}

// Refills both parallel lists from the engine. With the signals blocked, neither clearing nor
// adding runs companyChosen.
void MainWindow::fillCompanyLists(const std::string& dataFolder) {
    const std::vector<target::CompanyEntry> companies =
        app::listCompanies(m_services.makeEngine, dataFolder);
    QSignalBlocker blocker(m_company);
    m_company->clear();
    m_companyCodes->clear();
    for (const target::CompanyEntry& company : companies) {
        m_company->addItem(QString::fromStdString(company.name));
        m_companyCodes->addItem(QString::fromStdString(company.code));
    }
    // A list filled afresh has no company chosen yet.
    m_company->setCurrentIndex(-1);
}

// Loads the chosen company's years, using its code from the parallel list and the data folder box;
// no choice, or an index with no code, does nothing.
void MainWindow::companyChosen() {
    const int index = m_company->currentIndex();
    if (index < 0 || index >= m_companyCodes->count()) {
        return;
    }
    const std::vector<std::string> years =
        app::financialYearsOf(m_services.makeEngine, trimmed(m_pelmDataPath),
                              m_companyCodes->item(index)->text().toStdString());
    {
        // Blocked so the refill does not run financialYearChosen on a half-built list. Adding the
        // first year makes it current while blocked; resetting to -1 makes the selection after the
        // block a real change, so the dates get set even with one year.
        QSignalBlocker blocker(m_finYear);
        m_finYear->clear();
        for (const std::string& year : years) {
            m_finYear->addItem(QString::fromStdString(year));
        }
        m_finYear->setCurrentIndex(-1);
    }
    // Selecting the last year sets the dates, as choosing it by hand would.
    m_finYear->setCurrentIndex(m_finYear->count() - 1);
    // With no years, count minus one is -1, so no year is chosen and the dates keep their value,
    // though the year box and the pickers are still enabled.
    m_finYear->setEnabled(true);
    for (QDateEdit* picker : {m_fromDate, m_toDate}) {
        // Without the special text the minimum date shows as a real date again.
        picker->setSpecialValueText(QString());
        picker->setEnabled(true);
    }
}

// Only a four-digit number sets the dates: year Y gives 1 April Y to 31 March Y+1, so 2024 gives
// 01-Apr-2024 and 31-Mar-2025. Text of any other length, or not a number, leaves the dates as they
// are.
void MainWindow::financialYearChosen() {
    const QString text = m_finYear->currentText();
    if (text.size() != 4) {
        return;
    }
    bool isNumber = false;
    const int year = text.toInt(&isNumber);
    if (!isNumber) {
        return;
    }
    m_fromDate->setDate(QDate(year, 4, 1));
    m_toDate->setDate(QDate(year + 1, 3, 31));
}

// Folder picker starting at the box's text. The Marg folder is stored as chosen and opened as if
// typed; the Pelm folders get a trailing separator, and a new data folder relists the companies.
void MainWindow::browse(int index) {
    QLineEdit* boxes[3] = {m_pelmPath, m_pelmDataPath, m_margPath};
    QFileDialog dialog(this, QStringLiteral("Select Folder"), boxes[index]->text().trimmed());
    dialog.setObjectName(QStringLiteral("dlgSelectFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const std::string folder = dialog.selectedFiles().front().toStdString();
    if (folder.empty()) {
        return;
    }
    if (index == 2) {
        m_margPath->setText(QString::fromStdString(folder));
        margFolderEntered();
        return;
    }
    boxes[index]->setText(QString::fromStdString(app::withTrailingSeparator(folder)));
    if (index == 1) {
        fillCompanyLists(trimmed(m_pelmDataPath));
    }
}

// Relists the companies from a typed data folder once editing ends; a blank folder leaves the list
// as it is.
void MainWindow::dataFolderLeft() {
    // Disabling the inputs for a run takes the focus from the box; that is no edit.
    if (m_running) {
        return;
    }
    const std::string folder = trimmed(m_pelmDataPath);
    if (!rules::isBlank(folder)) {
        fillCompanyLists(folder);
    }
}

// Opens the export typed or browsed. On failure the error is shown in a box and the check line
// cleared, while the company label keeps its text; on success the company is shown and the export
// is checked.
void MainWindow::margFolderEntered() {
    if (m_running) {
        return;
    }
    const std::string folder = trimmed(m_margPath);
    if (rules::isBlank(folder)) {
        return;
    }
    if (std::optional<std::string> error = app::openMargStore(m_ctx.store, folder)) {
        showMessageBox(this, *error, "Vantrel", conversion::MessageIcon::None);
        m_margCheck->clear();
        return;
    }
    showMargCompany();
    showMargCheck(folder);
}

// What an import of the chosen export would refuse, counted by kind, before anything is
// written; `vantrel check` lists the rows themselves.
void MainWindow::showMargCheck(const std::string& folder) {
    app::PreflightOptions options;
    options.margFolder = folder;
    bool yearOk = false;
    // The first four characters of the year text; an unchosen year converts to nothing, so the
    // check runs without options.year.
    const int year = m_finYear->currentText().left(4).toInt(&yearOk);
    if (yearOk && year > 1900) {
        options.year = year;
    }
    m_margCheck->setText(QStringLiteral("Checking the export..."));
    // The progress callback only pumps events, keeping the window responsive during the check; its
    // step and text are ignored.
    const app::PreflightReport report =
        app::checkMargExport(options, [](int, const std::string&) { QApplication::processEvents(); });
    if (!report.opened) {
        m_margCheck->setText(QString::fromStdString("The export cannot be checked: " + report.error));
        return;
    }
    if (report.findings.empty()) {
        m_margCheck->setText(QStringLiteral("Nothing to resolve."));
        return;
    }
    // One "title: count" entry per kind with a nonzero count, in FindingKind order, joined by
    // semicolons after the refused total; for example, "2 would be refused." followed by the
    // counts of each kind found.
    QStringList kinds;
    for (std::size_t i = 0; i < app::kFindingKindCount; ++i) {
        const auto kind = static_cast<app::FindingKind>(i);
        if (const std::size_t count = report.count(kind)) {
            kinds << QStringLiteral("%1: %2").arg(qtext(app::findingKindTitle(kind))).arg(count);
        }
    }
    const std::size_t refused = report.refusedCount();
    m_margCheck->setText(
        (refused == 0 ? QStringLiteral("Nothing would be refused.")
                      : QStringLiteral("%1 would be refused.").arg(refused)) +
        QStringLiteral(" ") + kinds.join(QStringLiteral("; ")) + QStringLiteral("."));
}

// Reads the company name from the opened store, shows it in parentheses, keeps it in the
// companyName property, and selects the listed Pelm company whose name rules::compareNames finds
// equal. No match sets -1, which leaves no company chosen and loads no years.
void MainWindow::showMargCompany() {
    m_margCompanyName = app::margCompanyName(m_ctx.store);
    m_margCompany->setProperty("companyName", QString::fromStdString(m_margCompanyName));
    m_margCompany->setText(QStringLiteral("(%1)").arg(QString::fromStdString(m_margCompanyName)));
    int match = -1;
    for (int i = 0; i < m_company->count(); ++i) {
        if (rules::compareNames(m_company->itemText(i).toStdString(), m_margCompanyName, false) ==
            0) {
            match = i;
            break;
        }
    }
    m_company->setCurrentIndex(match);
}

// Creates the command file when needed; an error text is shown and nothing is opened. Opening the
// file needs the openTextFile service.
void MainWindow::showMargCommand() {
    const std::string error = app::ensureMargCommandFile(m_services.margCommandFile);
    if (!error.empty()) {
        showMessageBox(this, error, "Vantrel", conversion::MessageIcon::Exclamation);
        return;
    }
    if (m_services.openTextFile) {
        m_services.openTextFile(m_services.margCommandFile);
    }
}

// The company code is set only when the combo index has a code at the same row; otherwise it keeps
// the RunSettings default. The dates are read as shown, kNoDate included.
conversion::RunSettings MainWindow::settingsFromControls() const {
    conversion::RunSettings s;
    s.pelmPath = trimmed(m_pelmPath);
    s.pelmDataPath = trimmed(m_pelmDataPath);
    const int index = m_company->currentIndex();
    if (index >= 0 && index < m_companyCodes->count()) {
        s.companyCode = m_companyCodes->item(index)->text().toStdString();
    }
    s.financialYear = m_finYear->currentText().toStdString();
    s.margPath = trimmed(m_margPath);
    s.fromDate = calendarDate(m_fromDate->date());
    s.toDate = calendarDate(m_toDate->date());
    s.masters = m_masters->isChecked();
    s.vouchers = m_vouchers->isChecked();
    return s;
}

// m_running guards against a second start: the run pumps events through pumpEvents, so another
// click on Import can arrive before runImport returns. After the run, a reconciliation may be
// offered, then a close asked for during the run is carried out.
void MainWindow::importData() {
    if (m_running) {
        return;
    }
    m_running = true;
    m_ctx.settings = settingsFromControls();
    app::RunOptions options;
    options.makeEngine = m_services.makeEngine;
    // The reference engine takes calls from any thread, one at a time.
    options.overlapVoucherSaves = true;
    options.logFile = m_services.logFile;
    options.sendUsageReport = m_services.sendUsageReport;
    const app::RunResult result = app::runImport(m_ctx, *this, app::standardPhases(), options);
    m_running = false;
    offerReconciliation(result);
    if (m_closeWhenDone) {
        close();
    }
}

void MainWindow::offerReconciliation(const app::RunResult& result) {
    // Only a run that wrote the company has books to compare.
    if (!result.reachedImporters || result.stopped) {
        return;
    }
    if (!askYesNoBox(this, kReconcileQuestion, kReconcileTitle, conversion::MessageIcon::Question)) {
        return;
    }
    const conversion::RunSettings& settings = m_ctx.settings;
    app::ReconcileOptions options;
    options.margFolder = settings.margPath;
    options.pelmHome = settings.pelmPath;
    options.pelmData = settings.pelmDataPath;
    options.companyCode = settings.companyCode;
    // The year in which the financial year starts: April to December count as that year, January
    // to March as the one before; a start in February 2025 gives 2024.
    options.year = settings.fromDate.month >= 4 ? settings.fromDate.year : settings.fromDate.year - 1;
    options.from = settings.fromDate;
    options.to = settings.toDate;
    options.mapping = result.mapping;
    // Events are pumped so the status is drawn before the compare, which runs before any further
    // event is handled.
    setStatus("Comparing the books...");
    QApplication::processEvents();
    std::string error;
    const std::optional<app::Reconciliation> books = app::reconcile(options, error);
    // A report folder set in the services takes the place of the per-company folder.
    const std::filesystem::path folder = m_services.reportFolder.empty()
                                             ? app::reconciliationFolder(settings.companyCode)
                                             : m_services.reportFolder;
    setStatus("");
    // A failed compare and a failed write both report through error, under the same title.
    if (!books || !app::writeReconciliation(*books, folder, error)) {
        showMessageBox(this, "The books could not be compared: " + error, kReconcileTitle,
                       conversion::MessageIcon::Exclamation);
        return;
    }
    const std::filesystem::path report = folder / "report.html";
    // The icon follows the verdict: Information when the books agree, Exclamation otherwise.
    showMessageBox(this, books->verdict() + "\n\nThe report: " + report.string(),
                   kReconcileTitle,
                   books->agrees() ? conversion::MessageIcon::Information
                                   : conversion::MessageIcon::Exclamation);
    if (m_services.openTextFile) {
        m_services.openTextFile(report);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The run's engine calls go on in order to its end; closing mid-run would leave the company
    // with part of a phase. The window closes as soon as the run has ended.
    if (m_running) {
        m_closeWhenDone = true;
        setStatus("Closing when the import has finished...");
        event->ignore();
        return;
    }
    event->accept();
}

// --- The run's user interface -------------------------------------------------------------------

void MainWindow::showMessage(std::string_view text,
                             std::string_view title,
                             conversion::MessageIcon icon) {
    // The run ends its importers with the completion message under this title; the window shows
    // it with the table of what became of each kind of record.
    if (m_running && title == app::kSuccessTitle && icon == conversion::MessageIcon::Information) {
        // Keeps the text up to its first blank line, where the summary table takes the place of
        // the rest; text with no blank line is kept whole.
        const std::string_view completion = text.substr(0, text.find("\n\n"));
        const conversion::RunSummary summary =
            conversion::summarizeRun(m_ctx.counts, m_ctx.voucherTypeCounts);
        RunSummaryDialog dialog(completion, title, icon, summaryRows(summary), this);
        dialog.exec();
        return;
    }
    showMessageBox(this, text, title, icon);
}

bool MainWindow::askYesNo(std::string_view text,
                          std::string_view title,
                          conversion::MessageIcon icon) {
    return askYesNoBox(this, text, title, icon);
}

void MainWindow::setProgress(int percent) {
    // Out-of-range values are clamped; 120 shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(percent, 0, 100));
}

void MainWindow::setStatus(std::string_view caption) {
    m_status->setText(qtext(caption));
}

void MainWindow::setVoucherDate(std::string_view text) {
    m_voucherDate->setText(qtext(text));
    // Shown only with text and a visible run panel, so a date sent while the panel is hidden stays
    // hidden.
    m_voucherDate->setVisible(!text.empty() && m_runPanel->isVisible());
}

void MainWindow::pumpEvents() {
    QCoreApplication::processEvents();
}

// Maps the run's control names to widgets; Control::None leaves the focus where it is.
void MainWindow::setFocus(app::Control control) {
    QWidget* target = nullptr;
    switch (control) {
    case app::Control::txtPelmPath:
        target = m_pelmPath;
        break;
    case app::Control::txtPelmDataPath:
        target = m_pelmDataPath;
        break;
    case app::Control::cmbComp:
        target = m_company;
        break;
    case app::Control::cmbFinYear:
        target = m_finYear;
        break;
    case app::Control::chkMasters:
        target = m_masters;
        break;
    case app::Control::dtpFromDate:
        target = m_fromDate;
        break;
    case app::Control::dtpToDate:
        target = m_toDate;
        break;
    case app::Control::None:
        break;
    }
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::setInputsEnabled(bool enabled) {
    // A disabled control hands the focus on to the next one still enabled, which would leave a
    // date picker looking selected behind the run; nothing holds the focus while inputs are off.
    if (!enabled && focusWidget() != nullptr) {
        focusWidget()->clearFocus();
    }
    // The year box and the date pickers are handled below, apart from these.
    QWidget* inputs[] = {m_pelmPath,  m_pelmDataPath, m_margPath,  m_company,
                         m_masters,   m_vouchers,     m_import,    m_margCommand,
                         m_browse[0], m_browse[1],    m_browse[2]};
    for (QWidget* input : inputs) {
        input->setEnabled(enabled);
    }
    // The year and the dates mean something only once a company is chosen.
    const bool datesReady = enabled && m_finYear->count() > 0;
    for (QWidget* input : {static_cast<QWidget*>(m_finYear), static_cast<QWidget*>(m_fromDate),
                           static_cast<QWidget*>(m_toDate)}) {
        input->setEnabled(datesReady);
    }
}

// Does nothing when the panel is already as asked, so m_idleHeight is recorded only when the panel
// really appears. Marg Cmd is enabled again only when the panel hides and Import is enabled.
void MainWindow::showRunPanel(bool visible) {
    if (visible == m_runPanel->isVisible()) {
        return;
    }
    m_margCommand->setEnabled(!visible && m_import->isEnabled());
    // Only the height changes: the inputs stay where the person left them.
    if (visible) {
        m_idleHeight = height();
        m_status->show();
        m_runPanel->show();
        // Activated first so sizeHint includes the panel before the window grows to fit it.
        layout()->activate();
        resize(width(), std::max(height(), sizeHint().height()));
        return;
    }
    m_runPanel->hide();
    m_status->hide();
    m_voucherDate->hide();
    m_voucherDate->clear();
    layout()->activate();
    // A zero height means the panel was never shown, so the height stays as it is.
    if (m_idleHeight > 0) {
        resize(width(), m_idleHeight);
    }
}

void MainWindow::runPreferencesDialog(app::PreferencesDialogModel& model,
                                      app::ImportPreferences& preferences) {
    PreferencesDialog dialog(model, preferences, this);
    dialog.exec();
}

void MainWindow::runGroupMappingDialog(app::GroupMappingModel& model,
                                       app::AccountGroupMapping& mapping) {
    // Modal until closed; the dialog writes into mapping only through its Okay button.
    GroupMappingDialog dialog(model, mapping, this);
    dialog.exec();
    // However the dialog was closed, the model must not stay open with its lists.
    if (model.isOpen()) {
        model.quit();
    }
}

void MainWindow::showLogFile(const std::filesystem::path& file) {
    if (m_services.openTextFile) {
        m_services.openTextFile(file);
    }
}

} // namespace vantrel::gui

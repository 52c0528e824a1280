// The main window `frmMain`: gathers the paths, the company, the financial year, the date range
// and the choice of masters and vouchers, and starts an import run. It is also the run's user
// interface: messages, questions, progress and the two dialogs all go through it.
//
// The run works on this thread and keeps the window alive by letting pending events run after
// every record; the inputs are disabled meanwhile and a press of "Import Data" during a run does
// nothing, so no second run can start. Closing the window waits for the run to end.
#pragma once

#include "app/import_run.h"
#include "app/user_interface.h"
#include "app/window_startup.h"
#include "conversion/conversion_context.h"

#include <QWidget>

#include <filesystem>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace vantrel::gui {

// What the window needs from the world beyond the engine, so that a test can watch it.
struct WindowServices {
    // Makes the engines the window lists companies with and the run converts into.
    app::EngineMaker makeEngine;
    // Opens a text file in the desktop's text viewer; does not wait for it.
    std::function<void(const std::filesystem::path&)> openTextFile;
    // Where the run writes its log file; the temporary folder when not given.
    std::optional<std::filesystem::path> logFile;
    // The usage report; the real one when not given.
    std::function<bool(const app::UsageReport&, std::string&)> sendUsageReport;
    // Where "Marg Cmd" keeps its file.
    std::filesystem::path margCommandFile;
    // Where the reconciliation after a run is written; the user's data folder when empty.
    std::filesystem::path reportFolder;
};

// The services of the installed program: the reference engine, the desktop's viewer.
WindowServices desktopServices();

class MainWindow : public QWidget, public app::UserInterface {
public:
    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up: installation and data folder, companies, the Marg folder and company.
    void start();

    bool runInProgress() const { return m_running; }

    // --- app::UserInterface -------------------------------------------------------------------
    void showMessage(std::string_view text,
                     std::string_view title,
                     conversion::MessageIcon icon) override;
    bool askYesNo(std::string_view text,
                  std::string_view title,
                  conversion::MessageIcon icon) override;
    void setProgress(int percent) override;
    void setStatus(std::string_view caption) override;
    void setVoucherDate(std::string_view text) override;
    void pumpEvents() override;
    void setFocus(app::Control control) override;
    void setInputsEnabled(bool enabled) override;
    void showRunPanel(bool visible) override;
    void runPreferencesDialog(app::PreferencesDialogModel& model,
                              app::ImportPreferences& preferences) override;
    void runGroupMappingDialog(app::GroupMappingModel& model,
                               app::AccountGroupMapping& mapping) override;
    void showLogFile(const std::filesystem::path& file) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void fillCompanyLists(const std::string& dataFolder);
    void companyChosen();
    void financialYearChosen();
    void browse(int index);
    void margFolderEntered();
    void dataFolderLeft();
    void showMargCompany();
    void showMargCheck(const std::string& folder);
    void showMargCommand();
    void importData();
    conversion::RunSettings settingsFromControls() const;
    // After a run: the place the reconciliation of the books is offered from.
    void offerReconciliation(const app::RunResult& result);

    WindowServices m_services;
    conversion::ConversionContext m_ctx;
    bool m_running = false;
    bool m_closeWhenDone = false;
    std::string m_margCompanyName; // the name stored with lblMargComp
    int m_idleHeight = 0;

    QLineEdit* m_pelmPath = nullptr;
    QLineEdit* m_pelmDataPath = nullptr;
    QComboBox* m_company = nullptr;
    QListWidget* m_companyCodes = nullptr;
    QComboBox* m_finYear = nullptr;
    QDateEdit* m_fromDate = nullptr;
    QDateEdit* m_toDate = nullptr;
    QLineEdit* m_margPath = nullptr;
    QLabel* m_margCompany = nullptr;
    QLabel* m_margCheck = nullptr; // what an import of the export would refuse, by kind
    QCheckBox* m_masters = nullptr;
    QCheckBox* m_vouchers = nullptr;
    QPushButton* m_browse[3] = {};
    QPushButton* m_import = nullptr;
    QPushButton* m_margCommand = nullptr;
    QFrame* m_runPanel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_voucherDate = nullptr;
};

} // namespace vantrel::gui

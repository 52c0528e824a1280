/*
 * Tests the main window from start to end against company folders built on disk and scripted
 * dialogs. At start, the window finds a Pelm installation and its companies and reads the Marg
 * export's support table to name the Marg company and preselect a matching Pelm company. Choosing
 * a company enables the year and an April-to-March range. Editing or browsing a path refreshes
 * only what depends on that path. A run first passes validation that puts the focus on the culprit
 * control, then runs through confirmations and dialogs, shows progress, and ends with a summary,
 * log and reconciliation offers. WindowFixture records every file the window opens.
 */
#include "gui/window_fixture.h"
#include "sample/marg_sample.h"
#include "support/dbf_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vantrel::testing {
namespace {

// The support table's rows pair a remark with an alias; the alias MARGSMS3 marks the row that
// names the Marg company. The directories are created first so nested export folders work.
void writeSupport(const std::filesystem::path& dir, const std::vector<FixtureRow>& rows) {
    std::filesystem::create_directories(dir);
    writeTable(dir / "support.dbf", {{"Remark", 'C', 40}, {"Aliase", 'C', 10}}, rows);
}

std::vector<std::string> itemsOf(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) {
        items.push_back(box->itemText(i).toStdString());
    }
    return items;
}

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

// Only the name differs from the default company, which the year test shows starts in 2024.
reference_engine::NewCompany companyNamed(const std::string& name) {
    reference_engine::NewCompany company = PelmCompany::defaultCompany();
    company.name = name;
    return company;
}

TEST(MainWindowStart, FindsTheInstallationItsCompaniesAndTheMargCompany) {
    struct Case {
        const char* what;
        bool installed;
        const char* pelmCompany;
        std::optional<std::vector<FixtureRow>> support; // no export at all when unset
        const char* margLabel;
        int selected; // index in cmbComp; -1 nothing
    };
    const Case cases[] = {
        {"names match without regard to case", true, "Shree Traders",
         std::vector<FixtureRow>{{{"SHREE TRADERS ", "MARGSMS3"}}}, "(SHREE TRADERS)", 0},
        {"no company of that name", true, "Other Traders",
         std::vector<FixtureRow>{{{"Shree Traders", "MARGSMS3"}}}, "(Shree Traders)", -1},
        {"no MARGSMS3 row names the blank company", true, "Marg Company",
         std::vector<FixtureRow>{{{"Someone", "OTHER"}}}, "(Marg Company)", 0},
        {"no support table", true, "Shree Traders", std::nullopt, "(Marg data not found.)", -1},
        {"no installation", false, "Shree Traders", std::nullopt, "(Marg data not found.)", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PelmCompany company(companyNamed(c.pelmCompany));
        // A null company means no installation at all.
        WindowFixture f(c.installed ? &company : nullptr);
        const std::filesystem::path margFolder =
            c.installed ? company.home() / "VTL" / "DB" : f.userData / "PelmWin" / "VTL" / "DB";
        if (c.support) {
            writeSupport(margFolder, *c.support);
        }
        f.w().start();

        EXPECT_EQ(f.w().windowTitle().toStdString(), "Vantrel (Rel 1.4 dt. 14-10-2025)");
        EXPECT_EQ(text(f.get<QLineEdit>("txtMargDataPath")), margFolder.string());
        EXPECT_EQ(f.get<QLabel>("lblMargComp")->text().toStdString(), c.margLabel);
        // isVisibleTo is used because the window itself is never shown in this test.
        EXPECT_FALSE(f.get<QProgressBar>("PB")->isVisibleTo(&f.w()));
        EXPECT_FALSE(f.get<QLabel>("lblStatus")->isVisibleTo(&f.w()));
        EXPECT_FALSE(f.get<QLabel>("lblVchDate")->isVisibleTo(&f.w()));
        auto* companies = f.get<QComboBox>("cmbComp");
        auto* codes = f.get<QListWidget>("lstCompany");
        // The hidden list holds each company's code at the same index as its name in cmbComp.
        EXPECT_FALSE(codes->isVisibleTo(&f.w()));
        EXPECT_EQ(companies->currentIndex(), c.selected);
        if (c.installed) {
            // The installation path is shown with a trailing slash; the data path is shown as the
            // company reports it.
            EXPECT_EQ(text(f.get<QLineEdit>("txtPelmPath")), company.homeText() + "/");
            EXPECT_EQ(text(f.get<QLineEdit>("txtPelmDataPath")), company.dataText());
            EXPECT_EQ(itemsOf(companies), std::vector<std::string>{c.pelmCompany});
            ASSERT_EQ(codes->count(), 1);
            EXPECT_EQ(codes->item(0)->text().toStdString(), company.code);
        } else {
            EXPECT_EQ(text(f.get<QLineEdit>("txtPelmPath")), "");
            EXPECT_EQ(text(f.get<QLineEdit>("txtPelmDataPath")), "");
            EXPECT_EQ(companies->count(), 0);
        }
        // Year and dates wait for a company; a matched company is a chosen one.
        const bool chosen = c.selected >= 0;
        EXPECT_EQ(f.get<QComboBox>("cmbFinYear")->isEnabled(), chosen);
        EXPECT_EQ(f.get<QDateEdit>("dtpFromDate")->isEnabled(), chosen);
        EXPECT_EQ(f.get<QDateEdit>("dtpToDate")->isEnabled(), chosen);
        if (!chosen) {
            // With no company chosen, the date box shows no date.
            EXPECT_EQ(f.get<QDateEdit>("dtpFromDate")->text().trimmed().toStdString(), "");
        }
    }
}

TEST(MainWindowStart, ChoosingACompanyFillsItsYearsAndTheYearSetsAprilToMarch) {
    PelmCompany first(companyNamed("First Traders"));
    reference_engine::NewCompany secondCompany = companyNamed("Second Traders");
    // The second company is created in the first one's home, so the window lists both and selects
    // neither until the person chooses.
    secondCompany.firstYear = 2023;
    ASSERT_TRUE(reference_engine::createCompany(first.home(), secondCompany).ok);
    WindowFixture f(&first);
    f.w().start();
    auto* companies = f.get<QComboBox>("cmbComp");
    ASSERT_EQ(companies->count(), 2);
    ASSERT_EQ(companies->currentIndex(), -1);

    struct Case {
        const char* company;
        const char* year;
        const char* from;
        const char* to;
    };
    for (const Case& c : {Case{"First Traders", "2024", "01-Apr-2024", "31-Mar-2025"},
                          Case{"Second Traders", "2023", "01-Apr-2023", "31-Mar-2024"}}) {
        SCOPED_TRACE(c.company);
        companies->setCurrentIndex(companies->findText(QString::fromLatin1(c.company)));
        auto* years = f.get<QComboBox>("cmbFinYear");
        EXPECT_TRUE(years->isEnabled());
        // Each company offers only its own first year, and that year's range runs from 1 April to
        // 31 March of the next year: 2023 gives 01-Apr-2023 to 31-Mar-2024.
        EXPECT_EQ(itemsOf(years), std::vector<std::string>{c.year});
        EXPECT_EQ(years->currentText().toStdString(), c.year);
        EXPECT_EQ(f.get<QDateEdit>("dtpFromDate")->text().toStdString(), c.from);
        EXPECT_EQ(f.get<QDateEdit>("dtpToDate")->text().toStdString(), c.to);
        EXPECT_TRUE(f.get<QDateEdit>("dtpToDate")->isEnabled());
    }
}

TEST(MainWindowStart, EnterInTheMargPathOpensTheExportOrShowsWhyNot) {
    PelmCompany company(companyNamed("Shree Traders"));
    WindowFixture f(&company);
    f.w().start();
    ModalScript script;
    TempDir exportDir;
    writeSupport(exportDir.path(), {{{"Shree Traders", "MARGSMS3"}}});
    auto* path = f.get<QLineEdit>("txtMargDataPath");

    path->setText(QString::fromStdString((exportDir / "missing").string()));
    // A folder that does not exist raises one alert carrying the open error and resets the label.
    QTest::keyClick(path, Qt::Key_Return);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_NE(script.seen[0].text.find("Error in OpenDBCon: "), std::string::npos)
        << script.seen[0].text;
    EXPECT_EQ(f.get<QLabel>("lblMargComp")->text().toStdString(), "(Marg data not found.)");

    path->setText(QString::fromStdString(exportDir.path().string()));
    QTest::keyClick(path, Qt::Key_Return);
    // Still one alert: the valid folder adds none, then fills the label and selects the matching
    // company.
    EXPECT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(f.get<QLabel>("lblMargComp")->text().toStdString(), "(Shree Traders)");
    EXPECT_EQ(f.get<QComboBox>("cmbComp")->currentIndex(), 0);
}

TEST(MainWindowStart, ChoosingAMargFolderShowsWhatAnImportWouldRefuse) {
    PelmCompany company(companyNamed("Shree Traders"));
    WindowFixture f(&company);
    f.w().start();
    ModalScript script;
    TempDir partial, generated;
    writeSupport(partial.path(), {{{"Shree Traders", "MARGSMS3"}}});
    sample::MargSampleOptions options;
    options.outDir = generated.path();
    options.vouchers = 20;
    ASSERT_TRUE(sample::writeMargSample(options).ok);
    auto* path = f.get<QLineEdit>("txtMargDataPath");
    auto* check = f.get<QLabel>("lblMargCheck");

    struct Case {
        std::filesystem::path folder;
        const char* shows;
    };
    // A folder holding only the support table reports 13 refusals and 13 missing tables or
    // columns; a full generated sample reports nothing.
    for (const Case& c :
         {Case{partial.path(), "13 would be refused. Tables and columns the conversion needs that "
                               "are missing: 13."},
          Case{generated.path(), "Nothing to resolve."}}) {
        path->setText(QString::fromStdString(c.folder.string()));
        QTest::keyClick(path, Qt::Key_Return);
        EXPECT_EQ(check->text().toStdString(), c.shows) << c.folder;
    }
    // Created before both Enters, so no alert came from either check.
    EXPECT_TRUE(script.seen.empty()) << "the check asks nothing";
}

TEST(MainWindowStart, MargCmdWritesItsFileOnceAndShowsTheUsersEdit) {
    WindowFixture f(nullptr);
    f.w().start();
    auto* button = f.get<QPushButton>("MargCmd");
    QTest::mouseClick(button, Qt::LeftButton);
    // f.opened records each file the window hands to the viewer.
    ASSERT_EQ(f.opened.size(), 1u);
    const std::filesystem::path file = f.opened[0];
    EXPECT_EQ(file, f.userData / "vantrel" / "MargCommand.txt");
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    // The file goes under the user data folder's vantrel directory, and `\\` is a single backslash
    // in the written command.
    EXPECT_EQ(written.str(),
              "Please paste the following command in Marg ERP by navigating to:\n"
              "Masters > Marg Setup > Advance Features > Self Designed Report.\n"
              "This will allow you to export the data from Marg.\n"
              "\n"
              "Marg command -> ['do &datdev\\vtl.fxp']\n");

    // The user's edit replaces the file; the second click must open it without writing the default
    // text again.
    std::ofstream(file, std::ios::trunc) << "my own note\n";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(f.opened.size(), 2u);
    std::ifstream again(f.opened[1]);
    std::stringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), "my own note\n");
}

// Each case starts a fresh window on "Home Traders" and points one path at "Shree Traders"
// material, so the test can tell which lists were reloaded.
TEST(MainWindowStart, BrowsingOrEnteringAFolderRefreshesWhatDependsOnIt) {
    PelmCompany home(companyNamed("Home Traders"));
    PelmCompany other(companyNamed("Shree Traders"));
    TempDir exportDir;
    writeSupport(exportDir.path(), {{{"Shree Traders", "MARGSMS3"}}});
    struct Case {
        const char* what;
        const char* button; // nullptr: type the folder and press Enter
        const char* box;
        std::string folder;
        std::string expectedText;
    };
    const Case cases[] = {
        {"browse for the installation", "cmdPath0", "txtPelmPath", other.homeText(),
         other.homeText() + "/"},
        {"browse for the data folder", "cmdPath1", "txtPelmDataPath", other.dataText(),
         other.dataText()},
        {"Enter in the data folder", nullptr, "txtPelmDataPath", other.dataText(),
         other.dataText()},
        {"browse for the Marg export", "cmdPath2", "txtMargDataPath", exportDir.path().string(),
         exportDir.path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f(&home);
        f.w().start();
        ModalScript script;
        std::string startedIn;
        // The folder chooser is answered by its object name; the handler records where it opened
        // and then picks the case's folder.
        script.dialogs["dlgSelectFolder"] = [&](QDialog& dialog) {
            auto& chooser = static_cast<QFileDialog&>(dialog);
            startedIn = chooser.directory().absolutePath().toStdString();
            // As a person does: open the folder above, pick the folder by its name.
            const QFileInfo folder(QDir(QString::fromStdString(c.folder)).absolutePath());
            chooser.setDirectory(folder.absolutePath());
            chooser.selectFile(folder.fileName());
            // The accept is queued so it runs from the chooser's event loop after this handler
            // returns.
            QMetaObject::invokeMethod(&dialog, &QDialog::accept, Qt::QueuedConnection);
        };
        auto* box = f.get<QLineEdit>(c.box);
        const QString before = box->text();
        if (c.button != nullptr) {
            QTest::mouseClick(f.get<QPushButton>(c.button), Qt::LeftButton);
            EXPECT_EQ(script.dialogsSeen, std::vector<std::string>{"dlgSelectFolder"});
            // The start folder is only checked when the box named one that exists.
            if (QDir(before).exists()) {
                EXPECT_EQ(startedIn, QDir(before).absolutePath().toStdString())
                    << "the chooser starts in the folder the box names";
            }
        } else {
            box->setText(QString::fromStdString(c.folder));
            QTest::keyClick(box, Qt::Key_Return);
        }
        // The installation box gains a trailing slash after browsing, as it does at start.
        EXPECT_EQ(text(box), c.expectedText);
        auto* companies = f.get<QComboBox>("cmbComp");
        // Only a new data folder reloads the company list; a new installation path leaves "Home
        // Traders" listed.
        const bool dataFolderChanged = std::string(c.box) == "txtPelmDataPath";
        EXPECT_EQ(itemsOf(companies),
                  std::vector<std::string>{dataFolderChanged ? "Shree Traders" : "Home Traders"});
        if (std::string(c.box) == "txtMargDataPath") {
            EXPECT_EQ(f.get<QLabel>("lblMargComp")->text().toStdString(), "(Shree Traders)");
        }
    }
}

// A company and an export that pass every check, so each case breaks exactly one.
struct ReadyWindow {
    // Built on the default company, whose year starts in April 2024, with a chosen country. Its
    // export names it as the Marg company so it is preselected, and Masters is ticked.
    explicit ReadyWindow(const char* country)
        : company([country] {
              reference_engine::NewCompany c = companyNamed("Shree Traders");
              c.country = country;
              return c;
          }()),
          f(&company) {
        writeSupport(company.home() / "VTL" / "DB", {{{"Shree Traders", "MARGSMS3"}}});
        f.w().start();
        f.get<QCheckBox>("chkMasters")->setChecked(true);
    }

    // company must be declared before f, which is constructed with its address.
    PelmCompany company;
    WindowFixture f;
};

TEST(MainWindowRun, ValidationMessagesStopTheRunWithTheFocusOnTheCulprit) {
    struct Case {
        const char* what;
        const char* country;
        std::function<void(ReadyWindow&)> breakIt;
        const char* message;
        const char* title;
        QMessageBox::Icon icon;
        const char* focus;
    };
    const Case cases[] = {
        {"a Nepali company", "Nepal", [](ReadyWindow&) {},
         "This utility does not import Nepali Data for now.", "Alert !", QMessageBox::NoIcon,
         "txtPelmPath"},
        {"neither box ticked", "India",
         [](ReadyWindow& r) { r.f.get<QCheckBox>("chkMasters")->setChecked(false); },
         "Kindly select Masters and Vouchers to proceed with the import.", "Alert!",
         QMessageBox::Warning, "chkMasters"},
        {"first date a day before the year", "India",
         [](ReadyWindow& r) { r.f.get<QDateEdit>("dtpFromDate")->setDate(QDate(2024, 3, 31)); },
         "Kindly select date in between the current financial year of the company!", "Alert!",
         QMessageBox::Warning, "dtpFromDate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadyWindow ready(c.country);
        c.breakIt(ready);
        ModalScript script;
        QTest::mouseClick(ready.f.get<QPushButton>("cmdImport"), Qt::LeftButton);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].text, c.message);
        EXPECT_EQ(script.seen[0].title, c.title);
        EXPECT_EQ(script.seen[0].icon, c.icon);
        // Validation messages are plain alerts, never Yes/No questions.
        EXPECT_FALSE(script.seen[0].yesNo);
        ASSERT_NE(ready.f.w().focusWidget(), nullptr);
        EXPECT_EQ(ready.f.w().focusWidget()->objectName().toStdString(), c.focus);
        EXPECT_TRUE(ready.f.get<QPushButton>("cmdImport")->isEnabled());
        EXPECT_FALSE(ready.f.get<QProgressBar>("PB")->isVisibleTo(&ready.f.w()));
        // A refused run must leave no trace: import stays enabled, progress stays hidden, and no
        // run is marked in progress.
        EXPECT_FALSE(ready.f.w().runInProgress());
    }
}

TEST(MainWindowRun, AWholeRunShowsProgressThenTheSummaryThenOffersTheLog) {
    PelmCompany company(companyNamed("Demo Traders"));
    TempDir exportDir;
    sample::MargSampleOptions sampleOptions;
    sampleOptions.outDir = exportDir.path();
    sampleOptions.vouchers = 6;
    sampleOptions.seed = 3;
    ASSERT_TRUE(sample::writeMargSample(sampleOptions).ok);

    WindowFixture f(&company);
    f.w().start();
    f.w().show();
    // Taken after show so it can be compared with the height during the run and after it.
    const int idleHeight = f.w().height();
    auto* path = f.get<QLineEdit>("txtMargDataPath");
    path->setText(QString::fromStdString(exportDir.path().string()));
    QTest::keyClick(path, Qt::Key_Return);
    auto* companies = f.get<QComboBox>("cmbComp");
    companies->setCurrentIndex(companies->findText("Demo Traders"));
    f.get<QCheckBox>("chkMasters")->setChecked(true);
    f.get<QCheckBox>("chkVouchers")->setChecked(true);

    saveScreenshot(f.w(), "main-window-before-run");
    ModalScript script;
    // Each key is matched to a dialog's title or question, and true answers Yes.
    script.answers["State Confirmation"] = true;
    script.answers["Would you like to alter default user configurations"] = true;
    script.answers["Would you like to map account groups?"] = true;
    script.answers["Confirmation"] = true;
    script.answers["Reconciliation"] = true;
    struct DuringRun {
        bool importEnabled = true;
        bool pathEnabled = true;
        bool yearEnabled = true;
        bool margCmdEnabled = true;
        bool progressVisible = false;
        int height = 0;
        bool secondRunStarted = false;
    } during;
    std::vector<std::vector<std::string>> summary;
    // Dialogs of the run are answered by object name; clickLater defers the clicks so they land
    // once the dialog is running.
    script.dialogs["frmUserConfig"] = [](QDialog& dialog) {
        ModalScript::clickLater(dialog, "optPartyNo");
        ModalScript::clickLater(dialog, "cmdSave");
    };
    script.dialogs["frmAccGrp"] = [](QDialog& dialog) {
        saveScreenshot(dialog, "group-mapping-dialog");
        ModalScript::clickLater(dialog, "cmdAutoMap");
        ModalScript::clickLater(dialog, "cmdOkay");
    };
    // This runs while the run is still going, so the window's state here is its state during the
    // run.
    script.dialogs["frmRunSummary"] = [&](QDialog& dialog) {
        during.importEnabled = f.get<QPushButton>("cmdImport")->isEnabled();
        during.pathEnabled = f.get<QLineEdit>("txtMargDataPath")->isEnabled();
        during.yearEnabled = f.get<QComboBox>("cmbFinYear")->isEnabled();
        during.margCmdEnabled = f.get<QPushButton>("MargCmd")->isEnabled();
        during.progressVisible = f.get<QProgressBar>("PB")->isVisible();
        during.height = f.w().height();
        saveScreenshot(f.w(), "main-window-end-of-run");
        saveScreenshot(dialog, "run-summary");
        // Even a press that reaches the button (enabled behind the run's back) must not start a
        // second run: it would ask the state question again.
        auto* import = f.get<QPushButton>("cmdImport");
        // A second run would raise its state question again, so any change in the number of alerts
        // seen reveals one.
        const std::size_t seenBefore = script.seen.size();
        import->setEnabled(true);
        import->click();
        import->setEnabled(false);
        during.secondRunStarted = script.seen.size() != seenBefore;
        auto* table = dialog.findChild<QTableWidget*>("tblRunSummary");
        // A missing table leaves the summary empty, which the later row check then fails on.
        for (int r = 0; table != nullptr && r < table->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int col = 0; col < table->columnCount(); ++col) {
                row.push_back(table->item(r, col)->text().toStdString());
            }
            summary.push_back(row);
        }
        QMetaObject::invokeMethod(&dialog, &QDialog::accept, Qt::QueuedConnection);
    };

    // Watches the window while importers work: the window stays live between records, so the
    // timer fires mid-phase.
    int progressSeen = 0;
    std::string voucherDateSeen;
    QTimer watcher;
    watcher.setInterval(0); // due at every pass of the event loop
    // Records the first voucher date shown, and counts progress only while the status reads
    // "Importing" with no modal dialog open, so questions do not count as progress.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* bar = f.get<QProgressBar>("PB");
        const bool importing = f.get<QLabel>("lblStatus")->text().startsWith("Importing");
        auto* voucherDate = f.get<QLabel>("lblVchDate");
        if (voucherDate->isVisible() && voucherDateSeen.empty()) {
            voucherDateSeen = voucherDate->text().toStdString();
        }
        if (bar->isVisible() && importing && QApplication::activeModalWidget() == nullptr) {
            if (progressSeen++ == 0) {
                saveScreenshot(f.w(), "main-window-during-run");
            }
        }
    });
    watcher.start();
    // The click returns only after the whole run and its dialogs are done, so the watcher is
    // stopped right after.
    QTest::mouseClick(f.get<QPushButton>("cmdImport"), Qt::LeftButton);
    watcher.stop();
    EXPECT_GT(progressSeen, 0) << "the window never ran events while a phase was under way";
    EXPECT_NE(voucherDateSeen, "") << "the voucher phases show the date they are at";
    EXPECT_FALSE(f.get<QLabel>("lblVchDate")->isVisible());

    EXPECT_EQ(script.dialogsSeen,
              (std::vector<std::string>{"box", "box", "frmUserConfig", "box", "frmAccGrp",
                                        "frmRunSummary", "box", "box", "box"}));
    EXPECT_EQ(script.titles(),
              (std::vector<std::string>{"State Confirmation", "Mapping Confirmation",
                                        "Mapping Confirmation", "Confirmation", "Reconciliation",
                                        "Reconciliation"}));
    // The reconciliation offered after the run says its verdict and where its report went.
    ASSERT_EQ(script.seen.size(), 6u);
    // The sixth alert is the reconciliation result, which gives the verdict and the report's file
    // name.
    EXPECT_NE(script.seen[5].text.find("The books "), std::string::npos) << script.seen[5].text;
    EXPECT_NE(script.seen[5].text.find("report.html"), std::string::npos) << script.seen[5].text;
    EXPECT_FALSE(during.importEnabled);
    EXPECT_FALSE(during.pathEnabled);
    EXPECT_FALSE(during.yearEnabled);
    EXPECT_FALSE(during.margCmdEnabled);
    EXPECT_TRUE(during.progressVisible);
    // The run panel makes the window taller while a run is shown.
    EXPECT_GT(during.height, idleHeight);
    EXPECT_FALSE(during.secondRunStarted);

    // What the summary shows is what the company holds: every voucher row read was saved.
    std::map<std::string, std::vector<std::string>> byKind;
    for (const auto& row : summary) {
        // Each summary row has six cells, the first being the kind; row keeps the last row of each
        // kind.
        ASSERT_EQ(row.size(), 6u);
        byKind[row[0]] = row;
    }
    ASSERT_TRUE(byKind.contains("Inventory Voucher")) << summary.size();
    EXPECT_NE(byKind["Inventory Voucher"][1], "0");
    // The third column equals the second, so every Inventory Voucher row read was counted as
    // saved.
    EXPECT_EQ(byKind["Inventory Voucher"][2], byKind["Inventory Voucher"][1]);
    ASSERT_TRUE(byKind.contains("Ledger"));
    EXPECT_NE(byKind["Ledger"][2], "0");

    // The log question was answered Yes: the written log went to the viewer, then the
    // reconciliation's report.
    ASSERT_EQ(f.opened.size(), 2u);
    // The log is written into the user data folder before it is opened.
    EXPECT_EQ(f.opened[0], f.userData / "conversion-log.txt");
    EXPECT_TRUE(std::filesystem::exists(f.opened[0]));
    EXPECT_EQ(f.opened[1].filename(), "report.html");
    EXPECT_TRUE(std::filesystem::exists(f.opened[1]));

    // After the run: inputs back, the run panel gone, the window at its idle height.
    EXPECT_TRUE(f.get<QPushButton>("cmdImport")->isEnabled());
    EXPECT_TRUE(f.get<QPushButton>("MargCmd")->isEnabled());
    EXPECT_TRUE(f.get<QComboBox>("cmbFinYear")->isEnabled());
    EXPECT_FALSE(f.get<QProgressBar>("PB")->isVisible());
    EXPECT_FALSE(f.get<QLabel>("lblStatus")->isVisible());
    // The window returns to exactly its idle height once the run panel is hidden.
    EXPECT_EQ(f.w().height(), idleHeight);
    EXPECT_FALSE(f.w().runInProgress());
}

TEST(MainWindowRun, WithoutADisplayTheProgramPointsToTheHeadlessRun) {
    // Unsetting the display variables makes the program start with no display; 2>&1 gathers its
    // error output into the pipe.
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                                VANTREL_BINARY + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    // Exit status 2 marks the refusal to start, and the message points to the "vantrel import"
    // command.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("no display"), std::string::npos) << output;
    EXPECT_NE(output.find("vantrel import"), std::string::npos) << output;
}

} // namespace
} // namespace vantrel::testing

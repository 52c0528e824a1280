/*
 * Checks the files writeReconciliation produces from the small hand-built books of smallBooks. The
 * HTML page must be self-contained, with escaped names and a chart. The ledgers table must come
 * out as a CSV, and a JSON file must hold the verdict. A second test loads the page in headless
 * Chromium, checks that its script ran without error and rendered the verdict, then takes a
 * screenshot. It is skipped when the browser binary is absent.
 */
#include "app/reconciliation.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace vantrel::app {
namespace {

using testing::TempDir;

// The browser test skips itself when this path does not exist.
constexpr const char* kChromium = "/usr/bin/chromium";

std::string readFile(const std::filesystem::path& file) {
    // Read in binary so the CSV and HTML are compared byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Books with one difference, a ledger whose name would be markup if it were not escaped, and
// two months of vouchers for the chart.
Reconciliation smallBooks() {
    Reconciliation books;
    // Angle brackets and an ampersand in the company name exercise escaping in the page.
    books.companyName = "Test <Traders> & Sons";
    books.period = "01-04-2024 to 31-03-2025";
    // Each figure is a pair of the two books' values. The CSV turns it into three columns, the
    // first value, the second, and the second minus the first.
    ReconTable ledgers{"ledgers",
                       "Ledgers",
                       {"Ledger", "Marg codes"},
                       {"Opening", "Debits", "Credits", "Closing"},
                       {FigureKind::Amount, FigureKind::Amount, FigureKind::Amount,
                        FigureKind::Amount},
                       {}};
    // Debits 500 against 380 give a difference of -120, and so do closings 510 against 390. The
    // name is markup that must stay text in the page.
    ledgers.rows.push_back({{"<script>window.injected=1</script> & Co", "D01"},
                            {{10, 10}, {500, 380}, {0, 0}, {510, 390}},
                            "Vouchers posting to this ledger are missing",
                            true});
    // Every pair is equal, so this row agrees and carries no cause.
    ledgers.rows.push_back({{"Sales", "S01"}, {{0, 0}, {0, 0}, {700, 700}, {-700, -700}}, "", false});
    ReconTable vouchers{"vouchers",
                        "Vouchers by type and month",
                        {"Type", "Month"},
                        {"Count", "Total"},
                        {FigureKind::Count, FigureKind::Amount},
                        {}};
    vouchers.rows.push_back({{"Sale", "2024-04"}, {{3, 3}, {700, 700}}, "", false});
    // May's count of 2 against 1 and total of 500 against 380 make the second flagged row, so the
    // verdict counts 2 differences.
    vouchers.rows.push_back(
        {{"Sale", "2024-05"}, {{2, 1}, {500, 380}}, "Vouchers of this month missing", true});
    books.tables = {ledgers, vouchers};
    return books;
}

TEST(ReconciliationReport, TheFilesHoldTheVerdictAndEveryTable) {
    TempDir out;
    std::string error;
    const Reconciliation books = smallBooks();
    ASSERT_TRUE(writeReconciliation(books, out.path(), error)) << error;
    const std::string html = readFile(out / "report.html");
    // One self-contained page: nothing is fetched from elsewhere.
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href="), std::string::npos);
    // The raw script tag must not appear; only its escaped form below may.
    EXPECT_EQ(html.find("<script>window"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;window.injected=1&lt;/script&gt; &amp; Co"),
              std::string::npos);
    EXPECT_NE(html.find("<svg id=\"month-chart\""), std::string::npos);
    // Amounts have two decimals, differs is yes or no, and an empty cause leaves a trailing comma.
    // The CSV keeps the name unescaped.
    EXPECT_EQ(readFile(out / "ledgers.csv"),
              "Ledger,Marg codes,Opening Marg,Opening Pelm,Opening difference,Debits Marg,"
              "Debits Pelm,Debits difference,Credits Marg,Credits Pelm,Credits difference,"
              "Closing Marg,Closing Pelm,Closing difference,differs,cause\n"
              "<script>window.injected=1</script> & Co,D01,10.00,10.00,0.00,500.00,380.00,"
              "-120.00,0.00,0.00,0.00,510.00,390.00,-120.00,yes,Vouchers posting to this ledger "
              "are missing\n"
              "Sales,S01,0.00,0.00,0.00,0.00,0.00,0.00,700.00,700.00,0.00,-700.00,-700.00,0.00,"
              "no,\n");
    const std::string json = readFile(out / "reconcile.json");
    EXPECT_NE(json.find("\"verdict\":\"The books differ: 2 differences\""), std::string::npos);
    // A single differing row is enough to make agrees false.
    EXPECT_NE(json.find("\"agrees\":false"), std::string::npos);
}

// Runs headless Chromium on `page` with `action` ("--dump-dom" or "--screenshot=FILE"), its
// standard output to `output`. Returns the exit status.
int runChromium(const TempDir& profile,
                const std::string& action,
                const std::filesystem::path& page,
                const std::filesystem::path& output) {
    // timeout bounds a hung browser. Every path is wrapped in single quotes, so a path holding a
    // single quote would break the command.
    const std::string command =
        std::string("timeout 120 ") + kChromium +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir='" +
        profile.path().string() + "' --window-size=1280,1000 " + action + " 'file://" +
        page.string() + "' >'" + output.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // A run killed by a signal returns -1; any non-zero result fails the caller's ASSERT.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReconciliationReport, RendersInARealBrowserWithItsVerdictAndNoScriptError) {
    if (!std::filesystem::exists(kChromium)) {
        GTEST_SKIP() << "Chromium is not installed (make deps installs it)";
    }
    TempDir out;
    // One profile folder serves both browser runs, kept apart from any user profile.
    TempDir profile;
    std::string error;
    const Reconciliation books = smallBooks();
    ASSERT_TRUE(writeReconciliation(books, out.path(), error)) << error;

    const std::filesystem::path dom = out / "dom.html";
    // The serialized DOM goes to standard output, which the command redirects into dom.
    ASSERT_EQ(runChromium(profile, "--dump-dom", out / "report.html", dom), 0);
    const std::string rendered = readFile(dom);
    // The page's script marks the body once it has run, and marks any error it meets.
    EXPECT_NE(rendered.find("data-ready=\"yes\""), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find("data-script-error=\""), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("<h1 id=\"verdict\" class=\"differ\">The books differ: 2 "
                            "differences</h1>"),
              std::string::npos);
    // The ledger's name stays text: no script of the data ran.
    EXPECT_NE(rendered.find("&lt;script&gt;window.injected=1&lt;/script&gt; &amp; Co"),
              std::string::npos);

    const std::filesystem::path shot = out / "report.png";
    // The image goes to shot; the log only takes the browser's standard output.
    ASSERT_EQ(runChromium(profile, "--screenshot=" + shot.string(), out / "report.html",
                          out / "screenshot.log"),
              0);
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 10000u);
    // Kept where a person can look at it after the run.
    if (const char* keep = std::getenv("VANTREL_KEEP_SCREENSHOT")) {
        // Overwriting lets repeated runs replace the kept copy at the path the environment
        // variable names.
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace vantrel::app

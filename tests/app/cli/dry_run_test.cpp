/*
 * Checks `import --dry-run` by running the program twice over the same generated export and fresh
 * company, once as a dry run and once for real. tree() snapshots every file under the company
 * home, so comparing snapshots shows that the dry run wrote nothing and the real run wrote
 * something. Each run's summary, refusals, mapping and log files are named after the run in the
 * scratch folder, so the two runs' reports can be compared byte for byte. Further tests cover a
 * kept copy checked with reconcile, arguments refused with exit 2, and agreement between the
 * preflight check and the refusals a run records.
 */
#include "app/preflight.h"
#include "reference_engine/pelm_company.h"
#include "sample/marg_sample.h"
#include "support/dbf_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace vantrel::cli {
namespace {

using testing::PelmCompany;
using testing::TempDir;
using Outcome = testing::ProgramOutcome;
using testing::runVantrel;

// Every file under `root` with its bytes.
std::map<std::string, std::string> tree(const std::filesystem::path& root) {
    // Keys are paths relative to root, so two snapshots of the same folder are equal only if the
    // same files hold the same bytes. Directories are not listed, so an added empty folder goes
    // unseen.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] =
                testing::readBytes(entry.path());
        }
    }
    return files;
}

struct Imported {
    // The export is written once per fixture with the given voucher count. A failed write is
    // recorded as a test failure but does not stop construction.
    explicit Imported(int vouchers) {
        sample::MargSampleOptions options;
        options.outDir = exportDir.path();
        options.vouchers = vouchers;
        EXPECT_TRUE(sample::writeMargSample(options).ok);
    }

    // name picks the stem of the report files; for example, "dry" gives dry.json, dry.csv and
    // dry.log in scratch. extra is appended last, so it must start with a space.
    std::string run(const std::string& extra, const std::string& name) const {
        return "import --marg '" + exportDir.path().string() + "' --pelm-home '" +
               company.homeText() + "' --company " + company.code +
               " --year 2024 --masters --vouchers --confirm-state --map-groups auto --summary '" +
               (scratch / (name + ".json")).string() + "' --refusals '" +
               (scratch / (name + ".csv")).string() + "' --log '" +
               (scratch / (name + ".log")).string() + "'" + extra;
    }

    std::string file(const std::string& name) const { return testing::readBytes(scratch / name); }

    PelmCompany company;
    TempDir exportDir;
    TempDir scratch;
};

TEST(DryRun, LeavesTheCompanyUnchangedAndReportsWhatTheRealRunThenDoes) {
    Imported f(40);
    const auto before = tree(f.company.home());
    ASSERT_FALSE(before.empty());

    // Either 0 or 1 passes here, but the real run below must end with the same status.
    const Outcome dry = runVantrel(f.run(" --dry-run", "dry"), f.scratch);
    ASSERT_LE(dry.status, 1) << dry.err;
    EXPECT_NE(dry.err.find("Dry run: importing into a copy of company"), std::string::npos)
        << dry.err;
    EXPECT_EQ(tree(f.company.home()), before) << "the dry run wrote into the company";
    // The copy is gone with the run.
    for (const auto& entry : std::filesystem::directory_iterator(f.scratch.path())) {
        // rfind at position 0 is a starts-with test, so any scratch entry named
        // vantrel-dry-run-... would be a copy left behind.
        EXPECT_EQ(entry.path().filename().string().rfind("vantrel-dry-run-", 0), std::string::npos)
            << entry.path();
    }

    const Outcome real = runVantrel(f.run("", "real"), f.scratch);
    ASSERT_EQ(real.status, dry.status) << real.err;
    EXPECT_NE(tree(f.company.home()), before) << "the real run saved nothing";
    EXPECT_EQ(f.file("dry.json"), f.file("real.json"));
    // The mapping file takes its name from the summary's stem, so dry.json brings dry-mapping.csv.
    EXPECT_EQ(f.file("dry-mapping.csv"), f.file("real-mapping.csv"));
    EXPECT_EQ(f.file("dry.csv"), f.file("real.csv"));
    EXPECT_EQ(f.file("dry.log"), f.file("real.log"));
    // The same printed report, but for where each run was asked to write its log.
    std::string dryOut = dry.out;
    const std::size_t named = dryOut.find("dry.log");
    ASSERT_NE(named, std::string::npos) << dryOut;
    // 7 is the length of "dry.log". Only the first occurrence is swapped, so the report may name
    // its log only once.
    dryOut.replace(named, 7, "real.log");
    EXPECT_EQ(dryOut, real.out);
}

TEST(DryRun, AKeptCopyHoldsWhatTheRunSavedAndReconcilesAsTheRealRun) {
    Imported f(20);
    const auto before = tree(f.company.home());
    const Outcome dry = runVantrel(f.run(" --dry-run --keep-copy", "dry"), f.scratch);
    ASSERT_LE(dry.status, 1) << dry.err;
    EXPECT_EQ(tree(f.company.home()), before);
    std::filesystem::path kept;
    for (const auto& entry : std::filesystem::directory_iterator(f.scratch.path())) {
        if (entry.path().filename().string().rfind("vantrel-dry-run-", 0) == 0) {
            kept = entry.path();
        }
    }
    ASSERT_FALSE(kept.empty()) << dry.err;
    // The company's file lies under DATA/<code>/, while the kept copy holds <code>/Company.db at
    // its top, which is why the copy can serve as --pelm-data below. Differing bytes show that the
    // dry run saved into the copy.
    const std::string companyFile = "DATA/" + f.company.code + "/Company.db";
    ASSERT_TRUE(before.count(companyFile)) << "no " << companyFile;
    EXPECT_NE(testing::readBytes(kept / f.company.code / "Company.db"), before.at(companyFile));

    // The copy reconciles as the company does after the real run.
    const Outcome real = runVantrel(f.run("", "real"), f.scratch);
    ASSERT_EQ(real.status, dry.status) << real.err;
    // The reconcile arguments are the same apart from --pelm-data and the output folder, so any
    // difference in reconcile.json comes from the data compared.
    const auto reconcile = [&](const std::string& data, const std::string& out) {
        return runVantrel("reconcile --marg '" + f.exportDir.path().string() + "' --pelm-home '" +
                              f.company.homeText() + "' --pelm-data '" + data + "' --company " +
                              f.company.code + " --year 2024 --out '" + (f.scratch / out).string() +
                              "'",
                          f.scratch);
    };
    const Outcome ofCopy = reconcile(kept.string(), "copy");
    const Outcome ofCompany = reconcile(f.company.dataText(), "company");
    EXPECT_EQ(ofCopy.status, ofCompany.status) << ofCopy.err;
    // An empty report on both sides would pass the equality check below, so emptiness is ruled out
    // first.
    EXPECT_FALSE(f.file("copy/reconcile.json").empty());
    EXPECT_EQ(f.file("copy/reconcile.json"), f.file("company/reconcile.json"));
    std::filesystem::remove_all(kept);
}

TEST(DryRun, ArgumentsItCannotRunWith) {
    Imported f(20);

    struct Case {
        std::string arguments;
        const char* stderrHolds;
    };

    // The first case is the full run with --keep-copy but no --dry-run. The second uses --dry-run
    // with a company code the fixture's home lacks.
    for (const Case& c : {Case{f.run(" --keep-copy", "x"), "--keep-copy goes with --dry-run"},
                          Case{"import --marg '" + f.exportDir.path().string() + "' --pelm-home '" +
                                   f.company.homeText() +
                                   "' --company 0999 --year 2024 --masters --confirm-state "
                                   "--dry-run",
                               "--dry-run: company 0999 not found"}}) {
        const Outcome outcome = runVantrel(c.arguments, f.scratch);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_NE(outcome.err.find(c.stderrHolds), std::string::npos) << outcome.err;
    }
}

// What the run refuses before saving, the check names beforehand, with the same table and key:
// the check asks the importers' own functions, so the two cannot drift apart unseen.
TEST(DryRun, TheCheckNamesEveryVoucherTheRunRefusesBeforeSaving) {
    // 2000 vouchers make the sample large enough to include vouchers refused before saving; the
    // assertion after parsing fails if it no longer does.
    Imported f(2000);
    const Outcome dry = runVantrel(f.run(" --dry-run", "dry"), f.scratch);
    ASSERT_LE(dry.status, 1) << dry.err;
    std::set<std::pair<std::string, std::string>> refusedByRun;
    std::istringstream csv(f.file("dry.csv"));
    for (std::string line; std::getline(csv, line);) {
        // Lines of other causes are skipped. The commas around the text make it match only as a
        // whole column.
        if (line.find(",refused before saving,") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string kind, cause, table, key;
        // Fields are split at each comma in order: kind, cause, table and key. Anything after the
        // key is ignored.
        std::getline(fields, kind, ',');
        std::getline(fields, cause, ',');
        std::getline(fields, table, ',');
        std::getline(fields, key, ',');
        refusedByRun.insert({table, key});
    }
    ASSERT_FALSE(refusedByRun.empty()) << "the export no longer holds a voucher refused so";

    app::PreflightOptions options;
    options.margFolder = f.exportDir.path();
    options.year = 2024;
    std::set<std::pair<std::string, std::string>> refusedByCheck;
    // Only these three finding kinds count as refusals before saving; findings of other kinds stay
    // out of the comparison.
    for (const app::Finding& finding : app::checkMargExport(options).findings) {
        if (finding.kind == app::FindingKind::TooManyItems ||
            finding.kind == app::FindingKind::TotalBelowZero ||
            finding.kind == app::FindingKind::PartlyAdjusted) {
            refusedByCheck.insert({finding.table, finding.key});
        }
    }
    // Sets compare without order or duplicates, so two refusals of one row count once on each
    // side.
    EXPECT_EQ(refusedByCheck, refusedByRun);
}

} // namespace
} // namespace vantrel::cli

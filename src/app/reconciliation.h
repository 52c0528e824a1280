// The proof of a conversion: the Marg books beside what the Pelm company holds, ledger by ledger,
// item by item, month by month, with every difference and its likely cause.
//
// The Marg side is read from the export folder through the store. The Pelm side is read from
// the reference engine's company file: a real engine's automation interface lists masters but
// offers no balances, postings or stock, so every figure here needs the company file (the
// README says which figures a real engine could give).
#pragma once

#include "conversion/run_mapping.h"
#include "target/company_settings.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

struct ReconcileOptions {
    std::filesystem::path margFolder;
    std::filesystem::path pelmHome;
    std::filesystem::path pelmData; // empty: the data folder the installation names
    std::string companyCode;
    int year = 0; // the year the financial year starts in
    target::CalendarDate from;
    target::CalendarDate to;
    // The names the run gave Marg codes; without it they are made again by the importers' own
    // naming rules.
    std::optional<conversion::RunMapping> mapping;
};

// One figure on both sides.
struct Figure {
    double marg = 0;
    double pelm = 0;
    double difference() const { return pelm - marg; }
};

// What a column holds, which decides how far apart its two sides may be.
enum class FigureKind {
    Amount,   // rupees: a difference beyond a paisa counts
    Quantity, // a difference beyond a thousandth of a unit counts
    Count,    // any difference counts
    Day,      // a date as a day number (dayNumber); any difference counts, 0 is no date
};

// A date, "YYYY-MM-DD" or "DD-MM-YYYY", as the number of days since 1 January 1970, so that two
// dates differ by their distance in days; 0 for a blank text or one that is no date.
double dayNumber(std::string_view text);
// The "DD-MM-YYYY" of a day number; "" for 0.
std::string dayText(double day);

struct ReconRow {
    std::vector<std::string> keys;
    std::vector<Figure> figures;
    std::string cause; // the likely cause of a difference; empty when the row agrees
    bool differs = false;
};

struct ReconTable {
    std::string id;    // file name stem: "ledgers", "items", ...
    std::string title; // as the report heads it
    std::vector<std::string> keyColumns;
    std::vector<std::string> figureColumns;
    std::vector<FigureKind> figureKinds; // one per figure column
    std::vector<ReconRow> rows;

    std::size_t differences() const;
};

struct Reconciliation {
    std::string companyName;
    std::string period;       // "01-04-2024 to 31-03-2025"
    bool mappingGiven = false; // the run's mapping was used, not rebuilt
    std::vector<ReconTable> tables;
    // What could not be compared (a table the export lacks, a value that is not a number).
    std::vector<std::string> notes;

    std::size_t differences() const;
    bool agrees() const { return differences() == 0; }
    std::string verdict() const;
};

// True when `a` and `b` differ by more than the kind allows.
bool figuresDiffer(FigureKind kind, double a, double b);

// Compares the books. std::nullopt, with `error` saying why, when either side cannot be opened.
std::optional<Reconciliation> reconcile(const ReconcileOptions& options, std::string& error);

// The outputs: one self-contained HTML page, one CSV per table, and the whole as JSON.
std::string reconciliationHtml(const Reconciliation& result);
std::string reconciliationJson(const Reconciliation& result);
std::string tableCsv(const ReconTable& table);

// Writes report.html, reconcile.json and <table id>.csv into `folder` (created when missing).
bool writeReconciliation(const Reconciliation& result,
                         const std::filesystem::path& folder,
                         std::string& error);

} // namespace vantrel::app

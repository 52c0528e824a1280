/*
 * Turns a PreflightReport into the two forms a user reads: a text listing and a JSON document.
 * Both walk kKinds, whose rows follow the FindingKind values, so kind names and headings come from
 * one table and findings are grouped in the enum's order. The text form prints one block per kind
 * that has findings, then a closing line chosen by the refused count. The JSON form always lists
 * every kind under counts, even at zero, and writes the findings in the report's own order.
 */
#include "app/preflight.h"
#include "conversion/run_summary.h"
#include "source/tables.h"

#include <algorithm>
#include <array>

namespace vantrel::app {

namespace {

// The machine name and the heading for one kind of finding.
struct KindText {
    FindingKind kind;
    std::string_view name;
    std::string_view title;
};

// Row i must describe the FindingKind whose value is i, because findingKindName and
// findingKindTitle index this array by the enum's value. A new kind needs a row at the matching
// place and a matching kFindingKindCount.
constexpr std::array<KindText, kFindingKindCount> kKinds = {{
    {FindingKind::Missing, "missing", "Tables and columns the conversion needs that are missing"},
    {FindingKind::Unreadable, "unreadable", "Tables and values that cannot be read"},
    {FindingKind::UnknownCode, "unknown-code", "Codes no master has"},
    {FindingKind::NameCollision, "name-collision",
     "Names that repeat within 40 characters and get a \"#\" suffix"},
    {FindingKind::TooManyItems, "too-many-items", "Inventory vouchers of more than 999 lines"},
    {FindingKind::TotalBelowZero, "total-below-zero",
     "Inventory vouchers whose total is below zero"},
    {FindingKind::PartlyAdjusted, "partly-adjusted",
     "Inventory vouchers partly adjusted against challans"},
    {FindingKind::Unbalanced, "unbalanced", "Accounting vouchers whose postings do not balance"},
    {FindingKind::OutsideYear, "outside-year", "Vouchers dated outside the financial year"},
    {FindingKind::GstinForm, "gstin-form", "GSTIN numbers of the wrong form"},
    {FindingKind::GstinState, "gstin-state", "GSTIN numbers whose state is not the party's"},
    {FindingKind::CodePage, "code-page", "Text the code page cannot represent"},
}};

// Writes the key as a JSON string and then the separator. The caller writes the value and any
// comma after it.
void appendJsonKey(std::string& out, std::string_view key) {
    out += conversion::jsonString(key);
    out += ": ";
}

} // namespace

// The kind's underlying value is the index, so it must lie within 0 to kFindingKindCount - 1.
std::string_view findingKindName(FindingKind kind) {
    return kKinds[static_cast<std::size_t>(kind)].name;
}

std::string_view findingKindTitle(FindingKind kind) {
    return kKinds[static_cast<std::size_t>(kind)].title;
}

// Counts by a linear pass over all findings. preflightText and preflightJson each call this once
// per kind, so each of them passes over the findings twelve times.
std::size_t PreflightReport::count(FindingKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(), [kind](const Finding& f) { return f.kind == kind; }));
}

std::size_t PreflightReport::refusedCount() const {
    return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                  [](const Finding& f) { return f.refused; }));
}

std::string preflightText(const PreflightReport& report) {
    std::string out;
    // An export that did not open gives a single line with the folder and the error, and no
    // blocks.
    if (!report.opened) {
        return "The Marg export " + report.folder + " cannot be read: " + report.error + "\n";
    }
    // Blocks follow kKinds, not the order the findings were added. Each block then lists its
    // kind's rows in the report's order.
    for (const KindText& kind : kKinds) {
        const std::size_t count = report.count(kind.kind);
        if (count == 0) {
            continue;
        }
        out += std::string(kind.title) + " (" + std::to_string(count) + ")\n";
        for (const Finding& finding : report.findings) {
            if (finding.kind != kind.kind) {
                continue;
            }
            // Only the table named source::table::kOrder is printed in brackets; every other table
            // name is printed as it stands.
            const std::string table =
                finding.table == source::table::kOrder ? "[order]" : finding.table;
            // Rows that would convert with a change end in " (converts)"; refused rows have no
            // marker. For example: "  mdis 17: ... (converts)".
            out += "  " + table + " " + finding.key + ": " + finding.detail +
                   (finding.refused ? "" : " (converts)") + "\n";
        }
    }
    // The closing line depends on the counts. No findings gives "Nothing to resolve." Findings
    // with none refused give their total. Otherwise only the refused count is printed: for
    // example, 3 findings with 1 refused gives "1 finding(s) would be refused or cannot be read."
    const std::size_t refused = report.refusedCount();
    if (report.findings.empty()) {
        out += "Nothing to resolve.\n";
    } else if (refused == 0) {
        out += "Nothing would be refused; " + std::to_string(report.findings.size()) +
               " finding(s) convert with a change.\n";
    } else {
        out += std::to_string(refused) + " finding(s) would be refused or cannot be read.\n";
    }
    return out;
}

std::string preflightJson(const PreflightReport& report) {
    // Keys are written in a fixed order: folder, opened, error (only when the export did not
    // open), refused, counts and findings.
    std::string out = "{\n  ";
    appendJsonKey(out, "folder");
    out += conversion::jsonString(report.folder) + ",\n  ";
    appendJsonKey(out, "opened");
    out += report.opened ? "true" : "false";
    if (!report.opened) {
        out += ",\n  ";
        appendJsonKey(out, "error");
        out += conversion::jsonString(report.error);
    }
    out += ",\n  ";
    appendJsonKey(out, "refused");
    out += std::to_string(report.refusedCount()) + ",\n  ";
    appendJsonKey(out, "counts");
    out += "{";
    bool firstKind = true;
    // Every kind gets a key, even at zero, so a reader of the JSON always finds all twelve.
    for (const KindText& kind : kKinds) {
        out += firstKind ? "" : ", ";
        firstKind = false;
        appendJsonKey(out, kind.name);
        out += std::to_string(report.count(kind.kind));
    }
    out += "},\n  ";
    appendJsonKey(out, "findings");
    out += "[";
    bool firstFinding = true;
    for (const Finding& finding : report.findings) {
        // Every finding except the first starts with a comma, and each finding starts on its own
        // line.
        out += firstFinding ? "\n    {" : ",\n    {";
        firstFinding = false;
        appendJsonKey(out, "kind");
        out += conversion::jsonString(findingKindName(finding.kind)) + ", ";
        appendJsonKey(out, "table");
        out += conversion::jsonString(finding.table) + ", ";
        appendJsonKey(out, "key");
        out += conversion::jsonString(finding.key) + ", ";
        appendJsonKey(out, "detail");
        out += conversion::jsonString(finding.detail) + ", ";
        appendJsonKey(out, "refused");
        out += finding.refused ? "true}" : "false}";
    }
    // An empty list closes as "[]" on the same line. Otherwise the closing bracket gets its own
    // indented line.
    out += firstFinding ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

} // namespace vantrel::app

/*
 * Turns import counts per kind and per voucher type into summary rows, then renders them as JSON,
 * as a fixed-width text table, and as CSV of the log's record entries. summarizeRun builds each
 * row through summaryRow and then lists every row whose counts fail balances(). summaryJson and
 * summaryTable only read that result. jsonString and csvField are the escaping helpers the writers
 * here rely on.
 */
#include "conversion/run_summary.h"

#include <cstdio>
#include <sstream>

namespace vantrel::conversion {

namespace {

// The label written in the cause column of refusalsCsv.
std::string_view causeName(EntryCause cause) {
    switch (cause) {
    case EntryCause::EngineRefused:
        return "refused by the engine";
    case EntryCause::NotSent:
        return "refused before saving";
    case EntryCause::RecordFailed:
        return "failed while converting";
    case EntryCause::ImporterFailed:
        return "importer failed";
    case EntryCause::BlankName:
        return "blank name";
    case EntryCause::Message:
        return "message";
    }
    // Reached only for a value outside the listed enumerators.
    return "message";
}

// The keys are fixed text and the counts are plain numbers, so only kind needs escaping.
void rowJson(std::ostringstream& out, const SummaryRow& row) {
    out << "{\"kind\":" << jsonString(row.kind) << ",\"read\":" << row.read
        << ",\"saved\":" << row.saved << ",\"refusedByEngine\":" << row.refusedByEngine
        << ",\"refusedBeforeSaving\":" << row.refusedBeforeSaving << ",\"failed\":" << row.failed
        << ",\"skipped\":" << row.skipped
        << ",\"fromRefusedInvoices\":" << row.fromRefusedInvoices << ",\"balances\":" << (row.balances() ? "true" : "false")
        << "}";
}

} // namespace

SummaryRow summaryRow(std::string kind, const ImportCounts& counts) {
    SummaryRow row;
    row.kind = std::move(kind);
    row.read = counts.read;
    row.saved = counts.saved;
    // counts.refused covers both kinds of refusal, so the engine's share is the difference.
    // Refused 7 with 2 before saving gives 5; refused 1 with 2 before saving gives 0, and
    // balances() then fails.
    row.refusedBeforeSaving = counts.refusedBeforeSaving;
    // A count that went wrong must show as an unbalanced row, not wrap round to a huge number.
    row.refusedByEngine = counts.refused >= counts.refusedBeforeSaving
                              ? counts.refused - counts.refusedBeforeSaving
                              : 0;
    row.failed = counts.failed;
    row.skipped = counts.skipped;
    row.fromRefusedInvoices = counts.savedFromRefusedInvoices;
    return row;
}

RunSummary summarizeRun(const std::map<RecordKind, ImportCounts>& counts,
                        const std::map<std::string, ImportCounts>& voucherTypeCounts) {
    RunSummary summary;
    // std::map iterates in key order, so kinds come in RecordKind order and voucher types in name
    // order.
    for (const auto& [kind, c] : counts) {
        summary.kinds.push_back(summaryRow(std::string(kindName(kind)), c));
    }
    for (const auto& [type, c] : voucherTypeCounts) {
        summary.voucherTypes.push_back(summaryRow(type, c));
    }
    // The unbalanced list names kinds first, then voucher types. A name used by both a kind and a
    // voucher type can appear once for each row.
    for (const auto* rows : {&summary.kinds, &summary.voucherTypes}) {
        for (const SummaryRow& row : *rows) {
            if (!row.balances()) {
                summary.unbalanced.push_back(row.kind);
            }
        }
    }
    return summary;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string summaryJson(const RunSummary& summary) {
    std::ostringstream out;
    // The output ends with a line break after the closing brace.
    out << "{\"identityHolds\":" << (summary.identityHolds() ? "true" : "false")
        << ",\"unbalanced\":[";
    for (std::size_t i = 0; i < summary.unbalanced.size(); ++i) {
        out << (i ? "," : "") << jsonString(summary.unbalanced[i]);
    }
    out << "],\"kinds\":[";
    for (std::size_t i = 0; i < summary.kinds.size(); ++i) {
        out << (i ? "," : "");
        rowJson(out, summary.kinds[i]);
    }
    out << "],\"voucherTypes\":[";
    for (std::size_t i = 0; i < summary.voucherTypes.size(); ++i) {
        out << (i ? "," : "");
        rowJson(out, summary.voucherTypes[i]);
    }
    out << "]}\n";
    return out.str();
}

std::string summaryTable(const RunSummary& summary) {
    std::ostringstream out;
    char line[200];
    // Both lambdas share the line buffer. Each snprintf overwrites it before it is streamed.
    const auto header = [&](const char* title) {
        std::snprintf(line, sizeof line, "%-22s %8s %8s %8s %8s %8s %8s\n", title, "read", "saved",
                      "refused", "checks", "failed", "skipped");
        out << line;
    };
    const auto rows = [&](const std::vector<SummaryRow>& list) {
        for (const SummaryRow& r : list) {
            // %-22.22s pads or cuts the kind to 22 characters so the count columns stay aligned.
            // The refused column is refusedByEngine and the checks column is refusedBeforeSaving.
            std::snprintf(line, sizeof line, "%-22.22s %8zu %8zu %8zu %8zu %8zu %8zu%s\n",
                          r.kind.c_str(), r.read, r.saved, r.refusedByEngine,
                          r.refusedBeforeSaving, r.failed, r.skipped,
                          r.balances() ? "" : "  <- counts do not add up");
            out << line;
        }
    };
    header("Kind");
    rows(summary.kinds);
    // The voucher section, header included, is printed only when there are voucher rows.
    if (!summary.voucherTypes.empty()) {
        header("Voucher type");
        rows(summary.voucherTypes);
    }
    out << "(refused: by the engine; checks: refused before saving)\n";
    // Prints one sentence per voucher type whose saved count includes journals taken from refused
    // invoices.
    for (const SummaryRow& r : summary.voucherTypes) {
        if (r.fromRefusedInvoices > 0) {
            out << r.fromRefusedInvoices << " of the " << r.saved << " saved " << r.kind
                << " vouchers carry the postings of an invoice that was not saved\n";
        }
    }
    return out.str();
}

std::string csvField(std::string_view text) {
    // Text without a comma, quote, CR or LF is returned as is. Anything else is wrapped in quotes
    // with each inner quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string refusalsCsv(const ConversionLog& log) {
    std::string out = "kind,cause,table,key,name,reason,entry\n";
    for (const LogEntry& e : log.entries()) {
        // A plain message with no source table concerns no record, so it gets no row. A message
        // that names a source row is kept.
        if (e.cause == EntryCause::Message && e.source.table.empty()) {
            continue;
        }
        std::string text = e.text;
        // The entry's own ending (the separator, or a line break for sale and purchase types)
        // is the log file's, not part of what it says.
        if (text.ends_with("\r\n")) {
            text.resize(text.size() - 2);
        } else if (!text.empty() && text.back() == ConversionLog::kSeparator) {
            text.pop_back();
        }
        // The six descriptive fields come first, each followed by a comma, and the trimmed text
        // closes the row.
        for (const std::string_view field :
             {kindName(e.kind), causeName(e.cause), std::string_view(e.source.table),
              std::string_view(e.source.key), std::string_view(e.name),
              std::string_view(e.reason)}) {
            out += csvField(field);
            out += ',';
        }
        out += csvField(text);
        out += '\n';
    }
    return out;
}

} // namespace vantrel::conversion

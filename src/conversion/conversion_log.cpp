/*
 * Builds each log entry's text from fixed pieces chosen by record kind and hands it to one private
 * append, which adds it to both the running text and the entry list. Every reporting method
 * composes the text, the structured fields and the separator, then calls append. append runs the
 * before-entry hook first, so a pending save settles before the new entry lands. appendErrorText
 * splits a text already in log form back into entries. writeFile and writeFileTo first append the
 * store error text, so its entries follow the run's own, then write the text with each separator
 * turned into CR LF. temporaryFolder and logFileName choose where the file goes when the caller
 * names no path.
 */
#include "conversion/conversion_log.h"

#include "rules/value_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

namespace vantrel::conversion {

namespace {

// The text form of kSeparator, passed to append as the usual entry ending; writeFileTo turns every
// kSeparator in the text into kLineBreak.
constexpr std::string_view kSeparatorText = "_";
constexpr std::string_view kLineBreak = "\r\n";

// The beginning of a refused entry for the master kinds; any other kind gives an empty view, and
// refused then builds "<kindName> Name : " itself.
std::string_view masterPrefix(RecordKind kind) {
    switch (kind) {
    case RecordKind::AccountGroup:
        return "Account Group Name : ";
    case RecordKind::Ledger:
        return "Ledger Name : ";
    case RecordKind::Broker:
        return "Salesman Name : ";
    case RecordKind::Item:
        return "Item Name : ";
    case RecordKind::MaterialCentre:
        return "Material Centre : ";
    case RecordKind::SaleType:
        return "ST Name : ";
    case RecordKind::PurchaseType:
        return "PT Name : ";
    case RecordKind::BillSundry:
        return "Bill Sundry Name : ";
    default:
        return {};
    }
}

// The suffix recordFailed puts directly after the name, with no blank between; other kinds give an
// empty view and recordFailed builds "[<kindName>]".
std::string_view recordTag(RecordKind kind) {
    switch (kind) {
    case RecordKind::AccountGroup:
        return "[Account Group]";
    case RecordKind::Ledger:
        return "[ledger]";
    case RecordKind::Item:
        return "[item]";
    case RecordKind::MaterialCentre:
        return "[Material Center]";
    default:
        return {};
    }
}

// Each importer's fixed beginning; the blanks (or their absence) are part of the text users
// and support staff already search for.
std::string_view importerFailurePrefix(RecordKind kind) {
    switch (kind) {
    case RecordKind::AccountGroup:
        return "RTE error while importing Accounts group";
    case RecordKind::Ledger:
        return "RTE while importing ledgers ";
    case RecordKind::Item:
        return "RTE while importing items ";
    case RecordKind::MaterialCentre:
        return "RTE while importing material centers ";
    case RecordKind::InventoryVoucher:
        return "RTE while importing inventory vouchers ";
    case RecordKind::AccountingVoucher:
        return "RTE while importing accounting vouchers ";
    // An empty view makes importerFailed build "RTE while importing <kindName> " in its place.
    default:
        return {};
    }
}

// Every enumerator has a case; the empty view after the switch is reached only for a value outside
// the enum.
std::string_view problemText(VoucherProblem problem) {
    switch (problem) {
    case VoucherProblem::TooManyItems:
        return "Maximum number of items present in this voucher exceeds 999";
    case VoucherProblem::TotalBelowZero:
        return "Total voucher amt of this voucher is less than zero";
    case VoucherProblem::PartlyAdjustedAgainstChallan:
        return "This voucher is partially adjusted against challan";
    }
    return {};
}

// For example, typeName "Sales" and number "12" give "Sales voucher with Vch No : 12"; a blank
// typeName (orders, quotations) leaves the text starting with a blank.
std::string voucherWithNumber(const VoucherRef& voucher) {
    std::string text = voucher.typeName;
    text += " voucher with Vch No : ";
    text += voucher.number;
    return text;
}

// The date is added as read, so a blank date leaves the text ending in " on ".
std::string voucherWithNumberAndDate(const VoucherRef& voucher) {
    std::string text = voucherWithNumber(voucher);
    text += " on ";
    text += voucher.date;
    return text;
}

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

// A fixed message followed by the cause in the engine's or the system's own words, so that a
// user can tell a mistyped company code from a missing installation.
std::string withCause(std::string_view message, std::string_view cause) {
    std::string text(message);
    // For example, cause " file not found " gives "Unable to connect to database. file not
    // found."; a blank cause adds nothing, so the message stands alone.
    const std::string_view trimmed = rules::trim(cause);
    if (!trimmed.empty()) {
        text += ' ';
        text += trimmed;
        if (trimmed.back() != '.') {
            text += '.';
        }
    }
    return text;
}

// An empty variable counts as unset, so temporaryFolder moves on to the next source.
std::optional<std::filesystem::path> environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

} // namespace

std::string_view kindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::AccountGroup:
        return "Account Group";
    case RecordKind::Ledger:
        return "Ledger";
    case RecordKind::Broker:
        return "Broker";
    case RecordKind::Item:
        return "Item";
    case RecordKind::MaterialCentre:
        return "Material Centre";
    case RecordKind::SaleType:
        return "Sale Type";
    case RecordKind::PurchaseType:
        return "Purchase Type";
    case RecordKind::BillSundry:
        return "Bill Sundry";
    case RecordKind::InventoryVoucher:
        return "Inventory Voucher";
    case RecordKind::AccountingVoucher:
        return "Accounting Voucher";
    case RecordKind::Store:
        return "Store";
    case RecordKind::Engine:
        return "Engine";
    case RecordKind::Other:
        return "Other";
    }
    // Reached only for a value outside the enum.
    return "Other";
}

void ConversionLog::append(LogEntry entry, std::string_view separator) {
    // The hook runs before anything changes, so entries that a settled save adds land ahead of
    // this one and the log keeps the records' order.
    if (m_beforeEntry) {
        m_beforeEntry();
    }
    // The separator becomes part of the entry's own text, so each entry's text is exactly the
    // piece m_text received.
    entry.text += separator;
    m_text += entry.text;
    m_entries.push_back(std::move(entry));
}

void ConversionLog::refused(RecordKind kind,
                            SourceRef source,
                            std::string_view name,
                            std::string_view engineMessage) {
    // For example, kind Item, name "Soap" and message "Duplicate" give "Item Name : Soap -
    // Duplicate_".
    std::string prefix(masterPrefix(kind));
    if (prefix.empty()) {
        prefix = concat({kindName(kind), " Name : "});
    }
    // Sale and purchase type refusals have always ended with a line break rather than the
    // separator; the file keeps them on lines of their own either way.
    const bool endsWithLineBreak = kind == RecordKind::SaleType || kind == RecordKind::PurchaseType;
    // Sale and purchase type entries end in CR LF rather than "_", so neither text nor file gets a
    // separator after them; displayText strips the LF and then the CR.
    append({kind, EntryCause::EngineRefused, std::move(source), std::string(name),
            std::string(engineMessage), concat({prefix, name, " - ", engineMessage})},
           endsWithLineBreak ? kLineBreak : kSeparatorText);
}

void ConversionLog::voucherRefused(RecordKind kind,
                                   SourceRef source,
                                   const VoucherRef& voucher,
                                   std::string_view engineMessage) {
    append({kind, EntryCause::EngineRefused, std::move(source), voucher.number,
            std::string(engineMessage),
            concat({voucherWithNumberAndDate(voucher), " - ", engineMessage})},
           kSeparatorText);
}

void ConversionLog::voucherNotSent(SourceRef source,
                                   const VoucherRef& voucher,
                                   VoucherProblem problem) {
    const std::string_view reason = problemText(problem);
    // The kind is always InventoryVoucher, and no date appears in the text.
    append({RecordKind::InventoryVoucher, EntryCause::NotSent, std::move(source), voucher.number,
            std::string(reason), concat({voucherWithNumber(voucher), " - ", reason})},
           kSeparatorText);
}

void ConversionLog::recordFailed(RecordKind kind,
                                 SourceRef source,
                                 std::string_view name,
                                 std::string_view description) {
    std::string tag(recordTag(kind));
    if (tag.empty()) {
        tag = concat({"[", kindName(kind), "]"});
    }
    // The pieces "RTE error while importing " and " " put two blanks before the name: kind Item,
    // name "Soap" and description "overflow" give "RTE error while importing  Soap[item]:
    // overflow_".
    append({kind, EntryCause::RecordFailed, std::move(source), std::string(name),
            std::string(description),
            concat({"RTE error while importing ", " ", name, tag, ": ", description})},
           kSeparatorText);
}

void ConversionLog::voucherFailed(RecordKind kind,
                                  SourceRef source,
                                  const VoucherRef& voucher,
                                  std::string_view description) {
    // Only inventory vouchers get the shorter beginning; every other kind, accounting or not, gets
    // the RTE one.
    const std::string_view beginning = kind == RecordKind::InventoryVoucher
                                           ? "Error while importing "
                                           : "RTE error while importing ";
    append({kind, EntryCause::RecordFailed, std::move(source), voucher.number,
            std::string(description),
            concat({beginning, " ", voucherWithNumberAndDate(voucher), ": ", description})},
           kSeparatorText);
}

void ConversionLog::importerFailed(RecordKind kind,
                                   std::string_view description,
                                   SourceRef source) {
    std::string prefix(importerFailurePrefix(kind));
    if (prefix.empty()) {
        prefix = concat({"RTE while importing ", kindName(kind), " "});
    }
    // The name field stays empty, because the failure ended a whole importer rather than one
    // record.
    append({kind,
            EntryCause::ImporterFailed,
            std::move(source),
            {},
            std::string(description),
            concat({prefix, description})},
           kSeparatorText);
}

void ConversionLog::blankName(RecordKind kind, SourceRef source) {
    const std::string_view what = kind == RecordKind::Ledger ? "Ledger" : kindName(kind);
    // Each entry ends with its own separator and names the code, so that a table full of blank
    // names reads as one line per row the user has to mend.
    std::string text = concat({"Error: Blank ", what, " Name found "});
    // For example, key "A12" and table "item" give "Error: Blank Item Name found (code 'A12' of
    // item)_".
    text += concat({"(code '", source.key, "' of ", source.table, ")"});
    append({kind, EntryCause::BlankName, std::move(source), {}, "blank name", std::move(text)},
           kSeparatorText);
}

void ConversionLog::columnMissing(RecordKind kind, SourceRef source, std::string_view consequence) {
    // Here the source's key holds the column's name, not a row's key.
    std::string text = concat({"Column ", source.key, " missing from ", source.table, ": "});
    text += consequence;
    append({kind,
            EntryCause::Message,
            std::move(source),
            {},
            std::string(consequence),
            std::move(text)},
           kSeparatorText);
}

void ConversionLog::connectFailed(std::string_view reason) {
    append({RecordKind::Engine,
            EntryCause::Message,
            {},
            {},
            std::string(reason),
            withCause("Unable to connect to database.", reason)},
           kSeparatorText);
}

void ConversionLog::engineNotInstalled(std::string_view reason) {
    append({RecordKind::Engine,
            EntryCause::Message,
            {},
            {},
            std::string(reason),
            withCause("Error: Pelm is not correctly installed on this PC.", reason)},
           kSeparatorText);
}

void ConversionLog::storeProblem(const source::StoreProblem& problem) {
    using Kind = source::StoreProblem::Kind;
    std::string text;
    switch (problem.kind) {
    case Kind::Open:
        text = "Error in OpenDBCon: " + problem.description;
        break;
    case Kind::Index:
        text = "Error creating index: " + problem.description;
        break;
    case Kind::Query:
        text = "Error : " + problem.description;
        break;
    case Kind::Table:
    case Kind::Value:
        text = "Marg export, " + problem.table + ": " + problem.description;
        // The count is shown only when nonzero; 3 gives " [3 records affected]".
        if (problem.records != 0) {
            text += " [" + std::to_string(problem.records) + " records affected]";
        }
        break;
    }
    // The source carries the problem's table with an empty key.
    append({RecordKind::Store,
            EntryCause::Message,
            {problem.table, {}},
            {},
            problem.description,
            std::move(text)},
           kSeparatorText);
}

void ConversionLog::add(std::string_view entryText) {
    append({RecordKind::Other,
            EntryCause::Message,
            {},
            {},
            std::string(entryText),
            std::string(entryText)},
           kSeparatorText);
}

void ConversionLog::appendErrorText(std::string_view errorText, RecordKind kind) {
    // For example, "a_b_c" becomes three entries, "a_", "b_" and "c", the last without a
    // separator; an empty text appends nothing, and "a_" gives exactly one entry.
    while (!errorText.empty()) {
        const std::size_t end = errorText.find(kSeparator);
        const std::string_view piece = errorText.substr(0, end);
        const bool separated = end != std::string_view::npos;
        append({kind, EntryCause::Message, {}, {}, std::string(piece), std::string(piece)},
               separated ? kSeparatorText : std::string_view{});
        // Drops the piece together with its "_", or everything when no "_" is left.
        errorText.remove_prefix(separated ? end + 1 : errorText.size());
    }
}

void ConversionLog::replace(std::string_view errorText, RecordKind kind) {
    // clear empties the text and the entries only; the before-entry hook stays set.
    clear();
    appendErrorText(errorText, kind);
}

void ConversionLog::clear() {
    m_text.clear();
    m_entries.clear();
}

std::string ConversionLog::displayText() const {
    std::string text;
    for (const LogEntry& entry : m_entries) {
        std::string_view line = entry.text;
        // Only one trailing character is stripped, so an entry ending in "__" keeps one "_"; CR LF
        // endings lose both characters through the next check.
        if (!line.empty() && (line.back() == kSeparator || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        if (line.size() >= 1 && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A line feed goes between lines only, so there is none after the last.
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

bool ConversionLog::isBlank() const {
    // Judged on the joined text, not on the number of entries.
    return rules::isBlank(m_text);
}

std::map<RecordKind, std::size_t> ConversionLog::countByKind() const {
    std::map<RecordKind, std::size_t> counts;
    for (const LogEntry& entry : m_entries) {
        ++counts[entry.kind];
    }
    return counts;
}

std::size_t ConversionLog::count(RecordKind kind, EntryCause cause) const {
    std::size_t n = 0;
    for (const LogEntry& entry : m_entries) {
        if (entry.kind == kind && entry.cause == cause) {
            ++n;
        }
    }
    return n;
}

LogFileResult ConversionLog::writeFile(std::string_view storeErrorText) {
    const std::optional<std::filesystem::path> folder = temporaryFolder();
    if (!folder) {
        // The store error text is appended here too, so the log in memory holds it whether or not
        // a folder was found; the result's path stays empty.
        appendErrorText(storeErrorText, RecordKind::Store);
        return {false,
                {},
                "no temporary folder: TEMP and TMPDIR are not set and the system "
                "has none"};
    }
    return writeFile(storeErrorText, *folder, std::chrono::system_clock::now());
}

LogFileResult ConversionLog::writeFile(std::string_view storeErrorText,
                                       const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point now) {
    // The name comes from the given time, so two writes within the same second go to one file, the
    // later overwriting the earlier.
    return writeFileTo(storeErrorText, folder / logFileName(now));
}

LogFileResult ConversionLog::writeFileTo(std::string_view storeErrorText,
                                         const std::filesystem::path& file) {
    // The text is appended before the file is even opened, and each call appends it again.
    appendErrorText(storeErrorText, RecordKind::Store);
    LogFileResult result;
    result.path = file;

    // Every "_" ends a line, including one inside a name or an engine message: the file has
    // always been read that way.
    std::string contents;
    // Each separator grows from one byte to two; room is reserved for about one in sixteen
    // characters, plus the final CR LF.
    contents.reserve(m_text.size() + m_text.size() / 16 + 2);
    for (char c : m_text) {
        if (c == kSeparator) {
            contents += kLineBreak;
        } else {
            contents += c;
        }
    }
    // A line break follows the last piece too, so a text ending in "_" ends with an empty line.
    contents += kLineBreak;

    std::ofstream out(result.path, std::ios::binary | std::ios::trunc);
    if (!out) {
        // errno is captured at once, before building the message can change it.
        const int error = errno;
        result.error = "cannot create the conversion log file " + result.path.string() + ": " +
                       std::strerror(error);
        return result;
    }
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    // Closing flushes the buffered contents, so a failed write shows in the stream's state only
    // after close.
    if (!out) {
        result.error = "cannot write the conversion log file " + result.path.string();
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<std::filesystem::path> temporaryFolder() {
    if (auto folder = environmentFolder("TEMP")) {
        return folder;
    }
    if (auto folder = environmentFolder("TMPDIR")) {
        return folder;
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing, which keeps writeFile free of
    // exceptions.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty()) {
        return std::nullopt;
    }
    return folder;
}

std::string logFileName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; with zero padding the name
    // is 33 characters for a four-digit year, well within the buffer.
    std::snprintf(buffer, sizeof buffer, "MargErrorList_%04d%02d%02d_%02d%02d%02d.txt",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return buffer;
}

} // namespace vantrel::conversion

// The conversion log of one import run: everything that went wrong and did not stop the run.
// It keeps two views of the same entries: the exact text the user reads (each entry followed by
// the separator "_", written one entry per line to a file), and one structured record per entry
// (kind of record, source table and key, name, reason) for counting and tracing refusals.
//
// Importers never build log text themselves: they call the one function for what happened
// (refused, voucherRefused, recordFailed, ...), which writes both views. Only this module knows
// the entry texts and the separator.
#pragma once

#include "source/marg_store.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::conversion {

// What kind of record an entry is about.
enum class RecordKind {
    AccountGroup,
    Ledger,
    Broker,
    Item,
    MaterialCentre,
    SaleType,
    PurchaseType,
    BillSundry,
    InventoryVoucher,
    AccountingVoucher,
    Store,  // the Marg export store: opening, indexes, failed queries
    Engine, // connecting to the target engine
    Other,  // a text added as it stands
};

// A short English name of the kind ("Account Group", "Ledger", ...), for summaries.
std::string_view kindName(RecordKind kind);

// What happened to the record.
enum class EntryCause {
    EngineRefused,  // handed to the engine, which refused it
    NotSent,        // refused before it was handed over (a voucher the rules cannot send)
    RecordFailed,   // an unexpected error while converting this one record
    ImporterFailed, // an unexpected error that ended a whole importer
    BlankName,      // a source row without a name, skipped
    Message,        // an error text from elsewhere (store, engine connection), or add()
};

// Where a record came from: the Marg table and the row's key there (code, ordno, vcode, ...).
struct SourceRef {
    std::string table;
    std::string key;
};

// How a voucher is named in the log.
struct VoucherRef {
    std::string typeName; // the display name of the voucher type; blank for orders, quotations
    std::string number;   // the voucher or entry number as the entry form asks for
    std::string date;     // the voucher date as read
};

// Why a voucher was not handed to the engine.
enum class VoucherProblem { TooManyItems, TotalBelowZero, PartlyAdjustedAgainstChallan };

// One entry of the log.
struct LogEntry {
    RecordKind kind = RecordKind::Other;
    EntryCause cause = EntryCause::Message;
    SourceRef source;
    std::string name;   // the record's name (voucher number for vouchers); may be empty
    std::string reason; // the engine's message or the error's description
    std::string text;   // exactly what was appended to the log text, separator included
};

// The result of writing the log file. `ok` false means nothing usable was written and `error`
// says why (naming the path); `path` is the file meant in both cases.
struct LogFileResult {
    bool ok = false;
    std::filesystem::path path;
    std::string error;
};

class ConversionLog {
public:
    // The entry separator.
    static constexpr char kSeparator = '_';

    // The engine refused a master record: "<Kind> Name : <name> - <message>_" ("Account Group
    // Name : ", "Ledger Name : ", "Salesman Name : " for brokers, "Item Name : ", "Material
    // Centre : ", "Bill Sundry Name : "). Sale and purchase types ("ST Name : ", "PT Name : ")
    // end with CR LF instead of the separator. REQUIRES: a master kind (AccountGroup to
    // BillSundry); any other kind is logged as "<kindName> Name : ...".
    void refused(RecordKind kind,
                 SourceRef source,
                 std::string_view name,
                 std::string_view engineMessage);

    // The engine refused a voucher: "<type> voucher with Vch No : <number> on <date> - <msg>_".
    void voucherRefused(RecordKind kind,
                        SourceRef source,
                        const VoucherRef& voucher,
                        std::string_view engineMessage);

    // An inventory voucher the rules do not send: "<type> voucher with Vch No : <number> - " and
    // the fixed sentence of the problem, then "_". The date is not part of this entry.
    void voucherNotSent(SourceRef source, const VoucherRef& voucher, VoucherProblem problem);

    // An unexpected error while converting one master row: "RTE error while importing " + " " +
    // name + "[Account Group]" / "[ledger]" / "[item]" / "[Material Center]" + ": " +
    // description + "_". Other master kinds get "[<kindName>]".
    void recordFailed(RecordKind kind,
                      SourceRef source,
                      std::string_view name,
                      std::string_view description);

    // An unexpected error while converting one voucher. Accounting: "RTE error while importing "
    // + " " + "<type> voucher with Vch No : <number> on <date>" + ": " + description + "_";
    // inventory: the same beginning with "Error while importing " instead.
    void voucherFailed(RecordKind kind,
                       SourceRef source,
                       const VoucherRef& voucher,
                       std::string_view description);

    // An unexpected error that ended a whole importer: the importer's fixed beginning ("RTE error
    // while importing Accounts group", "RTE while importing ledgers ", "... items ", "... material
    // centers ", "... inventory vouchers ", "... accounting vouchers ") directly followed by the
    // description and "_".
    void importerFailed(RecordKind kind, std::string_view description, SourceRef source = {});

    // A source row without a name: "Error: Blank Item Name found " or "Error: Blank Ledger Name
    // found ", then "(code '<key>' of <table>)" and the separator.
    // REQUIRES: kind Item or Ledger; other kinds use the kind's name in place of Item.
    void blankName(RecordKind kind, SourceRef source);

    // A column the export lacks, which the importer reads as its default for every record
    // instead of failing each one: "Column <column> missing from <table>: <consequence>_".
    // `source` names the table and, as its key, the column.
    void columnMissing(RecordKind kind, SourceRef source, std::string_view consequence);

    // The engine could not open the company: "Unable to connect to database.", then the cause
    // when one is given (ending in "."), then "_".
    void connectFailed(std::string_view reason = {});

    // The engine is missing or unusable: "Error: Pelm is not correctly installed on this PC.",
    // then the cause when one is given, then "_".
    void engineNotInstalled(std::string_view reason = {});

    // A problem the export store met, as an entry of kind Store: "Error in OpenDBCon: <d>_" for
    // an opening that failed, "Error creating index: <d>_" for an index statement, "Error : <d>_"
    // for a failed query, and "Marg export, <table>: <d> [<n> records affected]_" for what is
    // wrong with a table's file or its values (the count only when the store could tell).
    void storeProblem(const source::StoreProblem& problem);

    // Appends any entry text followed by "_", as a Message of kind Other.
    void add(std::string_view entryText);

    // Appends an error text another part of the program built in this log's form (entries that
    // end in "_", such as the store error text), as it stands. Each "_"-terminated piece, and a
    // last piece without one, becomes one record of `kind`.
    void appendErrorText(std::string_view errorText, RecordKind kind);

    // Empties the log and then holds `errorText` as appendErrorText would.
    void replace(std::string_view errorText, RecordKind kind = RecordKind::Other);

    void clear();

    // True when no entry was appended (or only blanks were).
    bool isBlank() const;

    const std::string& text() const { return m_text; }

    // The entries one per line, for a message: each entry's text without its separator, lines
    // joined by a line feed.
    std::string displayText() const;

    const std::vector<LogEntry>& entries() const { return m_entries; }

    // How many entries there are of each kind (kinds without entries are absent).
    std::map<RecordKind, std::size_t> countByKind() const;

    // How many entries of `kind` have `cause`.
    std::size_t count(RecordKind kind, EntryCause cause) const;

    // Appends the store error text to the log (so its entries come after the run's), then writes
    // the log to "<folder>/MargErrorList_YYYYMMDD_HHMMSS.txt", one line per "_"-separated piece
    // (a log ending in "_" gives an empty last line), each line followed by CR LF, in UTF-8
    // without a byte-order mark. An existing file of that name is overwritten. The folder is
    // temporaryFolder() and the time the local time now unless given. Never throws: a folder
    // that cannot be found or a file that cannot be written is an error result.
    LogFileResult writeFile(std::string_view storeErrorText);
    LogFileResult writeFile(std::string_view storeErrorText,
                            const std::filesystem::path& folder,
                            std::chrono::system_clock::time_point now);

    // The same, to a file of the caller's choosing (the command line's --log).
    LogFileResult writeFileTo(std::string_view storeErrorText, const std::filesystem::path& file);

    // Called before each entry is added. A pipeline with a save in flight settles it first, so
    // that the entries keep the order of the records. An empty hook removes it.
    void setBeforeEntry(std::function<void()> hook) { m_beforeEntry = std::move(hook); }

private:
    void append(LogEntry entry, std::string_view separator);

    std::function<void()> m_beforeEntry;
    std::string m_text;
    std::vector<LogEntry> m_entries;
};

// The folder the log file goes to: $TEMP, else $TMPDIR, else the system's temporary folder (an
// empty variable counts as unset). std::nullopt when none can be found.
std::optional<std::filesystem::path> temporaryFolder();

// "MargErrorList_YYYYMMDD_HHMMSS.txt" for `now` in local time.
std::string logFileName(std::chrono::system_clock::time_point now);

} // namespace vantrel::conversion

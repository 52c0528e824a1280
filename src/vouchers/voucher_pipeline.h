// The one way a voucher importer hands a voucher to the engine and accounts for it: every
// voucher read is counted once as saved, refused (by the engine or by a check of the rules),
// failed or skipped, and every outcome but a save gets exactly one log entry. The voucher
// counterpart of conversion::RecordPipeline.
#pragma once


#include "conversion/conversion_context.h"
#include "conversion/conversion_log.h"
#include "conversion/import_counts.h"
#include "source/keyed_collection.h"
#include "target/engine.h"
#include "vouchers/voucher_selection.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::vouchers {

// AlreadySaved: refused because the company holds the voucher already (counted as refused and
// as already present).
enum class VoucherOutcome { Saved, AlreadySaved, Refused, NotSent, Failed, Skipped, Stopped };

class VoucherPipeline {
public:
    // `context` must outlive the pipeline.
    VoucherPipeline(conversion::ConversionContext& context, conversion::RecordKind kind);
    ~VoucherPipeline();
    VoucherPipeline(const VoucherPipeline&) = delete;
    VoucherPipeline& operator=(const VoucherPipeline&) = delete;

    // Hands one finished document to the engine. A refusal is logged as `voucher` (its number
    // the one the document carries); an answer that the company cannot be written sets
    // context.unwritableCompany.
    VoucherOutcome save(const conversion::SourceRef& source,
                        const conversion::VoucherRef& voucher,
                        target::VoucherType type,
                        const std::string& text);
    // As save, but when the context lets saves overlap, the engine takes the document on its
    // own thread and this returns at once; `settled` learns the outcome once the engine has
    // answered and the pipeline has accounted for it (before the next entry of the log, the
    // next engine call, or the end of the walk).
    void send(conversion::SourceRef source,
              conversion::VoucherRef voucher,
              target::VoucherType type,
              std::string text,
              std::function<void(VoucherOutcome)> settled = {});
    // Waits for the voucher in flight, if any, and accounts for it.
    void settle();

    // A voucher the rules do not send.
    void notSent(const conversion::SourceRef& source,
                 const conversion::VoucherRef& voucher,
                 conversion::VoucherProblem problem);
    // A voucher abandoned by an error while it was built or saved.
    void failed(const conversion::SourceRef& source,
                const conversion::VoucherRef& voucher,
                std::string_view description);
    // A row that is not a voucher to import; counted under `typeName` too when one is given.
    void skipped(const std::string& typeName = {});
    // An error around the vouchers that ends the importer.
    void importerFailed(std::string_view description);

    bool stopped() const { return m_context.unwritableCompany.has_value(); }

    const conversion::ImportCounts& counts() const { return m_counts; }

private:
    class SaveThread;
    class SettlingPort;
    struct InFlight;

    void tally(std::size_t conversion::ImportCounts::*field);
    // Counts one voucher of the type named `typeName` as well (nothing for a blank name).
    void tallyType(const std::string& typeName, std::size_t conversion::ImportCounts::*field);
    VoucherOutcome account(const conversion::SourceRef& source,
                           const conversion::VoucherRef& voucher,
                           const std::string& typeName,
                           const target::Status& status);
    void startOverlap();
    void endOverlap();

    conversion::ConversionContext& m_context;
    conversion::RecordKind m_kind;
    conversion::ImportCounts m_counts;
    std::unique_ptr<SaveThread> m_thread;
    std::unique_ptr<SettlingPort> m_port;
    std::unique_ptr<InFlight> m_inFlight;
    target::EnginePort* m_engine = nullptr; // the engine itself while saves overlap
};

// Runs a voucher importer's walk: `prepare` (which fills `keys`; an error there, or no company
// connected, is the importer's one entry), then `importKey(key, position, total)` for every key
// in order until the company cannot be written, then clears the voucher-date label.
void walkVouchers(
    VoucherPipeline& pipeline,
    conversion::ConversionContext& context,
    const source::KeyedSet& keys,
    const std::function<void()>& prepare,
    const std::function<void(const std::string&, std::size_t, std::size_t)>& importKey);

// Accounts for the vouchers no date range can select (see voucher_selection.h): each is read and
// failed with an entry saying why, so a voucher whose date the export lost is never dropped
// without a word. Nothing is reported when the question itself could not be answered: the
// selection that ran before it answered, so the store's own entry already tells of that.
void reportUndated(VoucherPipeline& pipeline,
                   std::string_view table,
                   const std::optional<std::vector<UndatedVoucher>>& undated,
                   const std::function<target::VoucherType(const std::string&)>& typeOfLetter);

} // namespace vantrel::vouchers

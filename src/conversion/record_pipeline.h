// The one way an importer hands a record to the engine and accounts for it: every record read is
// counted once as saved, refused, failed or skipped, and every outcome but a save gets the log
// entry its kind calls for. Importers never throw: what goes wrong inside one record is that
// record's entry, what goes wrong around the records ends the importer with one entry.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/conversion_log.h"
#include "conversion/import_counts.h"
#include "target/engine.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::conversion {

// One master record ready for the engine.
struct MasterRecord {
    target::MasterType type = 0;
    std::string name; // as sent; a refusal entry names it
    std::string xml;
};

enum class RecordOutcome {
    Saved,
    Refused,
    Failed,
    Skipped,
    Stopped, // not tried: the company cannot be written (context().unwritableCompany)
};

class RecordPipeline {
public:
    // Builds a record; fills `name` as soon as it knows it, so that an error met later names the
    // record. Returns std::nullopt when a rule leaves the row out. May throw: the error becomes
    // the record's entry.
    using Build = std::function<std::optional<MasterRecord>(std::string& name)>;

    // `context` must outlive the pipeline.
    RecordPipeline(ConversionContext& context, RecordKind kind);

    // False, with the importer's one entry, when no company is connected.
    bool engineReady();

    // Reads, builds and saves one record from `source`. A record whose name is blank is never
    // sent: it gets a blank-name entry naming `source`.
    RecordOutcome convert(const SourceRef& source, const Build& build);

    // Saves a record built without a source row of its own (a fixed record, a broker met on the
    // way) and counts it as read.
    RecordOutcome save(const SourceRef& source, const MasterRecord& record);

    // A row read and abandoned with `description` (a row without a code, a name that cannot be
    // read), or left out by a rule.
    void failed(const SourceRef& source, std::string_view name, std::string_view description);
    void skipped();
    // A row without a name: never sent, reported on its own.
    void blankName(const SourceRef& source);

    // An error around the records that ends the importer: one entry.
    void importerFailed(std::string_view description, const SourceRef& source = {});

    // Runs an importer's body; whatever escapes it is the importer's one entry.
    void run(const std::function<void()>& body);

    const ImportCounts& counts() const { return m_counts; }

    // True once the company cannot be written: the importer's loop may end early, and every
    // record handed over from then on is neither sent nor counted.
    bool stopped() const { return m_context.unwritableCompany.has_value(); }

    ConversionContext& context() { return m_context; }

private:
    RecordOutcome hand(const SourceRef& source, const MasterRecord& record);
    // Counts one record here and in the run's counts of this kind.
    void tally(std::size_t ImportCounts::*field);

    ConversionContext& m_context;
    RecordKind m_kind;
    ImportCounts m_counts;
};

// The description of an error caught as `error`, for a log entry.
std::string describe(const std::exception_ptr& error);

} // namespace vantrel::conversion

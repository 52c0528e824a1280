/*
 * Counts and logs each Marg record of one kind and hands it to the Pelm engine. convert runs a
 * builder supplied by the importer. save takes a finished record. failed, skipped and blankName
 * record outcomes decided elsewhere. Except for a stop, each of these paths counts one read and
 * exactly one of saved, refused, failed or skipped. Each count goes both to this pipeline and to
 * the context's counts for its kind, which keeps ImportCounts::balances true. run wraps an
 * importer's body so that an exception escaping it is logged as the importer's failure.
 */
#include "conversion/record_pipeline.h"

#include "rules/value_rules.h"

namespace vantrel::conversion {

// `error` must hold an exception. A std::exception gives its what() text; anything else gives a
// fixed text.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

RecordPipeline::RecordPipeline(ConversionContext& context, RecordKind kind)
    : m_context(context), m_kind(kind) {}

// The caller picks the field, for example &ImportCounts::saved. Both this pipeline's count and the
// run-wide count for m_kind go up by one.
void RecordPipeline::tally(std::size_t ImportCounts::*field) {
    ++(m_counts.*field);
    ++(m_context.counts[m_kind].*field);
}

bool RecordPipeline::engineReady() {
    if (m_context.engine != nullptr) {
        return true;
    }
    // Only logs the failure; no record is counted.
    importerFailed("no Pelm company is connected");
    return false;
}

RecordOutcome RecordPipeline::convert(const SourceRef& source, const Build& build) {
    if (stopped()) {
        return RecordOutcome::Stopped;
    }
    tally(&ImportCounts::read);
    std::string name;
    std::optional<MasterRecord> record;
    try {
        // The builder fills `name` as it goes. A throw after that point still logs the name; a
        // throw before it logs an empty name.
        record = build(name);
    } catch (...) {
        tally(&ImportCounts::failed);
        m_context.log.recordFailed(m_kind, source, name, describe(std::current_exception()));
        return RecordOutcome::Failed;
    }
    // An empty result means a rule left the row out. It is counted as skipped and not logged.
    if (!record) {
        tally(&ImportCounts::skipped);
        return RecordOutcome::Skipped;
    }
    return hand(source, *record);
}

RecordOutcome RecordPipeline::save(const SourceRef& source, const MasterRecord& record) {
    if (stopped()) {
        return RecordOutcome::Stopped;
    }
    tally(&ImportCounts::read);
    return hand(source, record);
}

RecordOutcome RecordPipeline::hand(const SourceRef& source, const MasterRecord& record) {
    // A master without a name can never be found again by the records that name it; it is
    // reported against its code instead of being sent for the engine to refuse or misname.
    if (rules::isBlank(record.name)) {
        tally(&ImportCounts::failed);
        m_context.log.blankName(m_kind, source);
        return RecordOutcome::Failed;
    }
    // This check is made for each record, so a missing engine makes every record count as failed.
    if (m_context.engine == nullptr) {
        tally(&ImportCounts::failed);
        m_context.log.recordFailed(m_kind, source, record.name, "no Pelm company is connected");
        return RecordOutcome::Failed;
    }
    // The status is read in order: ok, unrecoverable, raised, and otherwise refused. An
    // unrecoverable status also stores the engine's message in the context.
    const target::Status saved = m_context.pelm().savemasterfromxml(record.type, record.xml);
    if (saved.ok) {
        tally(&ImportCounts::saved);
        return RecordOutcome::Saved;
    }
    if (saved.unrecoverable) {
        tally(&ImportCounts::failed);
        m_context.log.recordFailed(m_kind, source, record.name,
                                   "the company cannot be written, so the import stops here: " +
                                       saved.message);
        m_context.unwritableCompany = saved.message;
        return RecordOutcome::Failed;
    }
    if (saved.raised) {
        tally(&ImportCounts::failed);
        m_context.log.recordFailed(m_kind, source, record.name,
                                   "the engine failed while saving it: " + saved.message);
        return RecordOutcome::Failed;
    }
    // Here refused counts only engine refusals; refusedBeforeSaving and alreadyPresent are not
    // tallied in this method.
    tally(&ImportCounts::refused);
    m_context.log.refused(m_kind, source, record.name, saved.message);
    return RecordOutcome::Refused;
}

// Records an outcome decided outside convert or save. It counts the read too, so the record must
// not also have passed through those methods.
void RecordPipeline::failed(const SourceRef& source,
                            std::string_view name,
                            std::string_view description) {
    tally(&ImportCounts::read);
    tally(&ImportCounts::failed);
    m_context.log.recordFailed(m_kind, source, name, description);
}

void RecordPipeline::skipped() {
    tally(&ImportCounts::read);
    tally(&ImportCounts::skipped);
}

void RecordPipeline::blankName(const SourceRef& source) {
    tally(&ImportCounts::read);
    tally(&ImportCounts::failed);
    m_context.log.blankName(m_kind, source);
}

void RecordPipeline::importerFailed(std::string_view description, const SourceRef& source) {
    m_context.log.importerFailed(m_kind, description, source);
}

void RecordPipeline::run(const std::function<void()>& body) {
    try {
        // Records counted before an exception keep their counts. The exception itself adds no
        // count, only an importer-failure log entry.
        body();
    } catch (...) {
        importerFailed(describe(std::current_exception()));
    }
}

} // namespace vantrel::conversion

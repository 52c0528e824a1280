/*
 * Counts and logs each voucher an importer reads, and saves vouchers through the engine. When the
 * context asks for overlapping saves and an engine is connected, the saves run on a save thread
 * while the caller builds the next voucher; otherwise they run at once. During overlap the
 * context's engine is replaced by a port that first settles the voucher in flight, and the log
 * settles before every entry, so the engine still meets one call at a time and counts and entries
 * stay in voucher order. send hands a voucher over, settle waits for its answer and accounts for
 * it, and save does both. walkVouchers drives an importer over its keys, and reportUndated logs
 * vouchers without a date.
 */
#include "vouchers/voucher_pipeline.h"

#include "conversion/record_pipeline.h"
#include "rules/value_rules.h"
#include "vouchers/voucher_types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vantrel::vouchers {

using conversion::ImportCounts;

// The one thread the engine's voucher saves run on while saves overlap: one save at a time,
// taken in the order given.
class VoucherPipeline::SaveThread {
public:
    // m_thread is declared last, so every other member is initialised before run starts on it.
    explicit SaveThread(target::EnginePort& engine)
        : m_engine(engine), m_thread([this] { run(); }) {}

    ~SaveThread() {
        {
            // quit is set under the mutex, so run cannot test it and then miss the notification.
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        // A text already started is still saved before run returns, because run takes pending work
        // before it looks at quit.
        m_thread.join();
    }

    SaveThread(const SaveThread&) = delete;
    SaveThread& operator=(const SaveThread&) = delete;

    void start(target::VoucherType type, const std::string& text) {
        {
            const std::lock_guard lock(m_mutex);
            m_type = type;
            // Only a pointer is kept, so the caller's string must outlive the answer; the pipeline
            // keeps it in its InFlight until settle has the answer.
            m_text = &text;
            m_answered = false;
            // Both hints change together with the fields they mirror, under the same lock.
            m_answeredHint.store(false, std::memory_order_release);
            m_workHint.store(true, std::memory_order_release);
        }
        m_changed.notify_all();
    }

    target::Status answer() {
        // A small voucher is saved in a few microseconds: waiting for it by spinning a moment
        // spares the two threads a sleep and a wake-up each, which would cost more than the save.
        spinUntil(m_answeredHint);
        std::unique_lock lock(m_mutex);
        // The spin only shortens the wait, because m_answered under the mutex decides; a spin that
        // runs out falls back to sleeping on the condition.
        m_changed.wait(lock, [this] { return m_answered; });
        // The status is moved out, so each answer hands over the status of the start before it.
        return std::move(m_status);
    }

private:
    static void spinUntil(const std::atomic<bool>& flag) {
        // The loop makes at most kSpins pauses and ends as soon as the flag is seen.
        for (int spin = 0; spin < kSpins && !flag.load(std::memory_order_acquire); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
    }

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Spins for work without holding the lock only when none is waiting and no quit is
            // asked, then waits on the condition as usual.
            if (m_text == nullptr && !m_quit) {
                lock.unlock();
                spinUntil(m_workHint);
                lock.lock();
            }
            m_changed.wait(lock, [this] { return m_quit || m_text != nullptr; });
            // No text is waiting here only when quit was asked, so pending work always goes before
            // quitting.
            if (m_text == nullptr) {
                return;
            }
            // Clearing the slot means the same text is never saved twice; clearing the work hint
            // makes the next spin wait for new work.
            const std::string* text = std::exchange(m_text, nullptr);
            m_workHint.store(false, std::memory_order_release);
            target::VoucherType type = m_type;
            // The lock is released during the save, so start and answer are not held up by it.
            lock.unlock();
            target::Status status;
            // Any exception becomes an error status, so the thread keeps running and answer always
            // gets a status.
            try {
                status = m_engine.SaveVchFromXML(type, *text);
            } catch (const std::exception& e) {
                status = target::Status::error(e.what());
            } catch (...) {
                status = target::Status::error("unknown error");
            }
            lock.lock();
            m_status = std::move(status);
            // The status is stored before m_answered is set under the same lock, so answer never
            // reads the flag without the status.
            m_answered = true;
            m_answeredHint.store(true, std::memory_order_release);
            m_changed.notify_all();
        }
    }

    target::EnginePort& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::string* m_text = nullptr;
    target::VoucherType m_type = 0;
    target::Status m_status;
    // Starts true, so an answer asked before any start returns at once.
    bool m_answered = true;
    bool m_quit = false;
    // Hints for spinning, set with the fields they mirror; the fields under the mutex decide.
    std::atomic<bool> m_answeredHint{true};
    std::atomic<bool> m_workHint{false};
    static constexpr int kSpins = 4000;
    std::thread m_thread;
};

// Stands for the engine while saves overlap: any other call waits for the voucher in flight,
// so the engine still meets its calls one at a time and in their order.
class VoucherPipeline::SettlingPort final : public target::EnginePort {
public:
    SettlingPort(target::EnginePort& engine, VoucherPipeline& pipeline)
        : m_engine(engine), m_pipeline(pipeline) {}

    // Each call settles the voucher in flight before it reaches the engine, so a master save, a
    // lookup or a query never runs beside a voucher save.
    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        m_pipeline.settle();
        return m_engine.savemasterfromxml(type, xml);
    }

    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        m_pipeline.settle();
        return m_engine.SaveVchFromXML(type, xml);
    }

    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override {
        m_pipeline.settle();
        return m_engine.mastername2code(name, type);
    }

    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                        target::VoucherType type) override {
        m_pipeline.settle();
        return m_engine.SaveVchSeriesForMultiSeriesCreation(seriesName, type);
    }

    target::Status ExecuteQuery(const std::string& sql) override {
        m_pipeline.settle();
        return m_engine.ExecuteQuery(sql);
    }

    // This method is const, yet it settles through the pipeline reference, because reading
    // properties is also an engine call.
    target::CompanyProperties companyProperties() const override {
        m_pipeline.settle();
        return m_engine.companyProperties();
    }

private:
    target::EnginePort& m_engine;
    VoucherPipeline& m_pipeline;
};

// Owns the text the save thread reads through a pointer, and everything settle needs to account
// for the answer and call back.
struct VoucherPipeline::InFlight {
    conversion::SourceRef source;
    conversion::VoucherRef voucher;
    std::string typeName;
    std::string text;
    std::function<void(VoucherOutcome)> settled;
};

VoucherPipeline::VoucherPipeline(conversion::ConversionContext& context,
                                 conversion::RecordKind kind)
    : m_context(context), m_kind(kind) {
    // Overlap needs an engine; without one, each send logs a failure at once.
    if (m_context.overlapVoucherSaves && m_context.engine != nullptr) {
        startOverlap();
    }
}

VoucherPipeline::~VoucherPipeline() {
    // Settles the last voucher and gives the engine back before the members are destroyed.
    endOverlap();
}

void VoucherPipeline::startOverlap() {
    // The real engine is kept before the context's engine is replaced, because the port and the
    // thread call it directly.
    m_engine = m_context.engine;
    m_thread = std::make_unique<SaveThread>(*m_engine);
    m_port = std::make_unique<SettlingPort>(*m_engine, *this);
    m_context.engine = m_port.get();
    // Every log entry settles first, so a voucher's own entry is written before any entry that
    // follows it.
    m_context.log.setBeforeEntry([this] { settle(); });
}

void VoucherPipeline::endOverlap() {
    if (!m_thread) {
        return;
    }
    // Settling happens while the hook and the port are still in place, so the last voucher is
    // accounted like any other.
    settle();
    m_context.log.setBeforeEntry({});
    // The run may have let the engine go meanwhile; it is given back only if it is still there.
    if (m_context.engine == m_port.get()) {
        m_context.engine = m_engine;
    }
    // The thread is joined before the port goes; no save is in flight by then.
    m_thread.reset();
    m_port.reset();
    m_engine = nullptr;
}

// field points at one counter, which is raised both in this pipeline's counts and in the context's
// counts for its record kind.
void VoucherPipeline::tally(std::size_t ImportCounts::*field) {
    ++(m_counts.*field);
    ++(m_context.counts[m_kind].*field);
}

void VoucherPipeline::tallyType(const std::string& typeName,
                                std::size_t ImportCounts::*field) {
    // A voucher without a type name is counted in the totals only.
    if (!typeName.empty()) {
        ++(m_context.voucherTypeCounts[typeName].*field);
    }
}

VoucherOutcome VoucherPipeline::save(const conversion::SourceRef& source,
                                     const conversion::VoucherRef& voucher,
                                     target::VoucherType type,
                                     const std::string& text) {
    VoucherOutcome outcome = VoucherOutcome::Stopped;
    // The callback sets outcome either when send accounts at once or when settle accounts later;
    // the settle below makes sure it has run before this returns.
    send(source, voucher, type, text, [&outcome](VoucherOutcome o) { outcome = o; });
    settle();
    return outcome;
}

void VoucherPipeline::send(conversion::SourceRef source,
                           conversion::VoucherRef voucher,
                           target::VoucherType type,
                           std::string text,
                           std::function<void(VoucherOutcome)> settled) {
    // Settling first keeps at most one voucher in flight, and the earlier voucher's callback runs
    // before this one is taken.
    settle();
    const auto tell = [&settled](VoucherOutcome outcome) {
        if (settled) {
            settled(outcome);
        }
    };
    if (stopped()) {
        tell(VoucherOutcome::Stopped);
        return;
    }
    // Orders and quotations have no name in the log; the summary names them by their document.
    const std::string typeName =
        voucher.typeName.empty() ? std::string(elementName(type)) : voucher.typeName;
    // The read is counted before the engine check, so with no engine the voucher counts as both
    // read and failed.
    tally(&ImportCounts::read);
    tallyType(typeName, &ImportCounts::read);
    if (m_context.engine == nullptr) {
        tally(&ImportCounts::failed);
        tallyType(typeName, &ImportCounts::failed);
        m_context.log.voucherFailed(m_kind, source, voucher, "no Pelm company is connected");
        tell(VoucherOutcome::Failed);
        return;
    }
    if (!m_thread) {
        target::VoucherType asked = type;
        // Without a save thread the save is synchronous and is accounted at once.
        const target::Status status = m_context.pelm().SaveVchFromXML(asked, text);
        tell(account(source, voucher, typeName, status));
        return;
    }
    // The InFlight stays on the heap until settle takes it, so the text the thread points at does
    // not move.
    m_inFlight = std::make_unique<InFlight>(InFlight{std::move(source), std::move(voucher),
                                                     typeName, std::move(text),
                                                     std::move(settled)});
    m_thread->start(type, m_inFlight->text);
}

void VoucherPipeline::settle() {
    if (!m_inFlight) {
        return;
    }
    // Taken off first: accounting for it writes to the log, which settles again.
    const std::unique_ptr<InFlight> done = std::move(m_inFlight);
    const target::Status status = m_thread->answer();
    const VoucherOutcome outcome = account(done->source, done->voucher, done->typeName, status);
    // The callback runs only after the counts and the log entry are written.
    if (done->settled) {
        done->settled(outcome);
    }
}

VoucherOutcome VoucherPipeline::account(const conversion::SourceRef& source,
                                        const conversion::VoucherRef& voucher,
                                        const std::string& typeName,
                                        const target::Status& status) {
    // A save needs ok and a blank message: ok with a message of blanks counts as saved, while ok
    // with any text is a refusal.
    if (status.ok && rules::isBlank(status.message)) {
        tally(&ImportCounts::saved);
        tallyType(typeName, &ImportCounts::saved);
        return VoucherOutcome::Saved;
    }
    // Unrecoverable overrides every case except a clean save, and its message is kept in the
    // context as unwritableCompany.
    if (status.unrecoverable) {
        tally(&ImportCounts::failed);
        tallyType(typeName, &ImportCounts::failed);
        m_context.log.voucherFailed(m_kind, source, voucher,
                                    "the company cannot be written, so the import stops here: " +
                                        status.message);
        m_context.unwritableCompany = status.message;
        return VoucherOutcome::Failed;
    }
    // An engine that raised instead of answering said why all the same; the entry is the
    // refusal's, as the user reads the engine's words either way.
    tally(status.raised ? &ImportCounts::failed : &ImportCounts::refused);
    tallyType(typeName, status.raised ? &ImportCounts::failed : &ImportCounts::refused);
    m_context.log.voucherRefused(m_kind, source, voucher, status.message);
    // A voucher already saved is also counted as refused; alreadyPresent is raised in the totals
    // only, not per type.
    if (status.alreadySaved && !status.raised) {
        tally(&ImportCounts::alreadyPresent);
        return VoucherOutcome::AlreadySaved;
    }
    // A raised error stays a failure even when the engine also reported the voucher as already
    // saved.
    return status.raised ? VoucherOutcome::Failed : VoucherOutcome::Refused;
}

void VoucherPipeline::notSent(const conversion::SourceRef& source,
                              const conversion::VoucherRef& voucher,
                              conversion::VoucherProblem problem) {
    // Like failed and skipped, this settles first so its counts and entry follow the voucher in
    // flight; after a stop nothing more is counted.
    settle();
    if (stopped()) {
        return;
    }
    // Counted as read and refused, and also among the refusals that never reached the engine.
    for (const auto field : {&ImportCounts::read, &ImportCounts::refused,
                             &ImportCounts::refusedBeforeSaving}) {
        tally(field);
        tallyType(voucher.typeName, field);
    }
    m_context.log.voucherNotSent(source, voucher, problem);
}

void VoucherPipeline::failed(const conversion::SourceRef& source,
                             const conversion::VoucherRef& voucher,
                             std::string_view description) {
    settle();
    if (stopped()) {
        return;
    }
    // Counted as read and failed.
    for (const auto field : {&ImportCounts::read, &ImportCounts::failed}) {
        tally(field);
        tallyType(voucher.typeName, field);
    }
    m_context.log.voucherFailed(m_kind, source, voucher, description);
}

void VoucherPipeline::skipped(const std::string& typeName) {
    settle();
    if (stopped()) {
        return;
    }
    // Only read and skipped are raised.
    tally(&ImportCounts::read);
    tally(&ImportCounts::skipped);
    tallyType(typeName, &ImportCounts::read);
    tallyType(typeName, &ImportCounts::skipped);
}

void VoucherPipeline::importerFailed(std::string_view description) {
    settle();
    // Logged even after a stop, unlike the per-voucher calls.
    m_context.log.importerFailed(m_kind, description);
}

void walkVouchers(
    VoucherPipeline& pipeline,
    conversion::ConversionContext& context,
    const source::KeyedSet& keys,
    const std::function<void()>& prepare,
    const std::function<void(const std::string&, std::size_t, std::size_t)>& importKey) {
    // The engine check and prepare share one catch: any exception is logged once as the importer's
    // failure, and then no key is walked.
    try {
        if (context.engine == nullptr) {
            throw std::runtime_error("no Pelm company is connected");
        }
        prepare();
    } catch (...) {
        pipeline.importerFailed(conversion::describe(std::current_exception()));
        return;
    }
    const std::size_t total = keys.size();
    std::size_t index = 0;
    // Keys are numbered from 1, so the first of 40 keys is imported as 1 of 40; a stop ends the
    // walk between keys.
    for (const auto& entry : keys) {
        if (pipeline.stopped()) {
            break;
        }
        importKey(entry.key, ++index, total);
    }
    // The last voucher is settled before the window's voucher date is cleared.
    pipeline.settle();
    context.ui.setVoucherDate("");
}

void reportUndated(VoucherPipeline& pipeline,
                   std::string_view table,
                   const std::optional<std::vector<UndatedVoucher>>& undated,
                   const std::function<target::VoucherType(const std::string&)>& typeOfLetter) {
    // An empty optional logs nothing.
    if (!undated) {
        return;
    }
    for (const UndatedVoucher& voucher : *undated) {
        // The type shown is found from the voucher's letter; each undated voucher counts as read
        // and failed.
        const conversion::VoucherRef ref{std::string(displayName(typeOfLetter(voucher.letter))),
                                         voucher.number, ""};
        pipeline.failed({std::string(table), voucher.code}, ref,
                        "its date is blank or not a date, so no date range selects it and it is "
                        "not imported");
    }
}

} // namespace vantrel::vouchers

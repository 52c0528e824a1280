#include "vouchers/voucher_pipeline.h"

#include "conversion/record_pipeline.h"
#include "rules/value_rules.h"
#include "vouchers/voucher_types.h"

#include <stdexcept>

namespace vantrel::vouchers {

using conversion::ImportCounts;

VoucherPipeline::VoucherPipeline(conversion::ConversionContext& context,
                                 conversion::RecordKind kind)
    : m_context(context), m_kind(kind) {}

void VoucherPipeline::tally(std::size_t ImportCounts::*field) {
    ++(m_counts.*field);
    ++(m_context.counts[m_kind].*field);
}

VoucherOutcome VoucherPipeline::save(const conversion::SourceRef& source,
                                     const conversion::VoucherRef& voucher,
                                     target::VoucherType type,
                                     const std::string& text) {
    if (stopped()) {
        return VoucherOutcome::Stopped;
    }
    tally(&ImportCounts::read);
    if (m_context.engine == nullptr) {
        tally(&ImportCounts::failed);
        m_context.log.voucherFailed(m_kind, source, voucher, "no Pelm company is connected");
        return VoucherOutcome::Failed;
    }
    target::VoucherType asked = type;
    const target::Status status = m_context.pelm().SaveVchFromXML(asked, text);
    if (status.ok && rules::isBlank(status.message)) {
        tally(&ImportCounts::saved);
        return VoucherOutcome::Saved;
    }
    if (status.unrecoverable) {
        tally(&ImportCounts::failed);
        m_context.log.voucherFailed(m_kind, source, voucher,
                                    "the company cannot be written, so the import stops here: " +
                                        status.message);
        m_context.unwritableCompany = status.message;
        return VoucherOutcome::Failed;
    }
    // An engine that raised instead of answering said why all the same; the entry is the
    // refusal's, as the user reads the engine's words either way.
    tally(status.raised ? &ImportCounts::failed : &ImportCounts::refused);
    m_context.log.voucherRefused(m_kind, source, voucher, status.message);
    if (status.alreadySaved && !status.raised) {
        tally(&ImportCounts::alreadyPresent);
        return VoucherOutcome::AlreadySaved;
    }
    return status.raised ? VoucherOutcome::Failed : VoucherOutcome::Refused;
}

void VoucherPipeline::notSent(const conversion::SourceRef& source,
                              const conversion::VoucherRef& voucher,
                              conversion::VoucherProblem problem) {
    tally(&ImportCounts::read);
    tally(&ImportCounts::refused);
    m_context.log.voucherNotSent(source, voucher, problem);
}

void VoucherPipeline::failed(const conversion::SourceRef& source,
                             const conversion::VoucherRef& voucher,
                             std::string_view description) {
    tally(&ImportCounts::read);
    tally(&ImportCounts::failed);
    m_context.log.voucherFailed(m_kind, source, voucher, description);
}

void VoucherPipeline::skipped() {
    tally(&ImportCounts::read);
    tally(&ImportCounts::skipped);
}

void VoucherPipeline::importerFailed(std::string_view description) {
    m_context.log.importerFailed(m_kind, description);
}

void walkVouchers(
    VoucherPipeline& pipeline,
    conversion::ConversionContext& context,
    const source::KeyedSet& keys,
    const std::function<void()>& prepare,
    const std::function<void(const std::string&, std::size_t, std::size_t)>& importKey) {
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
    for (const auto& entry : keys) {
        if (pipeline.stopped()) {
            break;
        }
        importKey(entry.key, ++index, total);
    }
    context.ui.setVoucherDate("");
}

void reportUndated(VoucherPipeline& pipeline,
                   std::string_view table,
                   const std::optional<std::vector<UndatedVoucher>>& undated,
                   const std::function<target::VoucherType(const std::string&)>& typeOfLetter) {
    if (!undated) {
        return;
    }
    for (const UndatedVoucher& voucher : *undated) {
        const conversion::VoucherRef ref{std::string(displayName(typeOfLetter(voucher.letter))),
                                         voucher.number, ""};
        pipeline.failed({std::string(table), voucher.code}, ref,
                        "its date is blank or not a date, so no date range selects it and it is "
                        "not imported");
    }
}

} // namespace vantrel::vouchers

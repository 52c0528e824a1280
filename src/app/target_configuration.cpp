#include "app/target_configuration.h"

#include "rules/value_rules.h"
#include "source/lookups.h"
#include "conversion/name_caches.h"
#include "source/tables.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::app {

namespace {

// The godowns of the export are its material centres.
constexpr const char* kMaterialCentreQuery = "Select Parnam,Scode from saletype where Sgcode = ?";
// An export may write the rate as text ("0.00"), which only a numeric comparison takes as zero.
constexpr const char* kSurchargeQuery =
    "select salsc from pro where cast(salsc as real) <> ? limit 1";
// The payment modes of the export: each remark row names the account in the first word of rtqt.
constexpr const char* kPaymentModeQuery = "select rtqt from subdis where dsm = ?";

bool hasRows(source::MargStore& store, const char* sql, const std::vector<source::Param>& params) {
    const std::optional<source::QueryResult> rows = store.query(sql, params);
    return rows && !rows->empty();
}

std::vector<std::string> paymentAccountCodes(source::MargStore& store) {
    std::vector<std::string> codes;
    const std::optional<source::QueryResult> rows = store.query(kPaymentModeQuery, {"REMARK"});
    if (!rows) {
        return codes;
    }
    for (std::size_t row = 0; row < rows->rowCount(); ++row) {
        std::string remark = rows->trimmedText("rtqt", row);
        codes.push_back(rules::takeFirstWord(remark));
    }
    return codes;
}

} // namespace

target::ConfigurationInputs configurationFacts(ConversionContext& ctx) {
    source::MargStore& store = ctx.store;
    target::ConfigurationInputs inputs;
    inputs.mastersChosen = ctx.settings.masters;
    // Any voucher header naming a challan means challans are imported, so their series are
    // needed. Answered from the file: loading all of mdis for this one yes/no took a quarter
    // of a masters import that otherwise never reads mdis.
    inputs.hasChallans =
        store.anyNonBlank(source::table::kMdis, source::column::kChallan).value_or(false);
    const std::optional<source::QueryResult> centres =
        store.query(kMaterialCentreQuery, {source::name_kind::kMaterialCentre});
    inputs.materialCentres = centres ? centres->rowCount() : 0;
    inputs.itemWithSurcharge = hasRows(store, kSurchargeQuery, {0});
    inputs.batchWise = ctx.preferences.batchWise;
    inputs.mrpWise = ctx.preferences.mrpWise;
    inputs.serialNoWise = ctx.preferences.serialNoWise;
    inputs.altUnit = ctx.preferences.altUnit;
    inputs.paymentAccountCodes = paymentAccountCodes(store);
    return inputs;
}

bool prepareTargetConfiguration(ConversionContext& ctx,
                                target::Engine& engine,
                                const SelectedLedgerImport& importLedgers) {
    target::ConfigurationInputs inputs = configurationFacts(ctx);

    if (importLedgers) {
        inputs.importSelectedLedgers = [&ctx,
                                        &importLedgers](const std::vector<std::string>& codes) {
            source::KeyedSet selected;
            for (const std::string& code : codes) {
                selected.add(code, code);
            }
            conversion::ConversionLog kept = ctx.log;
            importLedgers(ctx, selected);
            // A company that cannot be written ends the run here, and its entry must stay.
            if (!ctx.unwritableCompany) {
                ctx.log = std::move(kept);
            }
        };
    }
    // The selected import numbers repeated names over its own codes, in their order, with a
    // counter of its own; naming the codes the same way here finds the ledgers it made.
    source::OccurrenceCounter counter;
    inputs.ledgerNameOfCode = [&ctx, &counter](const std::string& code) {
        const std::optional<std::string> party = source::partyNameByAccountCode(ctx.store, code);
        if (!party || rules::isBlank(*party)) {
            return std::string();
        }
        return conversion::ledgerName(*party, counter).name;
    };

    conversion::UserInterface& ui = ctx.ui;
    const target::ConfigurationProgress progress = [&ui](int percent) {
        ui.setProgress(percent);
        ui.setStatus(target::kConfigurationCaption);
        ui.pumpEvents();
    };

    target::ConfigurationOutputs outputs;
    outputs.seriesList = std::move(ctx.seriesList);
    outputs.surcharge = ctx.surcharge;
    const bool everySeries =
        target::createConfigurations(engine, engine, inputs, outputs, progress);
    ctx.seriesList = std::move(outputs.seriesList);
    ctx.surcharge = outputs.surcharge;
    ctx.paymentLedgers.clear();
    for (const std::string& name : outputs.paymentLedgers) {
        ctx.paymentLedgers.add(name, name);
    }
    return everySeries;
}

} // namespace vantrel::app

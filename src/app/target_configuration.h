// The run's configuration step: reads from the Marg export what decides the Pelm company's
// configuration (challans, material centres, surcharge rates, payment-mode accounts), hands it
// with the import preferences to target::createConfigurations, and keeps what that leaves
// behind (series list, payment ledgers, surcharge switch) in the run's context.
#pragma once

#include "conversion/conversion_context.h"
#include "source/keyed_collection.h"
#include "target/engine.h"
#include "target/target_setup.h"

#include <functional>

namespace vantrel::app {

using conversion::ConversionContext;

// Imports the ledgers of exactly `codes` (Marg account codes, each once, in order; key and value
// the code) with the ledger importer in its selected mode: no progress, names cache untouched.
// Whatever it appends to ctx.log is dropped again (with masters chosen the full ledger import
// meets the same ledgers and reports them), unless the company turned out not to be writable.
using SelectedLedgerImport =
    std::function<void(ConversionContext& ctx, const source::KeyedSet& codes)>;

// The facts of the open export and the run that decide the configuration, without the
// callbacks. A query that fails reads as "nothing found" (no challans, no material centres, no
// surcharge, no payment accounts); the store's error text records it.
target::ConfigurationInputs configurationFacts(ConversionContext& ctx);

// Creates the series and runs the configuration statements on the company open in `engine`,
// showing progress under the caption target::kConfigurationCaption. Afterwards ctx.seriesList
// has the new inventory series appended, ctx.paymentLedgers holds the payment ledgers' Pelm
// names (key and value the name) and ctx.surcharge is true when an item carries a surcharge
// rate (it is never set false here). `importLedgers` empty: no ledger is imported, so the
// payment ledgers must already exist in the company.
// Returns true when every series was created. REQUIRES: `engine` connected and lent to the
// importers as ctx.engine; ctx.store open.
bool prepareTargetConfiguration(ConversionContext& ctx,
                                target::Engine& engine,
                                const SelectedLedgerImport& importLedgers = {});

} // namespace vantrel::app

#include "app/import_run.h"
#include "app/target_configuration.h"
#include "masters/account_groups.h"
#include "masters/items.h"
#include "masters/ledgers.h"
#include "masters/material_centres.h"
#include "masters/sale_purchase_types.h"
#include "vouchers/accounting_vouchers.h"
#include "vouchers/inventory_vouchers.h"

#include <string>
#include <vector>

namespace vantrel::app {

namespace {

// The payment-mode ledgers must exist before the series can name them, whether or not the
// masters are imported in this run.
void importPaymentLedgers(ConversionContext& ctx, const source::KeyedSet& codes) {
    std::vector<std::string> selected;
    for (const auto& entry : codes) {
        selected.push_back(entry.key);
    }
    masters::importLedgers(ctx, masters::LedgerMode::Selected, selected);
}

} // namespace

// Each importer joins here as it is built; a phase left empty does nothing.
ImportPhases standardPhases() {
    ImportPhases phases;
    phases.prepareConfiguration = [](ConversionContext& ctx, target::Engine& engine) {
        return prepareTargetConfiguration(ctx, engine, importPaymentLedgers);
    };
    phases.materialCentres = [](ConversionContext& ctx) { masters::importMaterialCentres(ctx); };
    phases.accountGroups = [](ConversionContext& ctx) { masters::importAccountGroups(ctx); };
    phases.items = [](ConversionContext& ctx) { masters::importItems(ctx); };
    phases.ledgers = [](ConversionContext& ctx) { masters::importLedgers(ctx); };
    phases.saleAndPurchaseTypes = [](ConversionContext& ctx) {
        masters::createSaleAndPurchaseTypes(ctx);
    };
    phases.inventoryVouchers = [](ConversionContext& ctx) {
        vouchers::importInventoryVouchers(ctx);
    };
    phases.accountingVouchers = [](ConversionContext& ctx) {
        vouchers::importAccountingVouchers(ctx);
    };
    return phases;
}

} // namespace vantrel::app

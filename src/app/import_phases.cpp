#include "app/import_run.h"

#include "app/target_configuration.h"
#include "masters/account_groups.h"
#include "masters/material_centres.h"
#include "masters/sale_purchase_types.h"

namespace vantrel::app {

// Each importer joins here as it is built; a phase left empty does nothing.
ImportPhases standardPhases() {
    ImportPhases phases;
    phases.prepareConfiguration = [](ConversionContext& ctx) {
        return prepareTargetConfiguration(ctx);
    };
    phases.materialCentres = [](ConversionContext& ctx) { masters::importMaterialCentres(ctx); };
    phases.accountGroups = [](ConversionContext& ctx) { masters::importAccountGroups(ctx); };
    phases.saleAndPurchaseTypes = [](ConversionContext& ctx) {
        masters::createSaleAndPurchaseTypes(ctx);
    };
    return phases;
}

}  // namespace vantrel::app

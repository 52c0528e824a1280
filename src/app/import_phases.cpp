#include "app/import_run.h"

#include "app/target_configuration.h"

namespace vantrel::app {

// Each importer joins here as it is built; a phase left empty does nothing.
ImportPhases standardPhases() {
    ImportPhases phases;
    phases.prepareConfiguration = [](ConversionContext& ctx) {
        return prepareTargetConfiguration(ctx);
    };
    return phases;
}

}  // namespace vantrel::app

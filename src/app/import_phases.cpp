#include "app/import_run.h"

namespace vantrel::app {

// Each importer joins here as it is built; a phase left empty does nothing.
ImportPhases standardPhases() {
    ImportPhases phases;
    return phases;
}

}  // namespace vantrel::app

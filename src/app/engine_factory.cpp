#include "app/engine_factory.h"

#include "reference_engine/reference_engine.h"

namespace vantrel::app {

std::unique_ptr<target::Engine> makeEngine(EngineKind kind) {
    switch (kind) {
    case EngineKind::Reference:
        break;
    }
    // A conversion is the engine's only writer while it runs, and nobody reads the company
    // before it closes: its saves can share commits.
    return std::make_unique<reference_engine::ReferenceEngine>(
        reference_engine::ReferenceEngine::Commits::Grouped);
}

} // namespace vantrel::app

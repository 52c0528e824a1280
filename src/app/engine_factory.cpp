#include "app/engine_factory.h"

#include "reference_engine/reference_engine.h"

namespace vantrel::app {

std::unique_ptr<target::Engine> makeEngine(EngineKind kind) {
    switch (kind) {
    case EngineKind::Reference:
        break;
    }
    return std::make_unique<reference_engine::ReferenceEngine>();
}

} // namespace vantrel::app

// The one place that turns an engine kind into an implementation. It lives with the
// implementations so that the link layer itself depends on none of them.
#include "reference_engine/reference_engine.h"
#include "target/engine.h"

namespace vantrel::target {

std::unique_ptr<Engine> makeEngine(EngineKind kind) {
    switch (kind) {
    case EngineKind::Reference:
        break;
    }
    return std::make_unique<reference_engine::ReferenceEngine>();
}

} // namespace vantrel::target

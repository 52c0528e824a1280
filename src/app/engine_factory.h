// The one place that turns an engine kind into an implementation: nothing below the application
// knows which engine it talks to.
#pragma once

#include "target/engine.h"

#include <memory>

namespace vantrel::app {

enum class EngineKind {
    // The SQLite stand-in: companies live in files under a data folder on this machine.
    Reference,
};

// A new engine of that kind, with no company open. Never null.
std::unique_ptr<target::Engine> makeEngine(EngineKind kind);

} // namespace vantrel::app

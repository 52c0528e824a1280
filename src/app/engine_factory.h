// The one place that turns an engine kind into an implementation: nothing below the application
// knows which engine it talks to.
#pragma once

#include "target/engine.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::app {

enum class EngineKind {
    // The SQLite stand-in: companies live in files under a data folder on this machine.
    Reference,
    // The real engine's automation objects (Windows only), created by their release's names.
    Automation,
};

// The release prefix of the automation objects' names ("Pelm2L21" when none is given).
inline constexpr std::string_view kDefaultEnginePrefix = "Pelm2L21";
// The environment variable that names another release's prefix.
inline constexpr const char* kEnginePrefixVariable = "VANTREL_ENGINE_PREFIX";

// Automation on Windows, the reference engine elsewhere.
EngineKind defaultEngineKind();

// The engine kind a name ("reference", "automation") stands for.
std::optional<EngineKind> engineKindNamed(std::string_view name);

// True when this build can make engines of that kind.
bool engineKindAvailable(EngineKind kind);

// A new engine of that kind, with no company open; null when this build cannot make that kind.
// `prefix` names the automation objects' release ("" for the variable or the default).
std::unique_ptr<target::Engine> makeEngine(EngineKind kind, const std::string& prefix = "");

} // namespace vantrel::app

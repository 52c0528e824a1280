/*
 * Turns an engine kind, or its name, into a new engine object; which kinds exist depends on the
 * platform. Windows builds can make both kinds, other builds only the reference engine, and
 * makeEngine returns null for a kind the build lacks.
 */
#include "app/engine_factory.h"

#include "reference_engine/reference_engine.h"

#ifdef _WIN32
#include "automation/automation_engine.h"
#endif

#include <cstdlib>

namespace vantrel::app {

EngineKind defaultEngineKind() {
#ifdef _WIN32
    return EngineKind::Automation;
#else
    return EngineKind::Reference;
#endif
}

std::optional<EngineKind> engineKindNamed(std::string_view name) {
    if (name == "reference") {
        return EngineKind::Reference;
    }
    if (name == "automation") {
        return EngineKind::Automation;
    }
    return std::nullopt;
}

bool engineKindAvailable(EngineKind kind) {
#ifdef _WIN32
    (void)kind;
    return true;
#else
    return kind == EngineKind::Reference;
#endif
}

std::unique_ptr<target::Engine> makeEngine(EngineKind kind, const std::string& prefix) {
    switch (kind) {
    case EngineKind::Reference:
        // A conversion is the engine's only writer while it runs, and nobody reads the company
        // before it closes: its saves can share commits.
        return std::make_unique<reference_engine::ReferenceEngine>(
            reference_engine::ReferenceEngine::Commits::Grouped);
    case EngineKind::Automation:
#ifdef _WIN32
    {
        // The release prefix comes from the argument first, then from the environment variable
        // when it is set and non-empty, and otherwise from the built-in default.
        std::string release = prefix;
        if (release.empty()) {
            const char* variable = std::getenv(kEnginePrefixVariable);
            release = variable != nullptr && *variable != '\0' ? variable
                                                               : std::string(kDefaultEnginePrefix);
        }
        return std::make_unique<automation::AutomationEngine>(release);
    }
#else
        (void)prefix;
        return nullptr;
#endif
    }
    // Reached only for a value outside the enum's two kinds.
    return nullptr;
}

} // namespace vantrel::app

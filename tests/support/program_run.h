// Runs the built program as a user's script would, for the tests of its command lines.
#pragma once

#include "support/dbf_fixture.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace vantrel::testing {

struct ProgramOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// TEMP and TMPDIR name the test's own folder, so whatever the program leaves there (a log
// written without --log, a dry run's scratch copy) is the test's to see, and no usage report
// goes out. `shellPrefix` runs before it in the same shell (a resource limit, say).
inline ProgramOutcome
runVantrel(const std::string& arguments, const TempDir& scratch, const std::string& shellPrefix = {}) {
    const std::string out = (scratch / "stdout").string();
    const std::string err = (scratch / "stderr").string();
    const std::string command = shellPrefix + "env -u VANTREL_USAGE_URL TEMP='" +
                                scratch.path().string() + "' TMPDIR='" + scratch.path().string() +
                                "' '" + VANTREL_BINARY + "' " + arguments + " >'" + out + "' 2>'" +
                                err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(out), readBytes(err)};
}

} // namespace vantrel::testing

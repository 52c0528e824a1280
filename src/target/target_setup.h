// Prepares the Pelm company before any data lands: creates the voucher series the converted
// vouchers are filed under, copies a configuration onto each, switches on the company features
// the Marg data needs by updating the company's CONFIG table, and points the sale and purchase
// series at the ledgers that serve as cash, card and cheque accounts.
//
// Everything here goes through the engine. What the Marg export says is handed in as plain facts
// (ConfigurationInputs), so this layer never reads the export itself.
#pragma once

#include "target/engine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::target {

// The caption the status line shows while configurations are created.
inline constexpr std::string_view kConfigurationCaption = "Creating Configurations...";

// The number of series rows, over which the progress percentage is taken.
inline constexpr int kSeriesRows = 19;

// The facts of the Marg export and of the run that decide what is configured.
struct ConfigurationInputs {
    bool mastersChosen = false;
    // Some voucher of the export names a challan: the four challan series are created.
    bool hasChallans = false;
    // Material centres of the export (its godowns); more than two switch on material centres.
    std::size_t materialCentres = 0;
    // Some item carries a surcharge (cess) rate other than zero.
    bool itemWithSurcharge = false;
    // The import preferences that change the company's stock features.
    bool batchWise = false;
    bool mrpWise = false;
    bool serialNoWise = false;
    bool altUnit = false;
    // The Marg account codes of the payment modes, in the export's order. Repeats (compared
    // without regard to ASCII case) and blank codes are dropped here.
    std::vector<std::string> paymentAccountCodes;

    // Imports the ledgers of exactly these account codes (the ledger importer in selected mode),
    // so that they exist in the company before their codes are asked for. Empty: nothing is
    // imported.
    std::function<void(const std::vector<std::string>& codes)> importSelectedLedgers;
    // The Pelm name the ledger importer gave the party of `code`, or "" when the export has no
    // such party. Called once per code, in the order of the codes handed to
    // importSelectedLedgers, so that an implementation can number repeated names as the
    // importer does. Empty: no payment ledger has a name.
    std::function<std::string(const std::string& code)> ledgerNameOfCode;
};

// What configuration leaves behind for the rest of the run. The caller hands in its current
// values: the series list is appended to and the surcharge switch only ever set; the payment
// ledgers list is rebuilt.
struct ConfigurationOutputs {
    // Codes of the series created for inventory vouchers (the first ten series rows), in order.
    std::vector<std::int32_t> seriesList;
    // The Pelm names of the payment-mode ledgers, each once, in the order of their codes.
    std::vector<std::string> paymentLedgers;
    bool surcharge = false;
    // Why a series or a group of statements stopped short, one sentence each. The run does not
    // report these; they are for diagnosis.
    std::vector<std::string> problems;
};

// Progress: the whole percentage done (0-100). The caller shows kConfigurationCaption with it
// and lets pending window events run. May be empty.
using ConfigurationProgress = std::function<void(int percent)>;

// Creates the series and runs every configuration statement on the open company, whose engine
// is seen through both its faces (normally one engine: `createConfigurations(e, e, ...)`).
// Returns true when every series was created (each has a non-zero code); false otherwise, and
// the remaining series are created all the same.
//
// Failures: a series creation that fails or answers code 0 gives that series nothing more. A
// failing call inside one group of statements (the switches of one series, the company
// switches, the per-series settings of all series) ends that group; the next group runs. Such
// stops are listed in `outputs.problems` and do not change the result.
bool createConfigurations(EnginePort& port,
                          EngineConnection& connection,
                          const ConfigurationInputs& inputs,
                          ConfigurationOutputs& outputs,
                          const ConfigurationProgress& progress = {});

// --- Statement texts, exposed for tests and diagnosis ---------------------------------------

// "Update CONFIG set <field><assignment> WHERE RECTYPE = <recordType> AND TYPE = 0", where the
// assignment is written with the engine's spacing ("= -1", "=-1", "= 0", ...).
std::string companySwitch(std::string_view fieldAndAssignment, int recordType);

// "Update CONFIG set <fieldAndAssignment> WHERE RECTYPE = 1 AND L1 = <seriesCode>".
std::string seriesStatement(std::string_view fieldAndAssignment, std::int32_t seriesCode);

} // namespace vantrel::target

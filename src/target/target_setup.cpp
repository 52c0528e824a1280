#include "target/target_setup.h"

#include "rules/value_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace vantrel::target {

namespace {

struct SeriesRow {
    std::string_view name;
    VoucherType type;
    VoucherType copyType; // 0: no configuration is copied
};

// The series every company gets, in the order they are created. Rows 2-5 hold challans; the
// first ten are the inventory series whose settings the per-series statements adjust.
constexpr std::array<SeriesRow, kSeriesRows> kSeriesTable = {{
    {"Purchase", 2, 0},     {"P_Challan", 4, 0},  {"S_Challan", 11, 9}, {"SR_Challan", 4, 3},
    {"PR_Challan", 11, 10}, {"Sales", 9, 9},      {"Sl_Quot", 26, 9},   {"S_Return", 3, 3},
    {"Breakage", 3, 3},     {"P_Return", 10, 10}, {"M_Issue", 11, 11},  {"M_Receipt", 4, 4},
    {"Stk_Trf", 5, 5},      {"Payment", 19, 19},  {"Receipt", 14, 14},  {"Dr_Note", 17, 17},
    {"Cr_Note", 18, 18},    {"Journal", 16, 16},  {"Contra", 15, 15},
}};

constexpr std::size_t kFirstChallanRow = 1; // zero-based rows 1-4
constexpr std::size_t kLastChallanRow = 4;
constexpr std::size_t kInventorySeriesRows = 10;
constexpr std::int16_t kCopySourceKind = 2;
constexpr std::string_view kCopySourceName = "Purchase";

// Payment and Receipt have their configuration copied even when the engine answered no code;
// what a copy onto code 0 means is the engine's affair, and a refusal is only noted.
bool copiesWhateverTheCode(const SeriesRow& row) {
    return row.name == "Payment" || row.name == "Receipt";
}

constexpr int kSeriesRecordType = 1;
constexpr int kCompanyRecordType = 5;
constexpr int kInventoryRecordType = 63;
constexpr int kAccountsRecordType = 111;
constexpr std::int16_t kItemConfig = master_type::kItem;
constexpr std::int16_t kAccountConfig = master_type::kAccount;

// At most this many payment ledgers go onto one series; the cash ledger goes on L13 and the
// others on the fields from L15 upwards.
constexpr std::size_t kPaymentFieldsPerSeries = 5;
constexpr int kCashField = 13;
constexpr int kFirstPaymentField = 15;
constexpr std::string_view kCashLedger = "Cash";

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), foldAscii);
    return out;
}

// The texts in order without blanks and without repeats, compared without regard to ASCII case
// as the run's keyed collections compare their keys.
std::vector<std::string> distinctTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> kept;
    std::vector<std::string> keys;
    for (const std::string& text : texts) {
        std::string key = folded(text);
        if (rules::isBlank(text) || std::find(keys.begin(), keys.end(), key) != keys.end()) {
            continue;
        }
        keys.push_back(std::move(key));
        kept.push_back(text);
    }
    return kept;
}

// The two faces of the engine set-up calls: statements, series and codes through the port, the
// company and configuration objects through the connection.
struct EngineFaces {
    EnginePort& port;
    EngineConnection& connection;
};

// A run of engine calls that ends at its first failure: once one call fails, the later ones are
// not made. The stop is described once in `problems`.
class StatementGroup {
public:
    StatementGroup(EngineFaces engine, std::string name, std::vector<std::string>& problems)
        : m_engine(engine), m_name(std::move(name)), m_problems(problems) {}

    bool ok() const { return m_ok; }

    void execute(const std::string& sql) {
        if (m_ok) {
            check(m_engine.port.ExecuteQuery(sql), "ExecuteQuery(" + sql + ")");
        }
    }

    void loadCompany() {
        if (m_ok) {
            std::string text;
            check(m_engine.connection.CompanyLoad(text), "Company.Load");
        }
    }

    void saveCompany() {
        if (m_ok) {
            check(m_engine.connection.CompanySave(std::string()), "Company.Save");
        }
    }

    void loadConfiguration(std::int16_t kind) {
        if (m_ok) {
            check(m_engine.connection.MastConfigLoad(kind),
                  "MastConfig.Load(" + std::to_string(kind) + ")");
        }
    }

    void saveConfiguration(std::int16_t kind) {
        if (m_ok) {
            check(m_engine.connection.MastConfigSave(kind),
                  "MastConfig.Save(" + std::to_string(kind) + ")");
        }
    }

    // The code of the ledger of that name; 0 when the company has none. Nothing once the group
    // has stopped.
    std::optional<std::int32_t> ledgerCode(const std::string& name) {
        if (!m_ok) {
            return std::nullopt;
        }
        const Result<std::int32_t> code =
            m_engine.port.mastername2code(name, master_type::kAccount);
        check(code, "mastername2code(" + name + ")");
        if (!m_ok) {
            return std::nullopt;
        }
        if (code.value == 0) {
            m_problems.push_back(m_name + ": the company has no ledger named \"" + name + "\"");
        }
        return code.value;
    }

private:
    void check(const Status& status, const std::string& call) {
        if (!status.ok) {
            m_ok = false;
            m_problems.push_back(m_name + " stopped at " + call + ": " + status.message);
        }
    }

    EngineFaces m_engine;
    std::string m_name;
    std::vector<std::string>& m_problems;
    bool m_ok = true;
};

void runSeriesSwitches(EngineFaces engine, std::int32_t code, std::vector<std::string>& problems) {
    StatementGroup group(engine, "series switches of series " + std::to_string(code), problems);
    group.execute(seriesStatement("B2=-1", code));
    group.loadCompany();
    group.execute(seriesStatement("B4=1", code));
    group.loadCompany();
    group.execute(seriesStatement("B3=1", code));
    group.execute(seriesStatement("L18=506", code));
    group.loadCompany();
}

void runCompanySwitches(EngineFaces engine,
                        const ConfigurationInputs& inputs,
                        ConfigurationOutputs& outputs) {
    StatementGroup group(engine, "company switches", outputs.problems);
    const auto run = [&group](std::initializer_list<std::pair<std::string_view, int>> switches) {
        for (const auto& [assignment, recordType] : switches) {
            group.execute(companySwitch(assignment, recordType));
        }
    };
    if (inputs.batchWise) {
        run({{"B7= -1", kCompanyRecordType},
             {"B130= -1", kCompanyRecordType},
             {"B128= -1", kCompanyRecordType}});
    }
    if (inputs.mrpWise) {
        run({{"B89= -1", kCompanyRecordType}, {"B90= -1", kCompanyRecordType}});
    }
    if (inputs.serialNoWise) {
        run({{"B109= -1", kCompanyRecordType},
             {"B131= -1", kCompanyRecordType},
             {"B132= -1", kCompanyRecordType},
             {"I27= 2", kCompanyRecordType}});
    }
    if (inputs.altUnit) {
        group.execute("Update config set B11=-1 WHERE RECTYPE = 5 AND TYPE = 0");
    }
    run({{"B101= -1", kCompanyRecordType},
         {"B25= -1", kInventoryRecordType},
         {"B26= -1", kCompanyRecordType},
         {"B78=0", kCompanyRecordType}});
    if (inputs.materialCentres > 2) {
        run({{"B3=-1", kInventoryRecordType}});
    }
    run({{"B9=-1", kInventoryRecordType},
         {"B102= -1", kCompanyRecordType},
         {"B103= -1", kCompanyRecordType},
         {"B99= -1", kCompanyRecordType},
         {"B124= -1", kCompanyRecordType},
         {"B137=-1", kCompanyRecordType},
         {"B5= -1", kCompanyRecordType},
         {"B82= -1", kCompanyRecordType},
         {"B87= 0", kCompanyRecordType},
         {"B88= 0", kCompanyRecordType},
         {"B1= -1", kAccountsRecordType},
         {"B2= -1", kAccountsRecordType},
         {"B115= -1", kCompanyRecordType},
         {"B113= -1", kCompanyRecordType}});
    // The switch tells the voucher importers that item lines carry a surcharge; it follows the
    // export, so it is set even when the engine has stopped taking this group's statements.
    if (inputs.itemWithSurcharge) {
        outputs.surcharge = true;
        run({{"B45= -1", kAccountsRecordType}, {"B46= -1", kAccountsRecordType}});
    }
    if (inputs.mastersChosen) {
        group.execute("UPDATE CONFIG SET C1 = 'Salt', C2 = 'Category', C3 = 'Rack No', "
                      "NoOfFld = 3, I29 = 2, I32 = 30 WHERE RECTYPE = 2 AND TYPE = 6");
        group.execute("UPDATE CONFIG SET I1 = 1, I2 = 1, I3 = 1, I11 = 1, I12 = 1, I13 = 1 "
                      "WHERE RECTYPE = 79 AND TYPE = 6");
        group.loadConfiguration(kItemConfig);
        group.saveConfiguration(kItemConfig);
        group.loadConfiguration(kItemConfig);
        group.execute("UPDATE CONFIG SET C1 = 'Ledger Date', C2 = 'Area', NoOfFld = 2, "
                      "I29 = 2, I32 = 30 WHERE RECTYPE = 2 AND TYPE = 2");
        group.execute(
            "UPDATE CONFIG SET I1 = 6, I2 = 1, I11 = 0, I12 = 1 WHERE RECTYPE = 79 AND TYPE = 2");
        group.loadConfiguration(kAccountConfig);
        group.saveConfiguration(kAccountConfig);
        group.loadConfiguration(kAccountConfig);
    }
    group.loadCompany();
    group.saveCompany();
    group.loadCompany();
}

// "L<field> = <ledger code>", the assignment that points a series at a ledger.
std::string ledgerField(int field, std::int32_t ledgerCode) {
    std::string assignment = "L";
    assignment += std::to_string(field);
    assignment += " = ";
    assignment += std::to_string(ledgerCode);
    return assignment;
}

bool containsCash(std::string_view name) {
    return folded(name).find("cash") != std::string::npos;
}

void runPerSeriesSettings(EngineFaces engine,
                          const std::vector<std::string>& codes,
                          const ConfigurationInputs& inputs,
                          ConfigurationOutputs& outputs) {
    std::vector<std::string> names;
    if (inputs.ledgerNameOfCode) {
        for (const std::string& code : codes) {
            names.push_back(inputs.ledgerNameOfCode(code));
        }
    }
    outputs.paymentLedgers = distinctTexts(names);

    StatementGroup group(engine, "per-series settings", outputs.problems);
    for (const std::int32_t series : outputs.seriesList) {
        for (const std::string_view field :
             {"B107", "B102", "B103", "B104", "B105", "B106", "B115"}) {
            group.execute(seriesStatement(std::string(field) + " = -1", series));
        }
        if (outputs.paymentLedgers.empty()) {
            if (const auto cash = group.ledgerCode(std::string(kCashLedger))) {
                group.execute(seriesStatement(ledgerField(kCashField, *cash), series));
            }
            continue;
        }
        int field = kFirstPaymentField;
        const std::size_t count = std::min(kPaymentFieldsPerSeries, outputs.paymentLedgers.size());
        for (std::size_t i = 0; i < count && group.ok(); ++i) {
            const std::string& name = outputs.paymentLedgers[i];
            const std::optional<std::int32_t> code = group.ledgerCode(name);
            if (!code) {
                break;
            }
            if (containsCash(name)) {
                group.execute(seriesStatement(ledgerField(kCashField, *code), series));
            } else {
                group.execute(seriesStatement(ledgerField(field, *code), series));
                ++field;
            }
        }
        if (!group.ok()) {
            break;
        }
    }
}

} // namespace

std::string companySwitch(std::string_view fieldAndAssignment, int recordType) {
    std::string sql = "Update CONFIG set ";
    sql += fieldAndAssignment;
    sql += " WHERE RECTYPE = ";
    sql += std::to_string(recordType);
    sql += " AND TYPE = 0";
    return sql;
}

std::string seriesStatement(std::string_view fieldAndAssignment, std::int32_t seriesCode) {
    std::string sql = "Update CONFIG set ";
    sql += fieldAndAssignment;
    sql += " WHERE RECTYPE = ";
    sql += std::to_string(kSeriesRecordType);
    sql += " AND L1 = ";
    sql += std::to_string(seriesCode);
    return sql;
}

bool createConfigurations(EnginePort& port,
                          EngineConnection& connection,
                          const ConfigurationInputs& inputs,
                          ConfigurationOutputs& outputs,
                          const ConfigurationProgress& progress) {
    const EngineFaces engine{port, connection};
    bool everySeries = true;
    for (std::size_t row = 0; row < kSeriesTable.size(); ++row) {
        if (!inputs.hasChallans && row >= kFirstChallanRow && row <= kLastChallanRow) {
            continue;
        }
        const SeriesRow& series = kSeriesTable[row];
        const Result<std::int32_t> created =
            port.SaveVchSeriesForMultiSeriesCreation(std::string(series.name), series.type);
        // A series the engine could not create is treated like one whose code is zero: the
        // result is false and the row gets nothing more.
        const std::int32_t code = created.ok ? created.value : 0;
        if (code == 0) {
            everySeries = false;
            outputs.problems.push_back("series " + std::string(series.name) + " was not created" +
                                       (created.message.empty() ? "" : ": " + created.message));
        }
        if (series.copyType != 0 && (code != 0 || copiesWhateverTheCode(series))) {
            const Status copied = connection.CopySeriesConfig(
                kCopySourceKind, std::string(kCopySourceName), code, series.copyType);
            if (!copied.ok) {
                outputs.problems.push_back("configuration of series " + std::string(series.name) +
                                           " was not copied: " + copied.message);
            }
        }
        if (code != 0 && row < kInventorySeriesRows) {
            outputs.seriesList.push_back(code);
            runSeriesSwitches(engine, code, outputs.problems);
        }
        if (progress) {
            progress(static_cast<int>(std::lround(100.0 * static_cast<double>(row + 1) /
                                                  static_cast<double>(kSeriesRows))));
        }
    }

    runCompanySwitches(engine, inputs, outputs);

    // The payment ledgers are imported before their codes are asked for, so that they exist in
    // the company when the series are pointed at them.
    const std::vector<std::string> codes = distinctTexts(inputs.paymentAccountCodes);
    if (inputs.importSelectedLedgers) {
        inputs.importSelectedLedgers(codes);
    }
    runPerSeriesSettings(engine, codes, inputs, outputs);

    if (progress) {
        progress(100);
    }
    return everySeries;
}

} // namespace vantrel::target

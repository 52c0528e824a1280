// The Pelm engine as the converter sees it: the operations of the engine's four automation
// objects (the interface object, the second interface object, the company object and the
// configuration object), called by the names the engine gives them, in two faces:
//   - EnginePort: what the importers use (save a master or a voucher, name to code, create a
//     series, a configuration statement, the company's properties);
//   - EngineConnection: opening and closing, the company list and years, the settings text and
//     the company and configuration objects, which only set-up, the settings snapshot and the
//     application use.
// An Engine is both; which implementation stands behind it only the application knows.
//
// Every call answers with a value, never an exception. A call either answers (ok), answers
// "no" (ok false, message saying why: a refused master, a failed open), or raises an error
// (ok false, raised true: what the automation layer would throw, such as loading the company
// object while no company is open). Callers that must react to a raised error test `raised`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::target {

using MasterType = std::int16_t;
using VoucherType = std::int16_t;

// The master type codes the engine takes.
namespace master_type {
constexpr MasterType kAccountGroup = 1;
constexpr MasterType kAccount = 2;
constexpr MasterType kItemGroup = 5;
constexpr MasterType kItem = 6;
constexpr MasterType kUnit = 8;
constexpr MasterType kBillSundry = 9;
constexpr MasterType kMaterialCentre = 11;
constexpr MasterType kSaleType = 13;
constexpr MasterType kPurchaseType = 14;
constexpr MasterType kBroker = 19;
constexpr MasterType kTaxCategory = 25;
} // namespace master_type

// The outcome of one engine call.
struct Status {
    bool ok = true;
    bool raised = false; // the engine raised an error instead of answering
    std::string message; // why the call failed; may accompany ok when the engine said more
    // The company cannot be written at all (a read-only file, a full disk): no later record can
    // be saved either, so a run stops here. Implies raised.
    bool unrecoverable = false;
    // Refused because the company already holds this very record (a voucher saved by an earlier,
    // perhaps interrupted, run): nothing is missing from the books, and nothing may stand in
    // for it.
    bool alreadySaved = false;

    static Status success() { return {}; }

    static Status refused(std::string why) { return {false, false, std::move(why)}; }

    static Status error(std::string why) { return {false, true, std::move(why)}; }

    static Status companyUnwritable(std::string why) {
        return {false, true, std::move(why), true};
    }

    static Status refusedAsAlreadySaved(std::string why) {
        return {false, false, std::move(why), false, true};
    }
};

// The outcome of a call that answers with a value; `value` is meaningful only when ok.
template <typename T>
struct Result : Status {
    T value{};

    static Result of(T answer) {
        Result r;
        r.value = std::move(answer);
        return r;
    }

    static Result failed(Status why) {
        Result r;
        static_cast<Status&>(r) = std::move(why);
        return r;
    }
};

// One company of a data folder as the engine lists it.
struct CompanyEntry {
    std::string name;
    std::string code;
};

// The company object's read-only properties, as of its last Load. Names are the engine's.
struct CompanyProperties {
    bool AlternateUnit = false;
    bool batchbybatch = false;
    std::int16_t DateFormat = 1; // 1: day before month
    std::string DateSeperator = "-";
    std::int16_t DateType = 1;
    std::string DigitGroupingSymbol = ",";
    bool DLNoEnabled = false;
    bool EnableAccMastNotes = false;
    bool EnableItemMastNotes = false;
    bool EnableFreeQty = false;
    bool EnableMRPWiseStock = false;
    bool EnablePurcReturnInPurchase = false;
    bool EnableSalesReturnInSales = false;
    bool EnableSerialNoTracking = false;
    bool MultiGodown = false;
    bool STSurcharge = false;
};

class EnginePort {
public:
    virtual ~EnginePort() = default;

    // Saves one master record; ok false with the engine's error text when refused.
    virtual Status savemasterfromxml(MasterType type, const std::string& xml) = 0;
    // Saves one voucher document. `type` is in/out as for the engine. A voucher counts as saved
    // only when ok and the message is empty. The engine's two further positional arguments (an
    // empty text and 5) are the same on every call and are supplied by the implementation.
    virtual Status SaveVchFromXML(VoucherType& type, const std::string& xml) = 0;
    // The master's code; 0 when there is no master of that name and type.
    virtual Result<std::int32_t> mastername2code(const std::string& name, MasterType type) = 0;
    // Creates the series of that name for the voucher type, or finds the existing one; its code.
    virtual Result<std::int32_t> SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                                                     VoucherType type) = 0;
    // Runs one UPDATE statement on the company's CONFIG table; anything else raises.
    virtual Status ExecuteQuery(const std::string& sql) = 0;
    // The company object's properties as of its last successful Load (defaults before the
    // first).
    virtual CompanyProperties companyProperties() const = 0;
};

class EngineConnection {
public:
    virtual ~EngineConnection() = default;

    // --- Interface object ---------------------------------------------------------------------

    // Opens a company of the data folder, closing whatever was open. The three-argument form
    // opens the company's latest financial year; the four-argument form the year that starts in
    // `finYear` (four digits), which the settings then report as CurFY. ok false: not opened,
    // and then no company is open.
    virtual Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode) = 0;
    virtual Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode,
                          const std::string& finYear) = 0;
    virtual Status CloseDB() = 0;
    // The logged-in user; empty when nobody is logged in.
    virtual Result<std::string> GetCurrentUserName() = 0;
    virtual Result<std::vector<CompanyEntry>> GetCompList(const std::string& dataPath) = 0;
    // The open company's settings as an XML text of Company elements.
    virtual Result<std::string> GetCompConfigXML() = 0;
    virtual Result<bool> MasterNameExist(const std::string& name, MasterType type) = 0;
    // The names of every master of the type, in the engine's order.
    virtual Result<std::vector<std::string>> GetMastersCol(MasterType type) = 0;

    // --- Second interface object --------------------------------------------------------------

    // The open company's code; empty when none is open.
    virtual Result<std::string> GetCompCode() = 0;
    // The starting years (four digits) of the company's financial years, oldest first.
    virtual Result<std::vector<std::string>>
    GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) = 0;
    // A text that identifies the open company and does not change.
    virtual Result<std::string> GetCompGUID() = 0;
    // 0 when the country is unknown.
    virtual Result<std::int16_t> CountryName2Code(const std::string& countryName) = 0;
    // 0 when the state is unknown in that country.
    virtual Result<std::int16_t> StateName2PDCode(const std::string& stateName,
                                                  std::int16_t countryCode) = 0;
    // The state's two-digit tax code ("27"); empty when the state is unknown.
    virtual Result<std::string> statename2tindigit(const std::string& stateName) = 0;
    virtual Status CopySeriesConfig(std::int16_t sourceKind,
                                    const std::string& sourceName,
                                    std::int32_t seriesCode,
                                    VoucherType copyType) = 0;

    // --- Company object -----------------------------------------------------------------------

    // Loads the open company's properties; raises when no company is open. On success `text`
    // is left empty.
    virtual Status CompanyLoad(std::string& text) = 0;
    virtual Status CompanySave(const std::string& text) = 0;

    // --- Configuration object -----------------------------------------------------------------

    // masterKind: 6 items, 2 accounts.
    virtual Status MastConfigLoad(std::int16_t masterKind) = 0;
    virtual Status MastConfigSave(std::int16_t masterKind) = 0;
};

// Both faces of one engine: what the application makes and set-up works with.
class Engine : public EnginePort, public EngineConnection {};

} // namespace vantrel::target

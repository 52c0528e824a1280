// The reference engine's intake: master and voucher texts handed to an open company. The engine
// is the judge of every record the converter writes, so whatever text it is given it must answer
// with a saved record or a refusal that says why, and never crash, hang or store half a record.
//
// Input: one selector byte, then the record's text. A selector below 0x80 picks a master type; at
// or above it the text is a voucher, whose type is read from its own VchType element (as the
// converter passes it), so that mutations of real vouchers get past the type check.
#include "fuzz_files.h"
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"
#include "target/engine.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace mt = vantrel::target::master_type;

constexpr vantrel::target::MasterType kMasterTypes[] = {
    mt::kAccountGroup, mt::kAccount,   mt::kItemGroup, mt::kItem,
    mt::kUnit,         mt::kBillSundry, mt::kMaterialCentre, mt::kSaleType,
    mt::kPurchaseType, mt::kBroker,    mt::kTaxCategory,
};

vantrel::reference_engine::ReferenceEngine& openCompany() {
    static std::unique_ptr<vantrel::reference_engine::ReferenceEngine> engine = [] {
        namespace re = vantrel::reference_engine;
        const auto home = vantrel::fuzzing::scratchFolder() / "PelmWin";
        if (!re::initInstallation(home, std::nullopt).ok) {
            std::abort();
        }
        re::NewCompany company;
        company.name = "Fuzz Traders";
        company.firstYear = 2024;
        company.state = "Maharashtra";
        const auto created = re::createCompany(home, company);
        if (!created.ok) {
            std::abort();
        }
        auto opened = std::make_unique<re::ReferenceEngine>();
        if (!opened->OpenDB(home.string(), (home / "DATA").string() + "/", created.value, "2024")
                 .ok) {
            std::abort();
        }
        return opened;
    }();
    return *engine;
}

vantrel::target::VoucherType declaredType(std::string_view xml) {
    constexpr std::string_view open = "<VchType>";
    const std::size_t at = xml.find(open);
    if (at == std::string_view::npos) {
        return 0;
    }
    const char* first = xml.data() + at + open.size();
    int value = 0;
    std::from_chars(first, xml.data() + xml.size(), value);
    return static_cast<vantrel::target::VoucherType>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    auto& engine = openCompany();
    const std::string xml(reinterpret_cast<const char*>(data + 1), size - 1);
    vantrel::target::Status status;
    if (data[0] < 0x80) {
        const auto type = kMasterTypes[data[0] % std::size(kMasterTypes)];
        status = engine.savemasterfromxml(type, xml);
    } else {
        vantrel::target::VoucherType type = declaredType(xml);
        status = engine.SaveVchFromXML(type, xml);
    }
    // A refusal always says why; the company never becomes unwritable because of a text.
    if ((!status.ok && status.message.empty()) || status.unrecoverable) {
        std::abort();
    }
    return 0;
}

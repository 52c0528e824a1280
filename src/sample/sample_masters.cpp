/*
 * Builds the made-up master data of the sample export and writes it into eight dBASE tables.
 * MasterBuilder draws everything from one SampleRandom in a fixed order inside build(): godowns,
 * account groups, code lists, items with their batches, then ledgers with their pending bills.
 * After the draws, set overrides place every awkward case an importer must handle, and the capital
 * ledger takes the balancing opening. Amounts are whole paise in std::int64_t throughout.
 * buildMasters returns the MasterData that writeMasterTables then writes one table at a time,
 * stopping at the first failure with its reason in `error`.
 */
#include "sample/sample_masters.h"

#include "dbf_writer/dbf_writer.h"
#include "sample/sample_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>

namespace vantrel::sample {

namespace {

using source::DbfWriter;

// A town a party can sit in: its state code and state name feed the party's GSTIN and the state
// remarks in support.dbf, and pinPrefix supplies the first three digits of its six-digit PIN.
struct City {
    const char* name;
    const char* stateCode;
    const char* stateName;
    const char* pinPrefix;
};

// The company sits in Maharashtra; parties elsewhere make the inter-state (IGST) bills.
constexpr City kCities[] = {
    {"MUMBAI", "27", "MAHARASHTRA", "400"},   {"PUNE", "27", "MAHARASHTRA", "411"},
    {"THANE", "27", "MAHARASHTRA", "400"},    {"NASHIK", "27", "MAHARASHTRA", "422"},
    {"NAGPUR", "27", "MAHARASHTRA", "440"},   {"KOLHAPUR", "27", "MAHARASHTRA", "416"},
    {"BHIWANDI", "27", "MAHARASHTRA", "421"}, {"SURAT", "24", "GUJARAT", "395"},
    {"AHMEDABAD", "24", "GUJARAT", "380"},    {"BENGALURU", "29", "KARNATAKA", "560"},
    {"NEW DELHI", "07", "DELHI", "110"},      {"INDORE", "23", "MADHYA PRADESH", "452"},
    {"HYDERABAD", "36", "TELANGANA", "500"},  {"PANAJI", "30", "GOA", "403"},
};
// The first seven kCities entries all carry state code 27, the same as companyState, so
// index(kLocalCities) always draws an intra-state town and the full-array draw can also reach the
// other states.
constexpr std::size_t kLocalCities = 7;

constexpr std::string_view kCustomerStems[] = {
    "SHREE GANESH", "SAI",      "LAXMI",    "OM",         "JAI AMBE",    "MAHAVIR",
    "NEW INDIA",    "APNA",     "CITY",     "LIFE CARE",  "WELLNESS",    "GURUKRUPA",
    "VINAYAK",      "BALAJI",   "KRISHNA",  "SIDDHI",     "PRAGATI",     "MAHALAXMI",
    "SHIV SHAKTI",  "RELIABLE", "JANATA",   "SANJEEVANI", "DHANVANTARI", "MODERN",
    "PATIL",        "JOSHI",    "KULKARNI", "DESAI",      "SHAH",        "MEHTA"};
constexpr std::string_view kCustomerKinds[] = {
    "MEDICAL STORES", "MEDICOS",      "PHARMACY",   "CHEMISTS & DRUGGISTS",
    "GENERAL STORES", "AGENCIES",     "HOSPITAL",   "CLINIC",
    "NURSING HOME",   "MEDICAL HALL", "DRUG HOUSE", "ENTERPRISES"};
constexpr std::string_view kSupplierStems[] = {
    "ARIHANT", "UNITED", "GLOBAL", "SUNRISE", "PARAS",   "ALKORA",  "NIRMAL STOCKIST",
    "MANGAL",  "ZENITH", "ORIENT", "NOVA",    "PIONEER", "WESTERN", "SAHYADRI"};
constexpr std::string_view kSupplierKinds[] = {"PHARMA DISTRIBUTORS", "HEALTHCARE PVT LTD",
                                               "LABORATORIES LTD",    "MARKETING CO.",
                                               "TRADING CORPORATION", "SURGICALS"};
constexpr std::string_view kPeople[] = {
    "RAMESH PATIL", "SURESH JADHAV", "ANIL DESHMUKH",  "PRAKASH SHINDE", "VIJAY MORE",
    "SANJAY PAWAR", "DEEPAK NAIK",   "MAHESH GAIKWAD", "NITIN KALE",     "RAHUL SAWANT",
    "AMIT JOSHI",   "KIRAN BHOSALE", "SUNIL KADAM",    "AJAY CHAVAN",    "MANOJ SHETTY"};
constexpr std::string_view kStreets[] = {
    "M.G. ROAD",   "STATION ROAD", "LINK ROAD",   "NEHRU NAGAR", "SHIVAJI CHOWK",
    "MAIN BAZAAR", "TILAK ROAD",   "GANDHI MARG", "LAXMI ROAD",  "MARKET YARD"};
// Item names are built as brand, strength and form ("ZORAPIN 500 TAB"), so one brand appears in
// many items; buildItems makes repeated combinations unique.
constexpr std::string_view kBrands[] = {
    "ZORAPIN",    "FEBRIQ",  "CALMIDOL", "AZIMEX",    "CLAVOREX", "PANZOLE",   "OMERIN",
    "ZINCORA",    "BEXULIN", "VITACEE",  "CALSHEL",   "ALERZIN",  "CETRAVO",   "MONTILEX",
    "ASTROVENT",  "CORAFLU", "BENYLEX",  "DIGESTO",   "GELOMINT", "VOLARIN",   "MUSKORA",
    "DERMACLEAN", "SAVORIN", "POVIDEX",  "SOFRAMEX",  "SKINVEL",  "HERBAVI",   "AYURNA",
    "VAPORUB",    "MALTIVA", "KIDOGROW", "NUTRIPLUS", "GLUCOSA",  "HYDRALYTE", "DENTIVA",
    "SOFTILA",    "GERMIX",  "COMFYPAD", "IODERM",    "THYROBAL", "GLYMETRA",  "TELMIRA",
    "AMLOVAS",    "ASPIRA",  "ROSTAVIN", "MEFLORA",   "IBUFLEX",  "NASOCLEAR", "NASIVEX"};
constexpr std::string_view kStrengths[] = {"500",  "650",  "250",   "40",  "20",  "10MG", "100ML",
                                           "60ML", "30GM", "200GM", "1KG", "5MG", "75MG"};

// The unit an item of this dosage form is counted in, and the code of its item group; the IG codes
// match those buildCodeLists generates from its group list.
struct Form {
    const char* name;
    const char* unit;
    const char* groupCode;
};

constexpr Form kForms[] = {
    {"TAB", "TAB", "IG01"},  {"CAP", "CAP", "IG02"},    {"SYP", "BTL", "IG03"},
    {"INJ", "VIAL", "IG04"}, {"OINT", "TUBE", "IG05"},  {"CREAM", "TUBE", "IG05"},
    {"GEL", "TUBE", "IG05"}, {"POWDER", "JAR", "IG06"}, {"DROPS", "BTL", "IG03"},
    {"SOAP", "PCS", "IG07"}, {"LOTION", "BTL", "IG07"}};

// A two-letter state code that a support remark ends in, written the way Marg users type it.
std::string stateRemark(const City& city, int style) {
    // style % 3 cycles through three ways of writing the same code; for PUNE, style 1 gives "STATE
    // CODE :27" and style 5 gives "GSTIN STATE 27".
    switch (style % 3) {
    case 0:
        return std::string(city.stateName) + " - " + city.stateCode;
    case 1:
        return std::string("STATE CODE :") + city.stateCode;
    default:
        return std::string("GSTIN STATE ") + city.stateCode;
    }
}

// Each character takes its own draw, so the string's length sets how far the random sequence
// advances.
std::string digits(SampleRandom& random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('0' + random.uniform(0, 9)));
    }
    return s;
}

std::string letters(SampleRandom& random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('A' + random.uniform(0, 25)));
    }
    return s;
}

// Left-pads with zeros only up to `width`; a longer number keeps every digit: padded(7, 2) is
// "07", padded(123, 2) is "123".
std::string padded(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    }
    return s;
}

// Paise as rupees with two decimals: 12345 gives "123.45", 500 gives "5.00".
std::string moneyText(std::int64_t paise) {
    std::string s = std::to_string(paise / 100) + "." + padded(static_cast<int>(paise % 100), 2);
    return s;
}

// Holds the random source and the counts while it fills one MasterData; build() moves that data
// out, so each builder yields its result once.
class MasterBuilder {
public:
    // vouchers is clamped to at least 1, so scale() is never below 1 and the size formulas never
    // see zero.
    MasterBuilder(SampleRandom& random, int vouchers, int fromYear, MasterCounts counts)
        : m_random(random), m_vouchers(std::max(vouchers, 1)), m_counts(counts) {
        m_data.yearStart = Date{fromYear, 4, 1};
        m_data.yearEnd = Date{fromYear + 1, 3, 31};
    }

    // The order of the steps matters: godowns fix the length of every opening vector, code lists
    // and godowns must exist before items pick from them, groups before ledgers pick debtor
    // groups, and both items and ledgers before the capital is balanced. Changing the order also
    // changes every later draw for a given seed.
    MasterData build() {
        m_data.companyName = "SHREE SIDDHIVINAYAK PHARMA & GENERAL STORES";
        m_data.companyState = "27";
        buildGodowns();
        buildGroups();
        buildCodeLists();
        buildItems();
        buildLedgers();
        balanceWithCapital();
        m_data.paymentModeRemarks = {"CASH CASH SALES COUNTER", "MCB01 CARD / NEFT RECEIPTS",
                                     "KTB01 CHEQUE", "QPAY UPI / WALLET"};
        return std::move(m_data);
    }

private:
    // Sizes grow with the square root of the voucher count: 200 vouchers give about 14.1, 2500
    // give 50.
    double scale() const { return std::sqrt(static_cast<double>(m_vouchers)); }

    void buildGodowns() {
        // "Main Store" is the name the converter treats as its own main centre; "A" is the
        // code Marg gives its default godown.
        m_data.godowns = {{"MS", "Main Store"},
                          {"A", "Shop Counter"},
                          {"G1", "Godown No. 1 (Bhiwandi)"},
                          {"G2", "R & D Store"}};
    }

    void buildGroups() {
        m_data.groups = {
            {"G01", "CAPITAL ACCOUNT", ""},
            {"G02", "CURRENT ASSETS", ""},
            {"G03", "CURRENT LIABILITIES", ""},
            {"G04", "FIXED ASSETS", ""},
            {"G05", "SALES ACCOUNT", ""},
            {"G06", "Purchase ACCOUNT", ""},
            {"G07", "EXPENSES (Direct) (Mfg./Trdg. Expenses)", ""},
            {"G08", "EXPENSES (Indirect) (Admin. Expenses)", ""},
            {"G09", "INCOME (Direct)", ""},
            {"G10", "INCOME (Indirect)", ""},
            {"G11", "LOAN & ADVANCES (Asset)", "G02"},
            {"G12", "SUSPENSE ACCOUNT (Temporary A/cs)", ""},
            {"G13", "PROFIT & LOSS A/C", ""},
            {"G14", "SECURITY & DEPOSIT (ASSET)", "G02"},
            {"G15", "SUNDRY DEBTORS", "G02"},
            {"G16", "SUNDRY CREDITORS", "G03"},
            {"G17", "CASH-IN-HAND", "G02"},
            {"G18", "BANK ACCOUNTS", "G02"},
            {"G19", "Duties & Taxes", "G03"},
            {"G20", "LOANS (LIABILITY)", ""},
            {"G21", "SUNDRY DEBTORS - RETAIL", "G15"},
            {"G22", "SUNDRY DEBTORS (HOSPITALS, NURSING HOMES AND CLINICS)", "G15"},
            {"G23", "SALESMEN", "G03"},
            {"G24", "PROVISIONS/EXPENSES PAYABLE", "G03"},
            {"G25", "RESERVES & SURPLUS", "G01"},
            {"G26", "STOCK-IN-HAND", "G02"},
            {"G27", "INVESTMENTS", ""},
            {"G28", "Bank O/D A/c.", "G03"},
        };
        // Area groups start only at 625 vouchers (sqrt 25 / 25 = 1); 2500 vouchers give two
        // groups, GA01 and GA02, both under G21, which buildLedgers then adds to the debtor
        // groups.
        auto areas = static_cast<int>(scale() / 25);
        for (int a = 1; a <= areas; ++a) {
            m_data.groups.push_back(
                {"GA" + padded(a, 2), "DEBTORS AREA " + std::to_string(a), "G21"});
        }
    }

    void buildCodeLists() {
        const char* groups[] = {"TABLETS",
                                "CAPSULES",
                                "SYRUPS",
                                "INJECTIONS",
                                "OINTMENTS",
                                "POWDERS",
                                "COSMETICS & TOILETRIES",
                                "SURGICAL",
                                "BABY CARE"};
        for (std::size_t i = 0; i < std::size(groups); ++i) {
            m_data.itemGroups.push_back(
                {"IG" + padded(static_cast<int>(i) + 1, 2), groups[i], groups[i]});
        }
        const char* salts[] = {
            "PARACETAMOL",     "AZITHROMYCIN",       "PANTOPRAZOLE", "CETIRIZINE",
            "METFORMIN",       "TELMISARTAN",        "ASPIRIN",      "IBUPROFEN",
            "POVIDONE IODINE", "ZINC + MULTIVITAMIN"};
        for (std::size_t i = 0; i < std::size(salts); ++i) {
            m_data.salts.push_back({"SL" + padded(static_cast<int>(i) + 1, 2), salts[i], ""});
        }
        const char* categories[] = {"ETHICAL", "GENERIC", "OTC", "FMCG", "SURGICAL"};
        for (std::size_t i = 0; i < std::size(categories); ++i) {
            m_data.categories.push_back(
                {"CT" + padded(static_cast<int>(i) + 1, 2), categories[i], categories[i]});
        }
        const char* hsn[][2] = {{"30049099", "MEDICAMENTS IN MEASURED DOSES"},
                                {"30042019", "ANTIBIOTICS"},
                                {"33049990", "BEAUTY OR MAKE-UP PREPARATIONS"},
                                {"21069099", "FOOD PREPARATIONS N.E.C."},
                                {"34011190", "SOAP FOR TOILET USE"},
                                {"90183100", "SYRINGES"}};
        for (std::size_t i = 0; i < std::size(hsn); ++i) {
            m_data.hsnCodes.push_back(
                {"HS" + padded(static_cast<int>(i) + 1, 2), hsn[i][0], hsn[i][1]});
        }
    }

    // Draws an amount in paise between the two rupee bounds: rupees(2, 400) lies between 200 and
    // 40000 paise.
    std::int64_t rupees(std::int64_t lo, std::int64_t hi) {
        return m_random.uniform(lo * 100, hi * 100);
    }

    // Every field is drawn in a fixed order whatever the item ends up as, then the stock kind
    // decides whether opening stock is drawn per godown directly or built up from batches.
    Item makeItem(int code, std::string name) {
        Item item;
        item.code = code;
        item.billName = std::move(name);
        const Form& form = kForms[m_random.index(std::size(kForms))];
        item.unit = form.unit;
        item.groupCode = form.groupCode;
        // units picks one of three shapes: 0 is a single unit with unit2 empty or "NA" and pack 0
        // or 1, 1 is strips and 2 is boxes, both with a pack from kPacks.
        int units = static_cast<int>(m_random.weighted({45, 40, 15}));
        if (units == 0) {
            item.unit2 = m_random.chance(500) ? "NA" : "";
            item.pack = m_random.chance(500) ? 1 : 0;
        } else {
            item.unit2 = units == 1 ? "STRIP" : "BOX";
            static constexpr int kPacks[] = {6, 10, 12, 15, 20};
            item.pack = kPacks[m_random.index(std::size(kPacks))];
        }
        item.purchaseRate = rupees(2, 400);
        // The sale rate is the purchase rate plus an 8 to 35 percent markup, and the MRP adds 5 to
        // 25 percent on top: purchase 10000 paise with 20 gives rate 12000, then 10 gives MRP
        // 13200.
        item.rate = item.purchaseRate + roundDiv(item.purchaseRate * m_random.uniform(8, 35), 100);
        item.mrp = item.rate + roundDiv(item.rate * m_random.uniform(5, 25), 100);
        item.purchaseDiscount =
            m_random.chance(300) ? static_cast<int>(m_random.uniform(1, 10)) : 0;
        static constexpr int kRates[] = {0, 5, 12, 18, 28};
        item.gstRate = kRates[m_random.weighted({5, 30, 35, 20, 10})];
        // Only a taxed item can keep its GST as CGST and SGST alone, and only a 28 percent item
        // can carry the 12 percent cess.
        item.gstAsCgstOnly = item.gstRate != 0 && m_random.chance(150);
        item.cessRate = item.gstRate == 28 && m_random.chance(400) ? 12 : 0;
        item.saltCode = m_random.pick(m_data.salts).code;
        item.categoryCode = m_random.pick(m_data.categories).code;
        item.hsnCode = m_random.pick(m_data.hsnCodes).code;
        // The short name is the first eight bytes of the bill name; the names here are plain
        // ASCII, so no character is split.
        item.shortName = item.billName.substr(0, std::min<std::size_t>(item.billName.size(), 8));
        if (m_random.chance(400)) {
            item.rackNo = "R" + std::to_string(m_random.uniform(1, 40));
        }
        if (m_random.chance(200)) {
            item.rackNo2 = "S" + std::to_string(m_random.uniform(1, 9));
        }
        // The draw is cast straight to StockKind, so the five weights follow the order of the
        // enum's values.
        item.kind = static_cast<StockKind>(m_random.weighted({40, 35, 10, 7, 8}));
        // A serial-numbered item is forced to single pieces of "NOS", overriding the unit, second
        // unit and pack drawn above; packing is derived afterwards, so it reads "1 NOS".
        if (item.kind == StockKind::Serials) {
            // Serial-numbered goods (meters, kits) are counted one by one.
            item.unit = "NOS";
            item.unit2 = "";
            item.pack = 1;
        }
        // With pack 10, unit TAB and unit2 STRIP this gives "10 TAB PER STRIP"; a pack of 0 or 1
        // gives "1 TAB".
        item.packing = item.pack > 1
                           ? std::to_string(item.pack) + " " + item.unit + " PER " + item.unit2
                           : "1 " + item.unit;
        // The opening vector must be sized and zeroed before makeBatches, which adds each batch's
        // stock into it, so a batched item's opening per godown equals the sum over its batches.
        item.opening.assign(m_data.godowns.size(), 0);
        if (item.kind == StockKind::Plain) {
            for (std::size_t g = 0; g < m_data.godowns.size(); ++g) {
                static constexpr int kStocked[] = {600, 500, 300, 100};
                if (m_random.chance(kStocked[g])) {
                    // Stock comes in whole packs: 1 to 40 times the pack, or single units when the
                    // pack is 0 or 1.
                    item.opening[g] = m_random.uniform(1, 40) * std::max(item.pack, 1);
                }
            }
        } else {
            makeBatches(item);
        }
        return item;
    }

    // Appends batches to the item and adds their opening stock into item.opening; the caller must
    // have cleared batches and zeroed opening first, as makeItem and buildItems do.
    void makeBatches(Item& item) {
        int count = item.kind == StockKind::Serials   ? static_cast<int>(m_random.uniform(2, 4))
                    : item.kind == StockKind::MrpLots ? static_cast<int>(m_random.uniform(1, 2))
                                                      : static_cast<int>(m_random.uniform(1, 3));
        for (int b = 0; b < count; ++b) {
            Batch batch;
            batch.purchaseRate = item.purchaseRate;
            batch.rate = item.rate;
            // Each later batch raises the MRP by a twentieth of the item's MRP: 10000 paise gives
            // batches at 10000, 10500 and 11000.
            batch.mrp = item.mrp + b * roundDiv(item.mrp, 20);
            batch.opening.assign(m_data.godowns.size(), 0);
            switch (item.kind) {
            case StockKind::Batches: {
                batch.batchNo = letters(m_random, 2) + digits(m_random, 4);
                // Manufacture falls 60 to 600 days before the year starts and expiry 540 to 1095
                // days after manufacture; a batch after the first may then lose its manufacture
                // date while keeping its expiry.
                batch.mfd = addDays(m_data.yearStart, -m_random.uniform(60, 600));
                batch.exp = addDays(batch.mfd, m_random.uniform(540, 1095));
                if (b > 0 && m_random.chance(150)) {
                    batch.mfd = Date{};
                }
                if (m_random.chance(150)) {
                    batch.myCode = "89" + digits(m_random, 11);
                }
                break;
            }
            case StockKind::MrpLots:
                // An MRP lot is named by its MRP in rupees, 10500 paise giving "105.00", and sells
                // at a tenth below that MRP.
                batch.batchNo = moneyText(batch.mrp);
                batch.rate = batch.mrp - roundDiv(batch.mrp, 10);
                break;
            case StockKind::Serials:
                batch.myCode = "SN" + std::to_string(item.code) + "-" + digits(m_random, 6);
                break;
            case StockKind::Parameters: {
                static constexpr const char* kSizes[] = {"S", "M", "L", "XL", "FREE SIZE"};
                // Sizes follow the batch index, so the batches of one item always differ: S, M, L
                // and so on.
                batch.batchNo = kSizes[static_cast<std::size_t>(b) % std::size(kSizes)];
                if (b == 1 && m_random.chance(300)) {
                    batch.batchNo = "EXTRA LARGE SIZE BLUE COLOUR"; // longer than 20
                }
                batch.myCode = "BC" + std::to_string(item.code) + padded(b, 2);
                break;
            }
            case StockKind::Plain:
                break;
            }
            for (std::size_t g = 0; g < m_data.godowns.size(); ++g) {
                static constexpr int kStocked[] = {600, 450, 250, 80};
                if (!m_random.chance(kStocked[g])) {
                    continue;
                }
                // A serial batch holds one piece in each godown it is stocked in; other batches
                // hold 1 to 25 packs.
                batch.opening[g] = item.kind == StockKind::Serials
                                       ? 1
                                       : m_random.uniform(1, 25) * std::max(item.pack, 1);
                item.opening[g] += batch.opening[g];
            }
            item.batches.push_back(std::move(batch));
        }
    }

    // Default item count is 40 plus five times scale(): 200 vouchers give 40 + 70.7, that is 110
    // items. `used` keeps every bill name taken so far so no two items share one.
    void buildItems() {
        auto count =
            m_counts.items > 0 ? m_counts.items : static_cast<int>(40 + 5 * scale());
        std::set<std::string> used;
        // Names a real store holds that trouble a converter: quotes, angle brackets, "&",
        // an apostrophe, and names longer than forty characters.
        const char* awkward[] = {
            "JOHNSON'S BABY OIL 100ML",
            "DR. MOREPEN \"GLUCO ONE\" TEST STRIPS 50S",
            "<NEW> ORS ORANGE 21GM SACHET",
            "SAVLON & DETTOL HYGIENE COMBO PACK",
            "DIGENE ANTACID ANTIGAS GEL MINT FLAVOUR 200ML BOTTLE",
            "ACCU-CHEK ACTIVE BLOOD GLUCOSE MONITORING SYSTEM KIT WITH 10 STRIPS",
        };
        // Codes run upward from 1001 in creation order, the six awkward names taking 1001 to 1006.
        int code = 1001;
        for (const char* name : awkward) {
            used.insert(name);
            m_data.items.push_back(makeItem(code++, name));
        }
        // Item 1 is made plain here and its batches are dropped below; its opening keeps the
        // godown totals already summed, and main-store stock is added only when that godown had
        // none.
        m_data.items[1].kind = StockKind::Plain;
        // One item whose sale rate was never filled in.
        m_data.items[3].blankRate = true;
        // A cess item, whatever the draws gave.
        m_data.items[4].gstRate = 28;
        m_data.items[4].cessRate = 12;
        m_data.items[4].gstAsCgstOnly = false;
        // One item whose GST is kept as CGST and SGST only, with Igst left 0.
        m_data.items[5].gstRate = 12;
        m_data.items[5].gstAsCgstOnly = true;
        while (static_cast<int>(m_data.items.size()) < count) {
            std::string name = std::string(kBrands[m_random.index(std::size(kBrands))]) + " " +
                               std::string(kStrengths[m_random.index(std::size(kStrengths))]) +
                               " " + kForms[m_random.index(std::size(kForms))].name;
            // A repeated brand, strength and form gets the item's code appended, which no other
            // item carries: "ZORAPIN 500 TAB (1042)".
            if (!used.insert(name).second) {
                name += " (" + std::to_string(code) + ")";
                used.insert(name);
            }
            m_data.items.push_back(makeItem(code++, name));
        }
        // Every kind of stock detail at least once, and opening stock in "Main Store".
        static constexpr StockKind kKinds[] = {StockKind::Batches, StockKind::MrpLots,
                                               StockKind::Serials, StockKind::Parameters};
        // Items 6 to 9 become Batches, MrpLots, Serials and Parameters in turn; an item already of
        // the wanted kind is kept, otherwise its batches and openings are redrawn, which consumes
        // extra draws but the same ones for the same seed.
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            Item& item = m_data.items[6 + k];
            if (item.kind != kKinds[k]) {
                item.kind = kKinds[k];
                if (item.kind == StockKind::Serials) {
                    item.unit = "NOS";
                    item.unit2 = "";
                    item.pack = 1;
                    item.packing = "1 NOS";
                }
                item.batches.clear();
                item.opening.assign(m_data.godowns.size(), 0);
                makeBatches(item);
            }
        }
        Item& plain = m_data.items[1];
        plain.batches.clear();
        // Godown 0 is "MS", the main store, so this puts at least five packs of the plain item
        // there.
        if (plain.opening[0] == 0) {
            plain.opening[0] = 5 * std::max(plain.pack, 1);
        }
        settleItemCases();
    }

    // Every way Marg keeps an item's units and batches that the item importer tells apart,
    // whatever the draws gave: pieces packed in boxes, a second unit equal to the first, "NA" for
    // none, a batch without dates, a long parameter. Only names and dates change, so no draw
    // moves and every voucher's amounts stay as drawn.
    void settleItemCases() {
        // Returns the first item from index 10 on that passes the test, or nullptr; starting at 10
        // leaves the awkward and forced items 0 to 9 as they were set.
        const auto find = [this](const auto& wanted) -> Item* {
            for (std::size_t i = 10; i < m_data.items.size(); ++i) {
                if (wanted(m_data.items[i])) {
                    return &m_data.items[i];
                }
            }
            return nullptr;
        };
        const auto plain = [](const Item& item) { return item.kind == StockKind::Plain; };
        // The boxed item is relabelled to pieces per box: pack 12 gives unit PCS, unit2 BOX and
        // "12 PCS PER BOX".
        if (Item* packed = find([&](const Item& i) { return plain(i) && i.pack > 1; })) {
            packed->unit = "PCS";
            packed->unit2 = "BOX";
            packed->packing = std::to_string(packed->pack) + " PCS PER BOX";
        }
        // This runs before the "NA" case: once the chosen item's second unit equals its first it
        // is no longer empty, so the next search picks a different item.
        if (Item* equal = find([&](const Item& i) {
                return plain(i) && i.pack <= 1 && i.unit2 != "NA" && i.unit != "PCS";
            })) {
            equal->unit2 = equal->unit;
        }
        if (Item* none = find([&](const Item& i) {
                return plain(i) && i.pack <= 1 && i.unit2.empty() && i.unit != "PCS";
            })) {
            none->unit2 = "NA";
        }
        // A batch kept without dates, beside batches that carry both.
        if (Item* dated = find([](const Item& i) { return i.kind == StockKind::Batches; })) {
            // A Batches item always has at least one batch, so front() exists; only this batch
            // loses both dates.
            dated->batches.front().mfd = Date{};
            dated->batches.front().exp = Date{};
        }
        // A parameter longer than the twenty characters Pelm keeps of it.
        if (Item* sized = find([](const Item& i) {
                return i.kind == StockKind::Parameters && i.batches.size() > 1;
            })) {
            sized->batches[1].batchNo = "EXTRA LARGE SIZE BLUE COLOUR";
        }
    }

    // Fills a customer, supplier or salesman from the given town, drawing address, tax numbers,
    // phones, due days, licence and e-mail remarks in a fixed order.
    Ledger makeParty(const std::string& code,
                     std::string name,
                     LedgerRole role,
                     const std::string& group,
                     std::size_t cityIndex) {
        const City& city = kCities[cityIndex];
        Ledger l;
        l.code = code;
        l.name = std::move(name);
        l.role = role;
        l.group = group;
        // The party has been on the books 30 to 2000 days before the year starts.
        l.since = addDays(m_data.yearStart, -m_random.uniform(30, 2000));
        l.city = city.name;
        l.address1 = "SHOP NO. " + std::to_string(m_random.uniform(1, 120)) + ", " +
                     std::string(kStreets[m_random.index(std::size(kStreets))]);
        l.address2 = m_random.chance(500)
                         ? "NEAR " + std::string(kStreets[m_random.index(std::size(kStreets))])
                         : "";
        l.address3 = m_random.chance(300) ? std::string(city.name) + " DIST." : "";
        l.pin = std::string(city.pinPrefix) + digits(m_random, 3);
        l.stateCode = city.stateCode;
        // The PAN is always drawn, kept or not, so whether it is kept never changes the draws that
        // follow. Its fourth letter is C for suppliers and P for everyone else; the GSTIN is the
        // two-digit state code, the ten-character PAN, "1Z" and one digit, fifteen characters in
        // all.
        std::string pan = letters(m_random, 3) + (role == LedgerRole::Supplier ? "C" : "P") +
                          letters(m_random, 1) + digits(m_random, 4) + letters(m_random, 1);
        if (m_random.chance(850)) {
            l.pan = pan;
            l.gstin = l.stateCode + pan + "1Z" + digits(m_random, 1);
        }
        if (m_random.chance(200)) {
            l.tin = l.stateCode + digits(m_random, 9);
        }
        l.contact = std::string(kPeople[m_random.index(std::size(kPeople))]);
        l.phone = "022-" + digits(m_random, 8);
        if (m_random.chance(300)) {
            l.phoneResidence = "022-" + digits(m_random, 8);
        }
        if (m_random.chance(100)) {
            l.fax = "022-" + digits(m_random, 8);
        }
        l.mobile = "9" + digits(m_random, 9);
        static constexpr int kDueDays[] = {0, 7, 15, 30, 45};
        l.dueDays = kDueDays[m_random.index(std::size(kDueDays))];
        if (role == LedgerRole::Customer && m_random.chance(350)) {
            l.drugLicence = "MH-" + letters(m_random, 2) + digits(m_random, 1) + "-" +
                            digits(m_random, 6) + ", " + digits(m_random, 6);
        }
        // mail 0 leaves no remark, 1 gives one e-mail, 2 gives a web address then an e-mail with a
        // note.
        int mail = static_cast<int>(m_random.weighted({50, 35, 15}));
        std::string handle;
        // The handle is the lower-cased letters and digits among the first eight bytes of the
        // name: "SHREE GANESH MEDICOS" gives "shreega".
        for (char c : l.name.substr(0, std::min<std::size_t>(l.name.size(), 8))) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                handle.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            }
        }
        if (mail == 1) {
            l.emailRemarks.push_back(handle + "@mailbox.example");
        } else if (mail == 2) {
            // The first remark is a web address, the second an e-mail and a note after it.
            l.emailRemarks.push_back("WWW." + (handle.empty() ? "SHOP" : handle) + ".IN");
            l.emailRemarks.push_back("accounts." + handle + "@postbox.example.in for bills");
        }
        return l;
    }

    // Draws 1 to 4 pending bills, or exactly 3 when repeatANumber is set, and derives the ledger's
    // opening and its open bills from them; sign is 1 for customers and -1 for suppliers, so
    // supplier bills are negative.
    void addPendings(Ledger& l, int sign, bool repeatANumber) {
        int bills = repeatANumber ? 3 : static_cast<int>(m_random.uniform(1, 4));
        std::string repeated;
        for (int b = 0; b < bills; ++b) {
            PendingBill p;
            p.date = addDays(m_data.yearStart, -m_random.uniform(5, 240));
            p.due = addDays(p.date, l.dueDays);
            // Bill numbers restart every year, so last year's numbers recur in this year's books;
            // now and then a party has two bills of one number.
            p.number = b > 0 && ((repeatANumber && b == 1) || m_random.chance(250))
                           ? repeated
                           : std::to_string(m_random.uniform(1, 900));
            repeated = p.number;
            p.final = sign * rupees(300, 60000);
            int paid = static_cast<int>(m_random.weighted({70, 22, 8}));
            // Each bill is unpaid, paid in full, or half paid rounded toward zero to whole rupees:
            // 12345 paise gives 6100, -12345 gives -6100.
            p.alreadyPaid = paid == 0 ? 0 : paid == 1 ? p.final / 2 / 100 * 100 : p.final;
            l.pendings.push_back(p);
        }
        // Bills paid in full add nothing to the opening and are left out of openBills but stay in
        // pendings, which writePendings writes as they stand.
        for (const PendingBill& p : l.pendings) {
            std::int64_t open = p.final - p.alreadyPaid;
            l.opening += open;
            if (open != 0) {
                l.openBills.push_back({p.number, p.date, p.due, open});
            }
        }
    }

    // Ledgers are appended in a set order: fixed accounts, salesmen, the awkward customers, the
    // seven RAJU customers, drawn customers, then suppliers. ledgerOf returns the first ledger of
    // a role, so this order decides which bank gets the opening and which customer is left blank.
    void buildLedgers() {
        auto& ledgers = m_data.ledgers;
        auto fixed = [&](const char* code, const char* name, const char* group, LedgerRole role) {
            Ledger l;
            l.code = code;
            l.name = name;
            l.group = group;
            l.role = role;
            l.since = addDays(m_data.yearStart, -400);
            ledgers.push_back(std::move(l));
        };
        fixed("CASH", "CASH", "G17", LedgerRole::Cash);
        fixed("MCB01", "MERIDIAN CO-OP BANK - C/A 30112233445", "G18", LedgerRole::Bank);
        fixed("KTB01", "KAVERI TRADERS BANK LTD.", "G18", LedgerRole::Bank);
        fixed("QPAY", "QUICKPAY WALLET", "G18", LedgerRole::Wallet);
        fixed("SALES", "SALES A/C", "G05", LedgerRole::Sales);
        fixed("SALRT", "SALES RETURN A/C", "G05", LedgerRole::SalesReturn);
        fixed("PURCH", "PURCHASE A/C", "G06", LedgerRole::Purchase);
        fixed("PURRT", "PURCHASE RETURN A/C", "G06", LedgerRole::PurchaseReturn);
        fixed("OCGST", "OUTPUT CGST", "G19", LedgerRole::OutputCgst);
        fixed("OSGST", "OUTPUT SGST", "G19", LedgerRole::OutputSgst);
        fixed("OIGST", "OUTPUT IGST", "G19", LedgerRole::OutputIgst);
        fixed("ICGST", "INPUT CGST", "G19", LedgerRole::InputCgst);
        fixed("ISGST", "INPUT SGST", "G19", LedgerRole::InputSgst);
        fixed("IIGST", "INPUT IGST", "G19", LedgerRole::InputIgst);
        fixed("CESS", "CESS ON GST", "G19", LedgerRole::Cess);
        fixed("ROUND", "ROUNDED OFF", "G08", LedgerRole::RoundOff);
        fixed("FRGHT", "FREIGHT & FORWARDING CHARGES", "G07", LedgerRole::Freight);
        fixed("OTHER", "OTHER CHARGES", "G08", LedgerRole::OtherCharges);
        fixed("RENT", "SHOP RENT", "G08", LedgerRole::Expense);
        fixed("SALRY", "SALARY & WAGES", "G08", LedgerRole::Expense);
        fixed("ELECT", "ELECTRICITY CHARGES", "G08", LedgerRole::Expense);
        fixed("DISCA", "DISCOUNT ALLOWED", "G08", LedgerRole::DiscountAllowed);
        fixed("RATED", "RATE DIFFERENCE", "G10", LedgerRole::RateDifference);
        fixed("CAPTL", "PROPRIETOR'S CAPITAL A/C", "G01", LedgerRole::Capital);
        // 3 + scale() / 10 salesmen: 200 vouchers give 4. Names cycle through kPeople, and from
        // the sixteenth on a number is appended so names stay distinct.
        auto salesmen = static_cast<int>(3 + scale() / 10);
        for (int s = 1; s <= salesmen; ++s) {
            Ledger l = makeParty(
                "M" + padded(s, 3),
                std::string(kPeople[static_cast<std::size_t>(s - 1) % std::size(kPeople)]) +
                    (s > static_cast<int>(std::size(kPeople)) ? " " + std::to_string(s) : ""),
                LedgerRole::Salesman, "G23", 0);
            // makeParty may have drawn e-mails and a licence; salesmen keep neither, though the
            // draws were still made.
            l.emailRemarks.clear();
            l.drugLicence.clear();
            ledgers.push_back(std::move(l));
        }
        std::vector<std::string> debtorGroups = {"G15", "G21", "G22"};
        for (const AccountGroup& g : m_data.groups) {
            if (g.parent == "G21") {
                debtorGroups.push_back(g.code);
            }
        }

        // The awkward parties come first so that small exports hold them too.
        struct Awkward {
            const char* code;
            const char* name;
            const char* address;
        };

        const Awkward awkward[] = {
            {"DS'01", "D'SOUZA MEDICAL HALL", "OPP. ST. MARY'S CHURCH"},
            {"D0001", "A & B MEDICALS", "\"GANGA\" COMPLEX, M.G. ROAD"},
            {"D0002", "<NEW> LIFE PHARMA", "NEAR <OLD> BUS STAND"},
            {"D0003", "SAI \"KRISHNA\" AGENCIES", "PLOT 7 & 8, MIDC"},
            {"D0004", "SHRI SIDDHIVINAYAK MEDICAL AND GENERAL STORES PRIVATE LIMITED",
             "1ST FLOOR, SHOP NO. 3"},
        };
        int customerNo = 5;
        for (const Awkward& a : awkward) {
            Ledger l = makeParty(a.code, a.name, LedgerRole::Customer, "G15", 0);
            l.address1 = a.address;
            // ledgers.back() is the last ledger pushed before this one; for the first awkward
            // party that is a salesman, so only "DS'01" gets these fixed remarks, and every later
            // awkward party finds a customer there.
            if (ledgers.back().role != LedgerRole::Customer) {
                // A web address first, then an e-mail followed by a note.
                l.emailRemarks = {"WWW.DSOUZAMEDICAL.IN",
                                  "dsouza.medical@mailbox.example accounts"};
            }
            ledgers.push_back(std::move(l));
        }
        // Six or more parties under one short name, told apart only by their towns.
        for (int r = 0; r < 7; ++r) {
            ledgers.push_back(makeParty("D" + padded(customerNo++, 4), "RAJU", LedgerRole::Customer,
                                        m_random.pick(debtorGroups),
                                        static_cast<std::size_t>(r) % std::size(kCities)));
        }
        // Asked for a number of parties, four in five are customers.
        auto customers = m_counts.parties > 0 ? m_counts.parties * 4 / 5
                                              : static_cast<int>(30 + 6 * scale());
        while (customerNo < customers) {
            std::size_t city = m_random.chance(850) ? m_random.index(kLocalCities)
                                                    : m_random.index(std::size(kCities));
            std::string name =
                std::string(kCustomerStems[m_random.index(std::size(kCustomerStems))]) + " " +
                std::string(kCustomerKinds[m_random.index(std::size(kCustomerKinds))]);
            ledgers.push_back(makeParty("D" + padded(customerNo++, 4), name, LedgerRole::Customer,
                                        m_random.pick(debtorGroups), city));
        }
        // Default supplier count is 8 + 1.5 * scale(): 29 for 200 vouchers.
        auto suppliers = m_counts.parties > 0 ? m_counts.parties - customers
                                              : static_cast<int>(8 + 1.5 * scale());
        for (int s = 1; s <= suppliers; ++s) {
            std::size_t city = m_random.chance(600) ? m_random.index(kLocalCities)
                                                    : m_random.index(std::size(kCities));
            std::string name =
                std::string(kSupplierStems[m_random.index(std::size(kSupplierStems))]) + " " +
                std::string(kSupplierKinds[m_random.index(std::size(kSupplierKinds))]);
            ledgers.push_back(
                makeParty("C" + padded(s, 4), name, LedgerRole::Supplier, "G16", city));
        }
        // pick returns an element of this list, which is itself a ledger index, hence the double
        // lookup below.
        std::vector<std::size_t> salesmanIndexes = m_data.ledgersOf(LedgerRole::Salesman);
        bool first = true;
        for (Ledger& l : ledgers) {
            if (l.role != LedgerRole::Customer && l.role != LedgerRole::Supplier) {
                continue;
            }
            int sign = l.role == LedgerRole::Customer ? 1 : -1;
            if (l.role == LedgerRole::Customer && m_random.chance(500)) {
                l.salesman = ledgers[m_random.pick(salesmanIndexes)].code;
            }
            // `first` is true only for the first customer or supplier, "DS'01", which is drawn
            // with a weight of 1000 and, when that draw succeeds, holds three bills, two sharing
            // one number.
            if (m_random.chance(first ? 1000 : 400)) {
                l.billByBill = true;
                addPendings(l, sign, first);
            } else {
                l.opening = m_random.chance(300) ? 0 : sign * rupees(0, 30000);
            }
            // The condition also clears codes that are already empty; a party without a state code
            // gets no state remark in support.dbf.
            if (l.stateCode.empty() || m_random.chance(50)) {
                l.stateCode.clear();
            }
            first = false;
        }
        // A party whose opening balance column was left empty.
        Ledger& blank = ledgers[m_data.ledgerOf(LedgerRole::Customer) + 6];
        blank.blankOpening = true;
        blank.billByBill = false;
        blank.pendings.clear();
        blank.openBills.clear();
        blank.opening = 0;
        // ledgerOf(Bank) finds MCB01, the first bank pushed; the other bank and the wallet keep an
        // opening of 0.
        ledgers[m_data.ledgerOf(LedgerRole::Cash)].opening = rupees(5000, 50000);
        ledgers[m_data.ledgerOf(LedgerRole::Bank)].opening = rupees(100000, 900000);
    }

    // Opening balances and opening stock together balance against the proprietor's capital.
    void balanceWithCapital() {
        // Sums every ledger opening, the capital's own 0 included, and the opening stock valued at
        // each item's purchase rate; capital takes the negative, so everything sums to zero.
        // Ledgers at 500000 paise and stock worth 300000 give capital -800000.
        std::int64_t total = 0;
        for (const Ledger& l : m_data.ledgers) {
            total += l.opening;
        }
        for (const Item& item : m_data.items) {
            std::int64_t units = 0;
            for (std::int64_t q : item.opening) {
                units += q;
            }
            total += units * item.purchaseRate;
        }
        m_data.ledgers[m_data.ledgerOf(LedgerRole::Capital)].opening = -total;
    }

    // A reference: the builder must not outlive the SampleRandom it was given.
    SampleRandom& m_random;
    int m_vouchers;
    MasterCounts m_counts;
    MasterData m_data;
};

// Date{} values are passed through as they are; how an empty date is written is left to DbfWriter.
void setDate(DbfWriter& w, std::size_t field, const Date& d) {
    w.setDate(field, d.year, d.month, d.day);
}

// Stamps the table's last-update date with `stamp`, not the clock, then writes; on failure the
// message names the file and the writer's reason.
bool finishTable(DbfWriter& w,
                 const Date& stamp,
                 const std::filesystem::path& path,
                 std::string& error) {
    w.setLastUpdate(stamp.year, stamp.month, stamp.day);
    if (!w.finish()) {
        error = "cannot write " + path.string() + ": " + w.error();
        return false;
    }
    return true;
}

// Godown codes in godown order; the opening columns of pro.dbf and probat.dbf are laid out in this
// order, matching the index g of each opening vector.
std::vector<std::string> godownCodes(const MasterData& masters) {
    std::vector<std::string> codes;
    for (const Godown& g : masters.godowns) {
        codes.push_back(g.code);
    }
    return codes;
}

bool writePro(const std::filesystem::path& dir,
              const MasterData& m,
              const Date& stamp,
              std::string& error) {
    auto path = dir / "pro.dbf";
    DbfWriter w(path, proFields(godownCodes(m)));
    // One record per item; the opening column holds the total over all godowns and the per-godown
    // columns follow after the named fields.
    for (const Item& item : m.items) {
        std::int64_t units = 0;
        for (std::int64_t q : item.opening) {
            units += q;
        }
        w.setNumber(kProCode, item.code);
        w.setText(kProName, item.shortName);
        w.setText(kProBillName, item.billName);
        w.setText(kProRackNo, item.rackNo);
        w.setText(kProUnit, item.unit);
        w.setText(kProUnit2, item.unit2);
        w.setFixed(kProMrp, item.mrp, 2);
        // For the item with blankRate the sale-rate column is not set for this record.
        if (!item.blankRate) {
            w.setFixed(kProRateA, item.rate, 2);
        }
        w.setFixed(kProPRate, item.purchaseRate, 2);
        w.setNumber(kProPurDis, item.purchaseDiscount);
        w.setFixed(kProOpening, units, 0);
        // An item kept as CGST and SGST only writes 0 in the IGST column while its rate still
        // feeds the two halves below.
        w.setNumber(kProIgst, item.gstAsCgstOnly ? 0 : item.gstRate);
        w.setNumber(kProPack, item.pack);
        w.setText(kProGcode, item.groupCode);
        w.setText(kProRackNo2, item.rackNo2);
        w.setText(kProGcode3, item.saltCode);
        w.setText(kProGcode5, item.categoryCode);
        w.setText(kProGcode6, item.hsnCode);
        w.setText(kProPacking, item.packing);
        w.setNumber(kProSalsc, item.cessRate);
        // gstRate * 50 at two decimals is half the rate: 12 percent gives 600, that is 6.00, for
        // each of CGST and SGST.
        w.setFixed(kProCgst, item.gstRate * 50, 2);
        w.setFixed(kProSgst, item.gstRate * 50, 2);
        for (std::size_t g = 0; g < item.opening.size(); ++g) {
            w.setFixed(kProFirstOpeningColumn + g, item.opening[g], 0);
        }
        w.addRecord();
    }
    return finishTable(w, stamp, path, error);
}

bool writeProbat(const std::filesystem::path& dir,
                 const MasterData& m,
                 const Date& stamp,
                 std::string& error) {
    auto path = dir / "probat.dbf";
    DbfWriter w(path, probatFields(godownCodes(m)));
    // Only items with batches add records; plain items have none, so they are absent from
    // probat.dbf.
    for (const Item& item : m.items) {
        for (const Batch& b : item.batches) {
            std::int64_t units = 0;
            for (std::int64_t q : b.opening) {
                units += q;
            }
            w.setText(kBatBatchNo, b.batchNo);
            w.setText(kBatBillName, item.billName);
            w.setFixed(kBatPRate, b.purchaseRate, 2);
            setDate(w, kBatMfd, b.mfd);
            setDate(w, kBatExp, b.exp);
            w.setFixed(kBatOpening, units, 0);
            w.setFixed(kBatMrp, b.mrp, 2);
            w.setFixed(kBatRateA, b.rate, 2);
            w.setText(kBatMyCode, b.myCode);
            w.setNumber(kBatCode, item.code);
            w.setText(kBatPacking, item.packing);
            w.setText(kBatUnit, item.unit);
            for (std::size_t g = 0; g < b.opening.size(); ++g) {
                w.setFixed(kBatFirstOpeningColumn + g, b.opening[g], 0);
            }
            w.addRecord();
        }
    }
    return finishTable(w, stamp, path, error);
}

bool writeOrder(const std::filesystem::path& dir,
                const MasterData& m,
                const Date& stamp,
                std::string& error) {
    auto path = dir / "order.dbf";
    DbfWriter w(path, orderFields());
    // Every ledger is written, fixed accounts and salesmen included; those carry empty addresses
    // and tax numbers.
    for (const Ledger& l : m.ledgers) {
        w.setText(kOrdOrdNo, l.code);
        w.setText(kOrdParNam, l.name);
        if (!l.blankOpening) {
            w.setFixed(kOrdOpening, l.opening, 2);
        }
        setDate(w, kOrdDate, l.since);
        // The rate column records bill-by-bill keeping as "Y" or "N".
        w.setText(kOrdRate, l.billByBill ? "Y" : "N");
        w.setText(kOrdDlNo, l.drugLicence);
        w.setText(kOrdSCode, l.group);
        w.setText(kOrdCity, l.city);
        w.setText(kOrdParAdd, l.address1);
        w.setText(kOrdParAdd1, l.address2);
        w.setText(kOrdParAdd2, l.address3);
        w.setText(kOrdDsm, l.pin);
        w.setText(kOrdCstNo, l.tin);
        w.setText(kOrdGstNo, l.gstin);
        w.setText(kOrdItNo, l.pan);
        w.setText(kOrdConfir, l.contact);
        w.setText(kOrdPhone1, l.phone);
        w.setText(kOrdPhone3, l.phoneResidence);
        w.setText(kOrdFax1, l.fax);
        w.setText(kOrdPhone4, l.mobile);
        w.setNumber(kOrdDueDays, l.dueDays);
        w.setText(kOrdMr, l.salesman);
        w.addRecord();
    }
    return finishTable(w, stamp, path, error);
}

bool writeAcGroup(const std::filesystem::path& dir,
                  const MasterData& m,
                  const Date& stamp,
                  std::string& error) {
    auto path = dir / "acgroup.dbf";
    DbfWriter w(path, acGroupFields());
    for (const AccountGroup& g : m.groups) {
        w.setText(kGrpOrdNo, g.code);
        w.setText(kGrpParNam, g.name);
        w.setText(kGrpGroup, g.parent);
        w.addRecord();
    }
    return finishTable(w, stamp, path, error);
}

bool writeSaleType(const std::filesystem::path& dir,
                   const MasterData& m,
                   const Date& stamp,
                   std::string& error) {
    auto path = dir / "saletype.dbf";
    DbfWriter w(path, saleTypeFields());
    // Godowns come first, each tagged with the string below, then each code list with its own tag
    // in the same column; godown rows put their name in the description column and leave the short
    // name unset.
    for (const Godown& g : m.godowns) {
        w.setText(kStSCode, g.code);
        w.setText(kStSgCode, "GODWON");
        w.setText(kStParNam, g.name);
        w.addRecord();
    }
    auto codeList = [&](const std::vector<CodeName>& list, const char* kind) {
        for (const CodeName& c : list) {
            w.setText(kStSCode, c.code);
            w.setText(kStSgCode, kind);
            w.setText(kStSName, c.name);
            w.setText(kStParNam, c.description);
            w.addRecord();
        }
    };
    codeList(m.itemGroups, "ZZZZZZ");
    codeList(m.salts, "SALT");
    codeList(m.categories, "CATEGO");
    codeList(m.hsnCodes, "COMMCD");
    return finishTable(w, stamp, path, error);
}

bool writeSupport(const std::filesystem::path& dir,
                  const MasterData& m,
                  const Date& stamp,
                  std::string& error) {
    auto path = dir / "support.dbf";
    DbfWriter w(path, supportFields());
    // Two company records precede the ledger remarks, each with PCode 0 and no ledger code.
    w.setNumber(kSupPCode, 0);
    w.setText(kSupAliase, "MARGSMS3");
    w.setText(kSupRemark, m.companyName);
    w.addRecord();
    w.setNumber(kSupPCode, 0);
    w.setText(kSupAliase, "MARGSMS1");
    w.setText(kSupRemark, "GALA NO. 4, LINK ROAD, BHIWANDI 421302");
    w.addRecord();
    int style = 0;
    // For each ledger its e-mail remarks come first with PCode 0, then one state remark with PCode
    // 15; style counts across ledgers, so consecutive ledgers cycle through the three forms.
    for (const Ledger& l : m.ledgers) {
        for (const std::string& remark : l.emailRemarks) {
            w.setText(kSupLCode, l.code);
            w.setNumber(kSupPCode, 0);
            w.setText(kSupRemark, remark);
            w.addRecord();
        }
        if (!l.stateCode.empty()) {
            // Every non-empty state code was copied from a kCities entry in makeParty, so this
            // search finds a town whenever the branch is taken.
            const City* city = nullptr;
            for (const City& c : kCities) {
                if (l.stateCode == c.stateCode) {
                    city = &c;
                    break;
                }
            }
            w.setText(kSupLCode, l.code);
            w.setNumber(kSupPCode, 15);
            w.setText(kSupRemark, stateRemark(*city, style++));
            w.addRecord();
        }
    }
    return finishTable(w, stamp, path, error);
}

bool writeSubdis(const std::filesystem::path& dir,
                 const MasterData& m,
                 const Date& stamp,
                 std::string& error) {
    auto path = dir / "subdis.dbf";
    DbfWriter w(path, subdisFields());
    // Payment-mode remarks come first, in the order build() set them, then the two terms lines.
    for (const std::string& remark : m.paymentModeRemarks) {
        w.setText(kSubDsm, "REMARK");
        w.setText(kSubRtqt, remark);
        w.addRecord();
    }
    w.setText(kSubDsm, "TERMS");
    w.setText(kSubRtqt, "GOODS ONCE SOLD WILL NOT BE TAKEN BACK");
    w.addRecord();
    w.setText(kSubDsm, "TERMS");
    w.setText(kSubRtqt, "SUBJECT TO BHIWANDI JURISDICTION");
    w.addRecord();
    return finishTable(w, stamp, path, error);
}

bool writePendings(const std::filesystem::path& dir,
                   const MasterData& m,
                   const Date& stamp,
                   std::string& error) {
    auto path = dir / "pendings.dbf";
    DbfWriter w(path, pendingsFields());
    for (const Ledger& l : m.ledgers) {
        // Every drawn bill is written, fully paid ones included, with its paid part in the ItemOpe
        // column; the ledger's opening is final minus paid summed over these records.
        for (const PendingBill& p : l.pendings) {
            w.setText(kPgsOrd, l.code);
            w.setText(kPgsVcn, p.number);
            setDate(w, kPgsDDate, p.date);
            setDate(w, kPgsDueDate, p.due);
            w.setFixed(kPgsFinal, p.final, 2);
            w.setFixed(kPgsItemOpe, p.alreadyPaid, 2);
            w.addRecord();
        }
    }
    return finishTable(w, stamp, path, error);
}

} // namespace

// Index of the first ledger with the role; 0 when there is none, which is also the index of the
// first ledger, CASH.
std::size_t MasterData::ledgerOf(LedgerRole role) const {
    for (std::size_t i = 0; i < ledgers.size(); ++i) {
        if (ledgers[i].role == role) {
            return i;
        }
    }
    return 0;
}

// All indexes with the role, in ledger order; empty when there are none.
std::vector<std::size_t> MasterData::ledgersOf(LedgerRole role) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < ledgers.size(); ++i) {
        if (ledgers[i].role == role) {
            found.push_back(i);
        }
    }
    return found;
}

// 0 when no godown has the code, the same index as the first godown, "MS".
std::size_t MasterData::godownIndex(const std::string& code) const {
    for (std::size_t i = 0; i < godowns.size(); ++i) {
        if (godowns[i].code == code) {
            return i;
        }
    }
    return 0;
}

// The builder is a temporary, so the single build() it allows is the only call.
MasterData buildMasters(SampleRandom& random, int vouchers, int fromYear, MasterCounts counts) {
    return MasterBuilder(random, vouchers, fromYear, counts).build();
}

bool writeMasterTables(const std::filesystem::path& dir,
                       const MasterData& masters,
                       const Date& stamp,
                       std::string& error) {
    // && stops at the first table that fails, leaving its reason in `error`; the tables before it
    // stay written, the ones after are not attempted.
    return writePro(dir, masters, stamp, error) && writeProbat(dir, masters, stamp, error) &&
           writeOrder(dir, masters, stamp, error) && writeAcGroup(dir, masters, stamp, error) &&
           writeSaleType(dir, masters, stamp, error) && writeSupport(dir, masters, stamp, error) &&
           writeSubdis(dir, masters, stamp, error) && writePendings(dir, masters, stamp, error);
}

} // namespace vantrel::sample

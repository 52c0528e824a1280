/*
 * Builds the four fixed sale and purchase type records from one table, kFields, whose rows are XML
 * elements and whose four columns are the records. fixedTypeRecords builds the records on first
 * use and keeps them for the life of the program. createSaleAndPurchaseTypes routes each record by
 * its master type to a sale or a purchase pipeline, sends it, and sums the two pipelines' counts.
 */
#include "masters/sale_purchase_types.h"

#include "conversion/record_pipeline.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <array>
#include <stdexcept>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

namespace mt = target::master_type;

// One child element of the four records; an empty text leaves the element out of that record.
struct TypeField {
    std::string_view element;
    // The column index is the argument buildRecord receives. Columns 0 and 1 are the sale records,
    // and columns 2 and 3 the purchase records.
    std::array<std::string_view, 4> values; // sale 1221, sale 1232, purchase 1244, purchase 1254
};

// The text of VRCNum holds the angle brackets the engine shows around its own hint; the
// writer escapes them.
constexpr std::string_view kVrcNum = "<< According to 'Taxation Type' >>";

// The row order is the element order within each record. The Name row must stay at index 1,
// because buildRecord takes each record's name from kFields[1].
constexpr TypeField kFields[] = {
    {xml::kCode, {"1221", "1232", "1244", "1254"}},
    {xml::kName,
     {kLocalMultiRateType, kCentralMultiRateType, kLocalMultiRateType, kCentralMultiRateType}},
    {xml::kTmpStamp, {"3", "3", "2", "4"}},
    {xml::kTaxable, {"True", "True", "True", "True"}},
    {xml::kTmpTaxAppliedThroughBS, {"True", "True", "True", "True"}},
    {xml::kTmpMultiTaxThroughBS, {"True", "True", "True", "True"}},
    {xml::kTmpTaxType, {"3", "3", "3", "3"}},
    {xml::kVATGSTType, {"1", "1", "1", "1"}},
    {xml::kSaleAccount, {"Sales", "Sales", "", ""}},
    {xml::kPurchaseAccount, {"", "", "Purchase", "Purchase"}},
    {xml::kServiceAccName, {"Sales", "Sales", "Purchase", "Purchase"}},
    {xml::kType, {"", "1", "", "1"}},
    {xml::kInputTaxCredit, {"True", "True", "True", "True"}},
    {xml::kPercentOfAmount, {"100", "100", "100", "100"}},
    {xml::kVRCNum, {kVrcNum, kVrcNum, kVrcNum, kVrcNum}},
    {xml::kTmpCode, {"1221", "1232", "1244", "1254"}},
    {xml::kTmpSalePurcAccCode, {"4", "4", "5", "5"}},
    {xml::kTmpServiceAccCode, {"4", "4", "5", "5"}},
    {xml::kSingleBSForMultiRate, {"True", "True", "True", "True"}},
    {xml::kMasterType, {"13", "13", "14", "14"}},
};

FixedTypeRecord buildRecord(std::size_t column) {
    // The column alone decides the root element and the master type: 0 or 1 gives SaleType, 2 or 3
    // gives PurchaseType.
    const bool sale = column < 2;
    pugi::xml_document document;
    pugi::xml_node root =
        document.append_child(sale ? xml::kSaleType.data() : xml::kPurchaseType.data());
    for (const TypeField& field : kFields) {
        const std::string_view value = field.values[column];
        // For example, column 0 gets SaleAccount but no PurchaseAccount and no Type element, while
        // column 1 gets Type "1".
        if (!value.empty()) {
            // The text is set with an explicit length, since a string_view value need not end in a
            // null character.
            root.append_child(field.element.data()).text().set(value.data(), value.size());
        }
    }
    // For example, column 2 yields a purchase-type record named "Local-MultiRate Consolidated",
    // the same name as column 0 but under the other master type.
    return {sale ? mt::kSaleType : mt::kPurchaseType, std::string(kFields[1].values[column]),
            target::rawText(root)};
}

} // namespace

const std::vector<FixedTypeRecord>& fixedTypeRecords() {
    // A function-local static is built exactly once, on the first call, and every later call
    // returns the same vector.
    static const std::vector<FixedTypeRecord> records = {buildRecord(0), buildRecord(1),
                                                         buildRecord(2), buildRecord(3)};
    return records;
}

conversion::ImportCounts createSaleAndPurchaseTypes(conversion::ConversionContext& context) {
    conversion::RecordPipeline saleTypes(context, conversion::RecordKind::SaleType);
    conversion::RecordPipeline purchaseTypes(context, conversion::RecordKind::PurchaseType);
    // Only the sale pipeline is asked whether the engine is ready. When it is not, nothing is sent
    // and an empty ImportCounts is returned.
    if (!saleTypes.engineReady()) {
        return {};
    }
    for (const FixedTypeRecord& record : fixedTypeRecords()) {
        conversion::RecordPipeline& pipeline =
            record.type == mt::kSaleType ? saleTypes : purchaseTypes;
        // The records are sent in table order with an empty key, and each goes through the
        // pipeline matching its type.
        pipeline.save({}, {record.type, record.name, record.xml});
    }
    // The purchase counts are added onto a copy of the sale counts with +=, giving one total for
    // both pipelines.
    conversion::ImportCounts counts = saleTypes.counts();
    counts += purchaseTypes.counts();
    return counts;
}

} // namespace vantrel::masters

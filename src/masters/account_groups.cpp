#include "masters/account_groups.h"

#include "conversion/record_pipeline.h"
#include "masters/master_text.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <exception>
#include <stdexcept>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

using conversion::RecordKind;

using target::kMaxNameCharacters;

struct GroupRow {
    std::string name;   // trimmed, cut to 40 characters
    std::string parent; // final parent name, empty for a primary group
};

// The parent's Pelm name: the name of the ACGROUP row the code points to, or the Pelm group it
// is mapped onto. A code that names no row leaves the group primary, as the export intends.
std::string parentName(conversion::ConversionContext& context, std::string_view parentCode) {
    if (rules::isBlank(parentCode)) {
        return {};
    }
    const std::optional<std::string> found =
        source::nameByCode(context.store, source::name_kind::kAccountGroup, parentCode);
    if (!found) {
        throw std::runtime_error("the name of parent group code '" + std::string(parentCode) +
                                 "' could not be read: " + lastStoreError(context.store));
    }
    // Names are compared and sent trimmed on both sides, so a parent is found under the same
    // name its own record was sent with.
    std::string parent(rules::trim(*found));
    if (std::optional<std::string> mapped =
            conversion::mappedPelmGroup(context.groupMapping, parent)) {
        parent = std::move(*mapped);
    }
    if (rules::isBlank(parent)) {
        return {};
    }
    return rules::cutToCharacters(target::recordName(parent), kMaxNameCharacters);
}

} // namespace

std::string accountGroupRecord(std::string_view name, std::string_view parent) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(xml::kAccountGroup.data());
    target::appendText(root, xml::kName, target::recordName(name));
    // The blanks inside the flag are part of the record as the engine has always received it.
    if (rules::isBlank(parent)) {
        target::appendText(root, xml::kPrimaryGroup, " True ");
    } else {
        target::appendText(root, xml::kPrimaryGroup, " False ");
        target::appendText(root, xml::kParentGroupName, target::recordName(parent));
    }
    return target::rawText(root);
}

conversion::ImportCounts importAccountGroups(conversion::ConversionContext& context) {
    conversion::RecordPipeline pipeline(context, RecordKind::AccountGroup);
    const std::string table(source::table::kAcGroup);
    if (!pipeline.engineReady()) {
        return pipeline.counts();
    }
    pipeline.run([&] {
        const std::string sql =
            "SELECT " + std::string(source::columns::kAccountGroup) + " FROM " + table;
        const std::optional<source::QueryResult> rows = context.store.query(sql);
        if (!rows) {
            pipeline.importerFailed(sql + " failed: " + lastStoreError(context.store), {table, {}});
            return;
        }
        if (rows->empty()) {
            pipeline.importerFailed("No current record: the ACGROUP table has no rows",
                                    {table, {}});
            return;
        }
        const std::size_t total = rows->rowCount();
        for (std::size_t row = 0; row < total; ++row) {
            if (pipeline.stopped()) {
                break;
            }
            conversion::showRowProgress(context.ui, kAccountGroupsCaption, row + 1, total);
            const std::string key = rows->trimmedText("Parnam", row);
            pipeline.convert(
                {table, key}, [&](std::string& name) -> std::optional<conversion::MasterRecord> {
                    name = key;
                    // A group mapped onto a Pelm group is not created: its ledgers go there.
                    if (context.groupMapping.contains(name)) {
                        return std::nullopt;
                    }
                    const std::string parent = parentName(context, rows->text(row, "Group"));
                    name = rules::cutToCharacters(target::recordName(name), kMaxNameCharacters);
                    return conversion::MasterRecord{target::master_type::kAccountGroup, name,
                                                    accountGroupRecord(name, parent)};
                });
        }
    });
    return pipeline.counts();
}

} // namespace vantrel::masters

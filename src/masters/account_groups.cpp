#include "masters/account_groups.h"

#include "masters/master_text.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "source/value_rules.h"
#include "vouchers/element_builder.h"

#include <pugixml.hpp>

#include <exception>
#include <stdexcept>

namespace vantrel::masters {

namespace {

using app::RecordKind;

constexpr std::size_t kMaxNameCharacters = 40;

struct GroupRow {
    std::string name;   // trimmed, cut to 40 characters
    std::string parent; // final parent name, empty for a primary group
};

// The parent's Pelm name: the name of the ACGROUP row the code points to, or the Pelm group it
// is mapped onto. A code that names no row leaves the group primary, as the export intends.
std::string parentName(app::ConversionContext& context, std::string_view parentCode) {
    if (source::isBlank(parentCode)) {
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
    std::string parent(source::trim(*found));
    if (std::optional<std::string> mapped = app::mappedPelmGroup(context.groupMapping, parent)) {
        parent = std::move(*mapped);
    }
    if (source::isBlank(parent)) {
        return {};
    }
    return source::cutToCharacters(parent, kMaxNameCharacters);
}

void appendText(pugi::xml_node parent, const char* element, std::string_view text) {
    parent.append_child(element).text().set(text.data(), text.size());
}

} // namespace

std::string accountGroupRecord(std::string_view name, std::string_view parent) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("AccountGroup");
    appendText(root, "Name", withoutRecordBreaks(name));
    // The blanks inside the flag are part of the record as the engine has always received it.
    if (source::isBlank(parent)) {
        appendText(root, "PrimaryGroup", " True ");
    } else {
        appendText(root, "PrimaryGroup", " False ");
        appendText(root, "ParentGroupName", withoutRecordBreaks(parent));
    }
    return vouchers::rawText(root);
}

app::ImportCounts importAccountGroups(app::ConversionContext& context) {
    app::ImportCounts counts;
    app::ConversionLog& log = context.log;
    const std::string table(source::table::kAcGroup);
    try {
        if (!context.engine) {
            log.importerFailed(RecordKind::AccountGroup, "no Pelm company is connected");
            return counts;
        }
        const std::string sql = "SELECT " + source::columnList(3) + " FROM " + table;
        const std::optional<source::QueryResult> rows = context.store.query(sql);
        if (!rows) {
            log.importerFailed(RecordKind::AccountGroup,
                               sql + " failed: " + lastStoreError(context.store), {table, {}});
            return counts;
        }
        if (rows->empty()) {
            log.importerFailed(RecordKind::AccountGroup,
                               "No current record: the ACGROUP table has no rows", {table, {}});
            return counts;
        }
        const std::size_t total = rows->rowCount();
        for (std::size_t row = 0; row < total; ++row) {
            app::showRowProgress(context.ui, kAccountGroupsCaption, row + 1, total);
            ++counts.read;
            std::string name;
            try {
                name = rows->trimmedText("Parnam", row);
                if (context.groupMapping.contains(name)) {
                    continue;
                }
                const std::string parent = parentName(context, rows->text(row, "Group"));
                name = source::cutToCharacters(name, kMaxNameCharacters);
                const target::Status saved = context.pelm().savemasterfromxml(
                    target::master_type::kAccountGroup, accountGroupRecord(name, parent));
                if (saved.ok) {
                    ++counts.saved;
                } else if (saved.raised) {
                    throw std::runtime_error(saved.message);
                } else {
                    ++counts.refused;
                    log.refused(RecordKind::AccountGroup, {table, name}, name, saved.message);
                }
            } catch (const std::exception& error) {
                ++counts.failed;
                log.recordFailed(RecordKind::AccountGroup, {table, name}, name, error.what());
            }
        }
    } catch (const std::exception& error) {
        log.importerFailed(RecordKind::AccountGroup, error.what(), {table, {}});
    }
    return counts;
}

} // namespace vantrel::masters

#include "masters/material_centres.h"

#include "masters/master_text.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "source/value_rules.h"
#include "vouchers/element_builder.h"

#include <pugixml.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace vantrel::masters {

namespace {

using app::RecordKind;
using vouchers::ValueKind;

// Marg's own names for its default godown; the company already has its main store.
bool isMainStore(std::string_view name) {
    return source::compareNames(name, "MAIN STORE", false) == 0 ||
           source::compareNames(name, "Main Location", false) == 0;
}

// Caches the godown's centre. A code met before keeps its centre, except "A": Marg's default
// godown code, whose centre the export may rename.
void cacheCentre(app::ConversionContext& context,
                 const std::string& code,
                 const std::string& name) {
    if (!context.materialCentres.contains(code)) {
        context.materialCentres.add(code, app::MaterialCentre{name});
    } else if (source::equalsFolded(code, kMainStoreCode)) {
        context.materialCentres.assign(std::string(kMainStoreCode), app::MaterialCentre{name});
    }
}

// Saves one centre. True when saved; a refusal is logged here; an engine that raises throws.
bool sendCentre(app::ConversionContext& context,
                const std::string& name,
                const app::SourceRef& source,
                app::ImportCounts& counts) {
    const target::Status saved = context.pelm().savemasterfromxml(
        target::master_type::kMaterialCentre, materialCentreRecord(name));
    if (saved.ok) {
        ++counts.saved;
        return true;
    }
    if (saved.raised) {
        throw std::runtime_error(saved.message);
    }
    ++counts.refused;
    context.log.refused(RecordKind::MaterialCentre, source, name, saved.message);
    return false;
}

} // namespace

std::string materialCentreRecord(std::string_view name) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("MaterialCenter");
    const std::string value = withoutRecordBreaks(name);
    // The name is written with a kind that never judges a text empty, so even a blank name
    // reaches the engine and its refusal is logged.
    vouchers::addElement(root, "Name", value, ValueKind::WholeNumber);
    vouchers::addElement(root, "PrintName", value, ValueKind::Text);
    vouchers::addElement(root, "PrimaryGroup", true, ValueKind::YesNo);
    return vouchers::rawText(root);
}

app::ImportCounts importMaterialCentres(app::ConversionContext& context) {
    app::ImportCounts counts;
    app::ConversionLog& log = context.log;
    const std::string table(source::table::kSaleType);
    try {
        if (!context.engine) {
            log.importerFailed(RecordKind::MaterialCentre, "no Pelm company is connected");
            return counts;
        }
        target::Engine& engine = context.pelm();
        const bool multiGodown = engine.companyProperties().MultiGodown;
        context.company = target::readCompanySettings(engine);
        context.materialCentres.add(std::string(kMainStoreCode),
                                    app::MaterialCentre{std::string(kMainStoreName)});
        context.materialCentres.add(std::string(kScrapStoreCode),
                                    app::MaterialCentre{std::string(kScrapStoreName)});
        const std::string sql = "SELECT Parnam,Scode FROM " + table + " WHERE Sgcode = ?";
        const std::optional<source::QueryResult> rows =
            context.store.query(sql, {source::name_kind::kMaterialCentre});
        if (!rows) {
            log.importerFailed(RecordKind::MaterialCentre,
                               sql + " failed: " + lastStoreError(context.store), {table, {}});
            return counts;
        }
        if (!multiGodown) {
            context.ui.showMessage(kMultiGodownAlert, kFeatureAlertTitle,
                                   app::MessageIcon::Exclamation);
        }
        const std::size_t total = rows->rowCount();
        std::size_t counted = 0;
        for (std::size_t row = 0; row < total; ++row) {
            ++counts.read;
            std::string name;
            std::string code;
            try {
                name = source::sanitise(rows->trimmedText("Parnam", row),
                                        source::SanitiseMode::XmlValue);
                ++counted;
                if (isMainStore(name)) {
                    continue;
                }
                code = rows->trimmedText("Scode", row);
                cacheCentre(context, code, name);
                context.ui.setProgress(static_cast<int>(std::lround(
                    100.0 * static_cast<double>(counted) / static_cast<double>(total))));
                context.ui.setStatus(std::string(kMaterialCentresCaption) +
                                     std::to_string(counted) + " of " + std::to_string(total) +
                                     ")");
                context.ui.pumpEvents();
                sendCentre(context, name, {table, code}, counts);
            } catch (const std::exception& error) {
                ++counts.failed;
                log.recordFailed(RecordKind::MaterialCentre, {table, code}, name, error.what());
            }
        }
        const std::string scrapStore(kScrapStoreName);
        const target::Result<std::int32_t> known =
            engine.mastername2code(scrapStore, target::master_type::kMaterialCentre);
        if (!known.ok) {
            throw std::runtime_error(known.message);
        }
        if (known.value == 0) {
            ++counts.read;
            sendCentre(context, scrapStore, {}, counts);
        }
    } catch (const std::exception& error) {
        log.importerFailed(RecordKind::MaterialCentre, error.what(), {table, {}});
    }
    return counts;
}

} // namespace vantrel::masters

/*
 * Imports Marg godowns as Pelm material centres through one RecordPipeline, whose run body holds
 * all the work. The body seeds the shared code-to-centre cache in context.materialCentres with the
 * main and scrap stores, queries the godown rows of the sale-type table, and hands each row to
 * pipeline.convert. The convert callback names the centre, skips Marg's main-store names, caches
 * the code, reports progress and returns the record that materialCentreRecord builds. After the
 * rows, the scrap store is saved only when the engine's name lookup finds no centre by that name.
 */
#include "masters/material_centres.h"

#include "conversion/record_pipeline.h"
#include "masters/master_text.h"
#include "rules/value_rules.h"
#include "source/lookups.h"
#include "source/tables.h"
#include "target/element_builder.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

#include <pugixml.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace vantrel::masters {

namespace xml = target::xml;

namespace {

using conversion::RecordKind;
using target::ValueKind;

// Marg's own names for its default godown; the company already has its main store.
bool isMainStore(std::string_view name) {
    // A zero from compareNames counts as a match. The caller skips both sending and caching for
    // either name, so the seeded "A" entry stays in place.
    return rules::compareNames(name, "MAIN STORE", false) == 0 ||
           rules::compareNames(name, "Main Location", false) == 0;
}

// Caches the godown's centre. A code met before keeps its centre, except "A": Marg's default
// godown code, whose centre the export may rename.
void cacheCentre(conversion::ConversionContext& context,
                 const std::string& code,
                 const std::string& name) {
    // Only a new code is added, so a later godown that repeats a cached code keeps the first name.
    // "BR" is seeded before any row, so a godown coded "BR" never replaces "Scrap Store".
    if (!context.materialCentres.contains(code)) {
        context.materialCentres.add(code, conversion::MaterialCentre{name});
    } else if (source::equalsFolded(code, kMainStoreCode)) {
        // Overwrites the seeded "MAIN STORE" entry. For example, a godown of code "A" named "Shop
        // Godown" leaves the cache mapping "A" to "Shop Godown". A godown "A" named "Main Store"
        // never gets here, because the callback returns before caching.
        context.materialCentres.assign(std::string(kMainStoreCode),
                                       conversion::MaterialCentre{name});
    }
}

// Packs the master type, the centre's name and its XML into the form that pipeline.save and
// pipeline.convert send to the engine.
conversion::MasterRecord centreRecord(const std::string& name) {
    return {target::master_type::kMaterialCentre, name, materialCentreRecord(name)};
}

} // namespace

// Builds a one-element XML document and serialises only its root. The cleaned name from recordName
// fills both Name and PrintName.
std::string materialCentreRecord(std::string_view name) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(xml::kMaterialCenter.data());
    const std::string value = target::recordName(name);
    // Even a blank name reaches the engine, so that its refusal is logged.
    target::addElement(root, xml::kName, value, ValueKind::Any);
    target::addElement(root, xml::kPrintName, value, ValueKind::Text);
    target::addElement(root, xml::kPrimaryGroup, true, ValueKind::YesNo);
    return target::rawText(root);
}

conversion::ImportCounts importMaterialCentres(conversion::ConversionContext& context) {
    conversion::RecordPipeline pipeline(context, RecordKind::MaterialCentre);
    const std::string table(source::table::kSaleType);
    // Without a ready engine the importer returns at once, before the cache is seeded or the store
    // is queried.
    if (!pipeline.engineReady()) {
        return pipeline.counts();
    }
    // Anything thrown in this body ends the import, such as the engine error raised by the
    // scrap-store lookup. The code after the body returns the counts gathered so far.
    pipeline.run([&] {
        target::EnginePort& engine = context.pelm();
        // The company's godown setting is read before the query, but the alert that depends on it
        // is shown only after the query succeeds.
        const bool multiGodown = engine.companyProperties().MultiGodown;
        context.materialCentres.add(std::string(kMainStoreCode),
                                    conversion::MaterialCentre{std::string(kMainStoreName)});
        context.materialCentres.add(std::string(kScrapStoreCode),
                                    conversion::MaterialCentre{std::string(kScrapStoreName)});
        // The single parameter binds the godown group kind to Sgcode, so only godown rows of the
        // table come back.
        const std::string sql = "SELECT Parnam,Scode FROM " + table + " WHERE Sgcode = ?";
        const std::optional<source::QueryResult> rows =
            context.store.query(sql, {source::name_kind::kMaterialCentre});
        // A failed query is logged with the SQL text and the store's description. The body then
        // returns, so no alert is shown and no scrap store is sent.
        if (!rows) {
            pipeline.importerFailed(sql + " failed: " + lastStoreError(context.store), {table, {}});
            return;
        }
        if (!multiGodown) {
            context.ui.showMessage(kMultiGodownAlert, kFeatureAlertTitle,
                                   conversion::MessageIcon::Exclamation);
        }
        // counted rises for every row the callback handles, including skipped main stores, so the
        // percentage is taken over all rows. For example, 3 of 4 rows gives lround(75.0) = 75, and
        // 2 of 3 gives lround(66.67) = 67.
        const std::size_t total = rows->rowCount();
        std::size_t counted = 0;
        for (std::size_t row = 0; row < total; ++row) {
            // A stop leaves only this loop. The scrap-store step below still runs.
            if (pipeline.stopped()) {
                break;
            }
            // The code is read outside the callback so it can form the {table, code} key that
            // identifies this row to the pipeline.
            const std::string code = rows->trimmedText("Scode", row);
            pipeline.convert(
                {table, code}, [&](std::string& name) -> std::optional<conversion::MasterRecord> {
                    // The name is set through the out-parameter first, so it is filled before the
                    // callback can skip the row or throw.
                    name = rules::bracketsAsParentheses(rows->trimmedText("Parnam", row));
                    ++counted;
                    // The company has its main store already.
                    if (isMainStore(name)) {
                        // Returning no record sends nothing and leaves the cache and the progress
                        // display untouched.
                        return std::nullopt;
                    }
                    cacheCentre(context, code, name);
                    context.ui.setProgress(static_cast<int>(std::lround(
                        100.0 * static_cast<double>(counted) / static_cast<double>(total))));
                    context.ui.setStatus(std::string(kMaterialCentresCaption) +
                                         std::to_string(counted) + " of " + std::to_string(total) +
                                         ")");
                    // Lets the interface handle its pending events between rows, so the status
                    // text and progress bar repaint during a long import.
                    context.ui.pumpEvents();
                    return centreRecord(name);
                });
        }
        const std::string scrapStore(kScrapStoreName);
        // mastername2code returns 0 when the company has no material centre of that name. Any
        // other code means the scrap store already exists.
        const target::Result<std::int32_t> known =
            engine.mastername2code(scrapStore, target::master_type::kMaterialCentre);
        // A failed lookup becomes an exception carrying the engine's message, which ends the run
        // body.
        if (!known.ok) {
            throw std::runtime_error(known.message);
        }
        if (known.value == 0) {
            // The scrap store has no export row, so it is saved with an empty key.
            pipeline.save({}, centreRecord(scrapStore));
        }
    });
    return pipeline.counts();
}

} // namespace vantrel::masters

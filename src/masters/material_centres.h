// The material-centre importer: one Pelm material centre per Marg godown, the run's cache from
// Marg godown code to Pelm material-centre name, and the "Scrap Store" that breakage vouchers
// need. It is the first importer of every run, for masters and vouchers alike.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/record_pipeline.h"

#include <string>
#include <string_view>

namespace vantrel::masters {

// The status caption's prefix while the centres are imported.
inline constexpr std::string_view kMaterialCentresCaption = "Importing Material Centres.(";

// The alert shown (title "Feature Alert!", exclamation icon) when the company keeps one
// material centre only; the centres are sent all the same.
inline constexpr std::string_view kMultiGodownAlert =
    "Kindly enable Multiple Godown From Inventory configurations in Pelm!";
inline constexpr std::string_view kFeatureAlertTitle = "Feature Alert!";

// The cache's two fixed entries and the centre kept for breakage.
inline constexpr std::string_view kMainStoreCode = "A";
inline constexpr std::string_view kMainStoreName = "MAIN STORE";
inline constexpr std::string_view kScrapStoreCode = "BR";
inline constexpr std::string_view kScrapStoreName = "Scrap Store";

// Refreshes context.company, starts context.materialCentres with "A" -> "MAIN STORE" and
// "BR" -> "Scrap Store", then imports every godown of the export (SaleType rows of the group
// "GODWON") in the order the store returns them:
//   - a godown named "Main Store" or "Main Location" (any case) is neither sent nor cached, so
//     vouchers naming its code fall back to the main store;
//   - a godown's code is cached under its name unless the code is cached already, except that a
//     godown of code "A" takes over the entry for "A"; "BR" keeps "Scrap Store";
//   - every other godown is sent, named by its trimmed name with "<" and ">" made "(" and ")".
// Then sends "Scrap Store" unless the company has it.
// REQUIRES: context.store open; context.engine connected to the target company (without an
// engine the importer logs one importer failure and returns).
// Never throws. Logs, through context.log:
//   - a refused centre: "Material Centre : <name> - <engine message>_";
//   - an error inside one godown: "RTE error while importing  <name>[Material Center]: ...";
//   - a failure outside the godowns (the query, the "Scrap Store" step): "RTE while importing
//     material centers <description>_", and ends.
conversion::ImportCounts importMaterialCentres(conversion::ConversionContext& context);

// The record of one centre as the engine receives it: Name, PrintName, PrimaryGroup True.
// Characters of code 2 and line feeds are dropped from the name; the rest is escaped once.
std::string materialCentreRecord(std::string_view name);

} // namespace vantrel::masters

// The account-group importer: one Pelm account group per row of the export's ACGROUP table,
// under its parent group. Groups the user mapped onto an existing Pelm group are not created,
// and a parent that was mapped is replaced by its Pelm partner.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/record_pipeline.h"

#include <string>
#include <string_view>

namespace vantrel::masters {

// The status caption's prefix while the groups are imported.
inline constexpr std::string_view kAccountGroupsCaption = "Importing Account Groups(";

// Imports every ACGROUP row, in the order the store returns them: progress per row, the mapped
// groups skipped silently, one record per other row handed to the engine.
// REQUIRES: context.store open; context.engine connected to the target company (without an
// engine the importer logs one importer failure and returns).
// Never throws. Logs, through context.log:
//   - a refused group: "Account Group Name : <name> - <engine message>_";
//   - an error inside one row (a parent-name lookup that fails, an engine that raises):
//     "RTE error while importing  <name>[Account Group]: <description>_", and goes on;
//   - a failed query or an empty table: "RTE error while importing Accounts group<description>_",
//     and ends.
conversion::ImportCounts importAccountGroups(conversion::ConversionContext& context);

// The record of one group as the engine receives it: `name` and `parent` are the final names
// (already cut to 40 characters, the parent already mapped); a blank `parent` makes a primary
// group. Characters of code 2 and line feeds are dropped from both; the rest is escaped once.
std::string accountGroupRecord(std::string_view name, std::string_view parent);

} // namespace vantrel::masters

// The bill-sundry creator: saves one bill-sundry master the first time a voucher needs a sundry
// of that name, and tells the voucher under which name the sundry exists. Sundries that add to
// the bill are kept apart from those that reduce it by the suffix " (+)".
#pragma once

#include "conversion/conversion_context.h"
#include "source/keyed_collection.h"

#include <string>
#include <string_view>

namespace vantrel::masters {

// The one additive sundry that keeps its name: the company's own freight sundry.
inline constexpr std::string_view kFreightAndForwarding = "Freight & Forwarding Charges";

// The name a sundry is created and named under: `name` cut to 40 characters; when `additive`,
// followed by " (+)" (a name that would then pass 40 characters loses its last 4 first), except
// for "Freight & Forwarding Charges" (trimmed, any case), which keeps its name.
std::string billSundryFinalName(std::string_view name, bool additive);

// The record as the engine receives it. `finalName` is what billSundryFinalName gave and
// `givenName` the caller's name cut to 40 characters, the sundry's account. Characters of code
// 2 and line feeds are dropped from both; the rest is escaped once.
std::string billSundryRecord(std::string_view finalName, std::string_view givenName, bool additive);

// Returns the final name of the sundry `name` (billSundryFinalName; a blank name is returned cut
// to 40 characters and nothing else happens). Unless the trimmed final name is in `createdNames`
// already, adds it there and saves the record with master type 9; adding comes first, so a
// refused sundry is not tried again by the same caller. A refusal is logged as
// "Bill Sundry Name : <final name> - <engine message>_".
// `createdNames` belongs to the caller (one voucher importer); names compare without regard to
// case. REQUIRES: context.engine connected to the target company.
// Throws std::runtime_error when there is no engine or the engine raises an error: the caller
// handles it as an error inside the voucher it is building.
std::string createBillSundry(conversion::ConversionContext& context,
                             source::KeyedSet& createdNames,
                             std::string_view name,
                             bool additive);

} // namespace vantrel::masters

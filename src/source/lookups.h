// Lookups from a Marg code to a name (items, account groups, accounts, and the code tables of
// `SaleType`), the occurrence counter behind unique Pelm names, and the characters a Pelm item
// name may hold.
//
// Codes are passed to the store as bound values exactly as read: a quote in a code needs no
// doubling here.
#pragma once

#include "source/keyed_collection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::source {

class MargStore;

// The kinds of nameByCode other than a `SaleType` group code.
namespace name_kind {
inline constexpr std::string_view kItem = "ITEM";            // pro.Billname by code
inline constexpr std::string_view kAccountGroup = "ACGROUP"; // ACGROUP.PARNAM by ORDNO
inline constexpr std::string_view kAccount = "ACCOUNT";      // [order].PARNAM by ORDNO
// Any other kind is a `SaleType` group code (`Sgcode`), for example:
inline constexpr std::string_view kMaterialCentre = "GODWON";
inline constexpr std::string_view kItemGroup = "ZZZZZZ";
inline constexpr std::string_view kSalt = "SALT";
inline constexpr std::string_view kCategory = "CATEGO";
inline constexpr std::string_view kCommodity = "COMMCD";
} // namespace name_kind

// The name of the record of `kind` whose code is `code`, as read (not trimmed):
//   - "ITEM": `Billname` of the `pro` row whose numeric `code` equals `code`;
//   - "ACGROUP": `PARNAM` of the `ACGROUP` row whose `ORDNO` is `code`;
//   - "ACCOUNT": `PARNAM` of the `[order]` row whose `ORDNO` is `code`;
//   - any other kind: of the `SaleType` row whose `Scode` is `code` and whose `Sgcode` is the
//     kind, `Sname`, or `Parnam` when `Sname` is blank and `Parnam` is not.
// "ITEM", "ACGROUP" and "ACCOUNT" are recognised only as spelled here; a group code and the code
// match without regard to case, as the store compares text. When several rows match, the first
// in export-file order answers.
// Returns "" when no row matches, and std::nullopt when the query fails (a missing table or
// column); the store's error text then names the fault.
std::optional<std::string>
nameByCode(MargStore& store, std::string_view kind, std::string_view code);

// The trimmed `Parnam` of the `[order]` row whose `OrdNo` is `code` (the first in export-file
// order), "" when there is none, std::nullopt when the query fails.
std::optional<std::string> partyNameByAccountCode(MargStore& store, std::string_view code);

// Counts how often each name has been met, without regard to letter case. One counter serves
// one pass of an importer over its rows.
class OccurrenceCounter {
public:
    // 0 the first time a name is given, 1 the second time, and so on.
    int next(std::string_view name);

    void clear() { m_counts.clear(); }

private:
    KeyedCollection<int> m_counts;
};

// The text with every character other than A-Z, a-z, 0-9 and ( ) # @ & * [ ] / \ | - _ %
// replaced by one blank, so the result has as many characters as the text. A character is a
// UTF-8 code point (a byte that starts no well-formed sequence counts as one), so an accented
// letter becomes one blank, not two.
std::string nameCharacters(std::string_view text);

} // namespace vantrel::source

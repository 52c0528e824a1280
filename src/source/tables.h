// The catalogue of the Marg export: the tables the converter reads, spelled as the exporter
// spells them, and the fixed SELECT column lists the importers use.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::source {

namespace table {
inline constexpr std::string_view kPro = "pro";
inline constexpr std::string_view kProBat = "probat";
inline constexpr std::string_view kOrder = "order"; // written [order] in SQL: a keyword
inline constexpr std::string_view kAcGroup = "ACGROUP";
inline constexpr std::string_view kSaleType = "SaleType";
inline constexpr std::string_view kSupport = "support";
inline constexpr std::string_view kMdis = "mdis";
inline constexpr std::string_view kDis = "dis";
inline constexpr std::string_view kPend = "pend";
inline constexpr std::string_view kPendings = "pendings";
inline constexpr std::string_view kGledger = "gledger";
inline constexpr std::string_view kSubdis = "subdis";
} // namespace table

namespace column {
inline constexpr std::string_view kChallan = "CHALLAN"; // mdis: the challan a voucher names
} // namespace column

// Every table of the catalogue, in the order `marg info` lists them.
inline constexpr std::array<std::string_view, 12> kCatalogueTables = {
    table::kSupport, table::kAcGroup,  table::kOrder,   table::kSaleType,
    table::kPro,     table::kProBat,   table::kMdis,    table::kDis,
    table::kPend,    table::kPendings, table::kGledger, table::kSubdis};

// The support row naming the Marg company carries this alias; its Remark is the name.
inline constexpr std::string_view kCompanyNameAlias = "MARGSMS3";

// The SELECT column lists of the importers. Kind 1 (pro) appends ",O_<code>" for every code
// of `codes`, in order; kind 6 (probat) appends ",O_<extraCode>". Kinds 2-5 are fixed
// (2 [order], 3 ACGROUP, 4 mdis, 5 gledger); any other kind yields "".
std::string
columnList(int kind, const std::vector<std::string>& codes = {}, std::string_view extraCode = {});

} // namespace vantrel::source

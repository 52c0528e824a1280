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

// The SELECT column lists of the importers, named for what they read.
namespace columns {

// An item of `pro`: its own columns, then "O_<code>" (its opening quantity there) for every
// material-centre code of `centreCodes`, in order.
std::string item(const std::vector<std::string>& centreCodes);

// A party of `[order]`. scode stands twice: the importer reads the list by name, so the repeat
// is harmless.
inline constexpr std::string_view kParty =
    "Parnam,OPNING,Date,rate,dLNo,scode,ordno,scode,City,ParAdd,ParAdd1,ParAdd2,Dsm,CSTNo,GSTNo,"
    "ItNo,CONFIR,PHONE1,PHONE3,Fax1,PHONE4,DueDays,Mr";

// A group of `ACGROUP`. GROUP is an SQL keyword; bracketed, the list runs as written.
inline constexpr std::string_view kAccountGroup = "Parnam,[Group]";

// An inventory voucher's header row of `mdis`.
inline constexpr std::string_view kInventoryHeader =
    "vcn,Challan,ChDate,Type,Date,Codep,Pm,final,cash,Cgstamo,Packing,Freight,Round,Other,Othun,"
    "taxamo,Voucher,staxamo,staxun,Godwon,Mr,docu,phone,docu2,remark1,remark2,remark3,remark4,"
    "pacun";

// A posting of `gledger`.
inline constexpr std::string_view kPosting = "Voucher,Type,Date,code,CREDIT,DEBIT,Mr,code1,vcsno";

// A batch of `probat`, with its opening quantity at the material centre `centreCode`.
std::string batch(std::string_view centreCode);

} // namespace columns

} // namespace vantrel::source

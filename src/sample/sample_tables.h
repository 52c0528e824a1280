// The layout of the twelve tables of a Marg export as the sample generator writes them: the
// columns the converter reads, in a plausible order, with their dBASE types and widths. The
// enumerators index the columns in the order of each table's field list.
#pragma once

#include "dbf_writer/dbf_writer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::sample {

enum ProColumn : std::size_t {
    kProCode,
    kProName,
    kProBillName,
    kProRackNo,
    kProUnit,
    kProUnit2,
    kProMrp,
    kProRateA,
    kProPRate,
    kProPurDis,
    kProOpening,
    kProIgst,
    kProPack,
    kProGcode,
    kProRackNo2,
    kProGcode3,
    kProGcode5,
    kProGcode6,
    kProPacking,
    kProSalsc,
    kProCgst,
    kProSgst,
    kProFirstOpeningColumn // then one "O_" column per godown code
};

enum ProbatColumn : std::size_t {
    kBatBatchNo,
    kBatBillName,
    kBatPRate,
    kBatMfd,
    kBatExp,
    kBatOpening,
    kBatMrp,
    kBatRateA,
    kBatMyCode,
    kBatCode,
    kBatPacking,
    kBatUnit,
    kBatFirstOpeningColumn // then one "O_" column per godown code
};

enum OrderColumn : std::size_t {
    kOrdOrdNo,
    kOrdParNam,
    kOrdOpening,
    kOrdDate,
    kOrdRate,
    kOrdDlNo,
    kOrdSCode,
    kOrdCity,
    kOrdParAdd,
    kOrdParAdd1,
    kOrdParAdd2,
    kOrdDsm,
    kOrdCstNo,
    kOrdGstNo,
    kOrdItNo,
    kOrdConfir,
    kOrdPhone1,
    kOrdPhone3,
    kOrdFax1,
    kOrdPhone4,
    kOrdDueDays,
    kOrdMr
};

enum AcGroupColumn : std::size_t { kGrpOrdNo, kGrpParNam, kGrpGroup };

enum SaleTypeColumn : std::size_t { kStSCode, kStSgCode, kStSName, kStParNam };

enum SupportColumn : std::size_t { kSupLCode, kSupPCode, kSupAliase, kSupRemark };

enum MdisColumn : std::size_t {
    kMdVoucher,
    kMdType,
    kMdVcn,
    kMdDate,
    kMdChallan,
    kMdChDate,
    kMdCodeP,
    kMdPm,
    kMdFinal,
    kMdCash,
    kMdCgstAmo,
    kMdTaxAmo,
    kMdSTaxAmo,
    kMdSTaxUn,
    kMdPacking,
    kMdFreight,
    kMdPacUn,
    kMdRound,
    kMdOther,
    kMdOthUn,
    kMdGodwon,
    kMdMr,
    kMdDocu,
    kMdPhone,
    kMdDocu2,
    kMdRemark1,
    kMdRemark2,
    kMdRemark3,
    kMdRemark4
};

enum DisColumn : std::size_t {
    kDisVoucher,
    kDisType,
    kDisVcn,
    kDisDate,
    kDisCode,
    kDisNera,
    kDisQty,
    kDisPack,
    kDisFree,
    kDisRate,
    kDisMrp,
    kDisBatch,
    kDisMfd,
    kDisExp,
    kDisFlg,
    kDisDisc1,
    kDisDisc2,
    kDisSDiscount,
    kDisVDisAmo,
    kDisSvDis,
    kDisSvDis1,
    kDisGodwon,
    kDisChallan,
    kDisCDate
};

enum PendColumn : std::size_t {
    kPendVoucher,
    kPendType,
    kPendOrd,
    kPendVcn,
    kPendDDate,
    kPendFinal
};

enum PendingsColumn : std::size_t {
    kPgsOrd,
    kPgsVcn,
    kPgsDDate,
    kPgsDueDate,
    kPgsFinal,
    kPgsItemOpe
};

enum GledgerColumn : std::size_t {
    kGlVoucher,
    kGlType,
    kGlDate,
    kGlVcsNo,
    kGlCode,
    kGlCode1,
    kGlDebit,
    kGlCredit,
    kGlMr
};

enum SubdisColumn : std::size_t { kSubDsm, kSubRtqt };

// Field lists, in enumerator order. `godownCodes` adds one "O_" + code (lower case) opening
// quantity column per godown to pro and probat.
std::vector<source::DbfFieldSpec> proFields(const std::vector<std::string>& godownCodes);
std::vector<source::DbfFieldSpec> probatFields(const std::vector<std::string>& godownCodes);
std::vector<source::DbfFieldSpec> orderFields();
std::vector<source::DbfFieldSpec> acGroupFields();
std::vector<source::DbfFieldSpec> saleTypeFields();
std::vector<source::DbfFieldSpec> supportFields();
std::vector<source::DbfFieldSpec> mdisFields();
std::vector<source::DbfFieldSpec> disFields();
std::vector<source::DbfFieldSpec> pendFields();
std::vector<source::DbfFieldSpec> pendingsFields();
std::vector<source::DbfFieldSpec> gledgerFields();
std::vector<source::DbfFieldSpec> subdisFields();

// The column holding a godown's opening quantity: "O_" and the code in lower case.
std::string openingColumnName(const std::string& godownCode);

} // namespace vantrel::sample

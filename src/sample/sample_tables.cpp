/*
 * Builds the dBASE column lists for every table of the sample export, each in the order of its
 * column enumerators so that a writer can address fields by enumerator. Small helpers make
 * character, numeric and date fields, and the item and batch tables end with one opening-quantity
 * column per godown.
 */
#include "sample/sample_tables.h"

#include <cctype>

namespace vantrel::sample {

namespace {

using source::DbfFieldSpec;

// Character field: type 'C' with no decimals.
DbfFieldSpec text(const char* name, int length) {
    return {name, 'C', length, 0};
}

// Numeric field: type 'N'; `length` counts the whole text of the number, its decimals included.
DbfFieldSpec number(const char* name, int length, int decimals) {
    return {name, 'N', length, decimals};
}

// dBASE dates are always eight characters: year, month and day.
DbfFieldSpec date(const char* name) {
    return {name, 'D', 8, 0};
}

// Opening columns follow the fixed columns in the order the codes are given, each numeric 12 wide
// with three decimals; kProFirstOpeningColumn and kBatFirstOpeningColumn index the first of them.
void addOpeningColumns(std::vector<DbfFieldSpec>& fields, const std::vector<std::string>& codes) {
    for (const std::string& code : codes) {
        fields.push_back({openingColumnName(code), 'N', 12, 3});
    }
}

} // namespace

// Example: code "Ab2" gives "O_ab2". Two codes that differ only in case map to the same column
// name.
std::string openingColumnName(const std::string& godownCode) {
    std::string name = "O_";
    for (char c : godownCode) {
        // tolower gets the byte as unsigned char, so bytes above 127 never reach it as negative
        // values.
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return name;
}

// The 22 fixed columns match ProColumn up to kProFirstOpeningColumn; changing this list without
// the enumerators shifts every later field the writer addresses.
std::vector<DbfFieldSpec> proFields(const std::vector<std::string>& godownCodes) {
    std::vector<DbfFieldSpec> fields = {
        number("code", 10, 0),  text("name", 20),         text("billName", 60),
        text("rackno", 10),     text("Unit", 10),         text("Unit2", 10),
        number("Mrp", 12, 2),   number("ratea", 12, 2),   number("pRate", 12, 2),
        number("Purdis", 6, 2), number("Opening", 12, 3), number("Igst", 6, 2),
        number("Pack", 8, 0),   text("Gcode", 6),         text("rackNo2", 10),
        text("Gcode3", 6),      text("Gcode5", 6),        text("Gcode6", 6),
        text("packing", 60),    number("salsc", 6, 2),    number("cgst", 6, 2),
        number("sgst", 6, 2)};
    addOpeningColumns(fields, godownCodes);
    return fields;
}

// Twelve fixed batch columns in ProbatColumn order, then the godown openings.
std::vector<DbfFieldSpec> probatFields(const std::vector<std::string>& godownCodes) {
    std::vector<DbfFieldSpec> fields = {text("BatchNo", 30),
                                        text("Billname", 60),
                                        number("pRate", 12, 2),
                                        date("Mfd"),
                                        date("Exp"),
                                        number("Opening", 12, 3),
                                        number("Mrp", 12, 2),
                                        number("Ratea", 12, 2),
                                        text("mycode", 25),
                                        number("code", 10, 0),
                                        text("packing", 60),
                                        text("unit", 10)};
    addOpeningColumns(fields, godownCodes);
    return fields;
}

// Ledger master columns, one per OrderColumn enumerator, with no per-godown columns.
std::vector<DbfFieldSpec> orderFields() {
    return {
        text("ordno", 10),       text("Parnam", 60),  number("OPNING", 14, 2), date("Date"),
        text("rate", 1),         text("dLNo", 30),    text("scode", 6),        text("City", 25),
        text("ParAdd", 40),      text("ParAdd1", 40), text("ParAdd2", 40),     text("Dsm", 10),
        text("CSTNo", 15),       text("GSTNo", 15),   text("ItNo", 10),        text("CONFIR", 30),
        text("PHONE1", 15),      text("PHONE3", 15),  text("Fax1", 15),        text("PHONE4", 15),
        number("DueDays", 4, 0), text("Mr", 10)};
}

// Account groups: a code, a name and the code of the parent group.
std::vector<DbfFieldSpec> acGroupFields() {
    return {text("ORDNO", 6), text("Parnam", 50), text("Group", 6)};
}

// Four text columns, one per SaleTypeColumn enumerator.
std::vector<DbfFieldSpec> saleTypeFields() {
    return {text("Scode", 6), text("Sgcode", 6), text("Sname", 40), text("Parnam", 50)};
}

// Four columns in SupportColumn order; PCode is the only numeric one.
std::vector<DbfFieldSpec> supportFields() {
    return {text("LCODE", 10), number("PCode", 4, 0), text("Aliase", 10), text("Remark", 60)};
}

// Voucher headers, one row per inventory voucher; Type holds one letter.
std::vector<DbfFieldSpec> mdisFields() {
    return {number("Voucher", 12, 0), text("Type", 1),
            text("vcn", 10),          date("Date"),
            text("Challan", 10),      date("ChDate"),
            text("Codep", 10),        text("Pm", 15),
            number("final", 14, 2),   number("cash", 14, 2),
            number("Cgstamo", 12, 2), number("taxamo", 12, 2),
            number("staxamo", 12, 2), text("staxun", 10),
            number("Packing", 10, 2), number("Freight", 10, 2),
            text("pacun", 10),        number("Round", 8, 2),
            number("Other", 10, 2),   text("Othun", 10),
            text("Godwon", 6),        text("Mr", 10),
            text("docu", 50),         text("phone", 15),
            text("docu2", 50),        text("remark1", 40),
            text("remark2", 40),      text("remark3", 40),
            text("remark4", 40)};
}

// Item lines: amounts keep two decimals, quantities and free goods three, matching DisColumn
// order.
std::vector<DbfFieldSpec> disFields() {
    return {number("Voucher", 12, 0),
            text("Type", 1),
            text("vcn", 10),
            date("Date"),
            number("code", 10, 0),
            text("Nera", 40),
            number("Qty", 12, 3),
            number("pack", 8, 0),
            number("free", 10, 3),
            number("rate", 12, 2),
            number("mrp", 12, 2),
            text("batch", 20),
            date("mfd"),
            date("Exp"),
            text("flg", 1),
            number("disc1", 6, 2),
            number("disc2", 6, 2),
            number("sdiscount", 12, 2),
            number("vdisamo", 12, 2),
            number("svdis", 12, 2),
            number("svdis1", 12, 2),
            text("godwon", 6),
            text("challan", 10),
            date("cdate")};
}

// Bill references raised or settled by vouchers, in PendColumn order.
std::vector<DbfFieldSpec> pendFields() {
    return {number("Voucher", 12, 0), text("Type", 1), text("ord", 10),
            text("Vcn", 10),          date("Ddate"),   number("final", 14, 2)};
}

// Bills carried in from before the year: the final amount and the part already paid.
std::vector<DbfFieldSpec> pendingsFields() {
    return {text("ord", 10), text("vcn", 10),        date("ddate"),
            date("duedate"), number("final", 14, 2), number("itemope", 14, 2)};
}

// Type is two characters wide, room for the two-letter GST note types as well as the one-letter
// ones.
std::vector<DbfFieldSpec> gledgerFields() {
    return {number("Voucher", 12, 0), text("Type", 2),         date("Date"),
            text("vcsno", 10),        text("code", 10),        text("code1", 10),
            number("DEBIT", 14, 2),   number("CREDIT", 14, 2), text("Mr", 10)};
}

// Two text columns, dsm and rtqt, in SubdisColumn order.
std::vector<DbfFieldSpec> subdisFields() {
    return {text("dsm", 10), text("rtqt", 40)};
}

} // namespace vantrel::sample

/*
 * Builds the comma-separated SELECT column lists for items and batches; each material-centre code
 * is appended exactly as given, after the literal prefix "O_".
 */
#include "source/tables.h"

namespace vantrel::source {

namespace columns {

std::string item(const std::vector<std::string>& centreCodes) {
    std::string list = "name,rackno,billName,Unit,Unit2,Mrp,ratea,pRate,Purdis,Opening,Igst,Pack,"
                       "Gcode,rackNo2,Gcode3,Gcode5,Gcode6,packing,salsc,cgst";
    // One ",O_<code>" per code, in input order; an empty list leaves only the fixed columns.
    for (const std::string& code : centreCodes) {
        list += ",O_";
        list += code;
    }
    return list;
}

std::string batch(std::string_view centreCode) {
    std::string list = "BatchNo,pRate,Mfd,Exp,Opening,Mrp,Ratea,mycode,O_";
    list += centreCode;
    return list;
}

} // namespace columns

} // namespace vantrel::source

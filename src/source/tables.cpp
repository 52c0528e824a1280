#include "source/tables.h"

namespace vantrel::source {

std::string
columnList(int kind, const std::vector<std::string>& codes, std::string_view extraCode) {
    switch (kind) {
    case 1: {
        std::string list = "name,rackno,billName,Unit,Unit2,Mrp,ratea,pRate,Purdis,Opening,Igst,"
                           "Pack,Gcode,rackNo2,Gcode3,Gcode5,Gcode6,packing,salsc,cgst";
        for (const std::string& code : codes) {
            list += ",O_";
            list += code;
        }
        return list;
    }
    case 2:
        // scode stands twice: the importer reads the list by name, so the repeat is harmless.
        return "Parnam,OPNING,Date,rate,dLNo,scode,ordno,scode,City,ParAdd,ParAdd1,ParAdd2,Dsm,"
               "CSTNo,GSTNo,ItNo,CONFIR,PHONE1,PHONE3,Fax1,PHONE4,DueDays,Mr";
    case 3:
        // GROUP is an SQL keyword; bracketed, the list runs as written.
        return "Parnam,[Group]";
    case 4:
        return "vcn,Challan,ChDate,Type,Date,Codep,Pm,final,cash,Cgstamo,Packing,Freight,Round,"
               "Other,Othun,taxamo,Voucher,staxamo,staxun,Godwon,Mr,docu,phone,docu2,remark1,"
               "remark2,remark3,remark4,pacun";
    case 5:
        return "Voucher,Type,Date,code,CREDIT,DEBIT,Mr,code1,vcsno";
    case 6: {
        std::string list = "BatchNo,pRate,Mfd,Exp,Opening,Mrp,Ratea,mycode,O_";
        list += extraCode;
        return list;
    }
    default:
        return {};
    }
}

} // namespace vantrel::source

// The Indian states by their two-digit GST code, as both sides of a conversion know them:
// Marg keeps a party's state as its code, the engine names states and answers their codes.
#pragma once

#include <string_view>

namespace vantrel::target {

struct StateCode {
    std::string_view code;
    std::string_view name;
};

inline constexpr StateCode kStateCodes[] = {
    {"00", "OTHER STATE"},
    {"01", "JAMMU AND KASHMIR"},
    {"02", "HIMACHAL PRADESH"},
    {"03", "PUNJAB"},
    {"04", "CHANDIGARH"},
    {"05", "UTTARAKHAND"},
    {"06", "HARYANA"},
    {"07", "DELHI"},
    {"08", "RAJASTHAN"},
    {"09", "UTTAR PRADESH"},
    {"10", "BIHAR"},
    {"11", "SIKKIM"},
    {"12", "ARUNACHAL PRADESH"},
    {"13", "NAGALAND"},
    {"14", "MANIPUR"},
    {"15", "MIZORAM"},
    {"16", "TRIPURA"},
    {"17", "MEGHALAYA"},
    {"18", "ASSAM"},
    {"19", "WEST BENGAL"},
    {"20", "JHARKHAND"},
    {"21", "ORISSA"},
    {"22", "CHHATTISGARH"},
    {"23", "MADHYA PRADESH"},
    {"24", "GUJARAT"},
    {"25", "DAMAN AND DIU"},
    {"26", "DADRA AND NAGAR HAVELI"},
    {"27", "MAHARASHTRA"},
    {"28", "ANDHRA PRADESH"},
    {"29", "KARNATAKA"},
    {"30", "GOA"},
    {"31", "LAKSHADWEEP"},
    {"32", "KERALA"},
    {"33", "TAMIL NADU"},
    {"34", "PUDUCHERRY"},
    {"35", "ANDAMAN AND NICOBAR ISLANDS"},
    {"36", "TELANGANA"},
    {"37", "ANDHRA PRADESH (NEW)"},
    {"38", "LADAKH"},
    {"97", "OTHER TERRITORY"},
};

// The state of a two-digit code, compared exactly; empty when no state has that code.
constexpr std::string_view stateNameOfCode(std::string_view code) {
    for (const StateCode& state : kStateCodes) {
        if (state.code == code) {
            return state.name;
        }
    }
    return {};
}

} // namespace vantrel::target

// What the user states about the Marg data that the export cannot tell: how item stock is
// tracked, the alternate unit, where voucher numbers come from. The dialog that edits them
// lives in the application; the importers only read them.
#pragma once

namespace vantrel::conversion {

// One record per program; the import run resets it to these defaults at the start of every
// run, and a successful save in the dialog overwrites all seven fields at once.
struct ImportPreferences {
    // At most one of the four stock-tracking switches is true; all four false means "None".
    bool batchWise = false;
    bool mrpWise = false;
    bool serialNoWise = false;
    bool paramWise = false;
    bool altUnit = false;
    // True: Marg's "Unit1" is the main unit and "Unit2" the alternate one; false: the reverse.
    bool mainUnitIsUnit1 = false;
    // True: the Pelm voucher number is the Marg entry number; false: the party's number where
    // the Marg voucher has one.
    bool vchNoFromEntryNo = true;

    bool operator==(const ImportPreferences&) const = default;
};

} // namespace vantrel::conversion

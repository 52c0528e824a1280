// Everything an import run and its importers share, owned by the program (the window keeps one
// for its lifetime; a headless run is one program) and passed to every importer by reference.
// Nothing here is global. What a run builds afresh is released by releaseRunCaches() at the
// end of every run; the rest lives until the program ends or the next run replaces it.
#pragma once

#include "conversion/account_group_mapping.h"
#include "conversion/conversion_log.h"
#include "conversion/import_counts.h"
#include "conversion/import_preferences.h"
#include "conversion/name_caches.h"
#include "conversion/user_interface.h"
#include "source/keyed_collection.h"
#include "source/marg_store.h"
#include "target/company_settings.h"
#include "target/engine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::conversion {

// What the window (or the command line) gathered for one run.
struct RunSettings {
    std::string pelmPath;      // installation folder
    std::string pelmDataPath;  // data folder, ending in a separator
    std::string companyCode;   // empty when no company is selected
    std::string financialYear; // the starting year as typed; blank passes as year 0
    std::string margPath;      // the Marg export folder
    target::CalendarDate fromDate;
    target::CalendarDate toDate;
    bool masters = false;
    bool vouchers = false;
};

// A material centre of the Marg export as the run knows it: its Pelm name.
struct MaterialCentre {
    std::string name;
};

struct ConversionContext {
    explicit ConversionContext(UserInterface& userInterface) : ui(userInterface) {}

    UserInterface& ui;

    RunSettings settings;
    source::MargStore store;
    // The engine the importers save into; null while no company is connected. Not owned: the
    // application (or a test) owns the engine and clears this before the engine goes.
    target::EnginePort* engine = nullptr;
    // The engine may take a voucher's save on a second thread while the next voucher is built
    // (its calls still come one at a time and in order). An engine bound to the thread that
    // made it must leave this off.
    bool overlapVoucherSaves = false;
    target::CompanySettings company;
    ImportPreferences preferences;
    AccountGroupMapping groupMapping;
    conversion::NameCaches names;
    // Marg godown code -> its Pelm material centre.
    source::KeyedCollection<MaterialCentre> materialCentres;
    // Pelm item name -> the factor between the item's two units; kept only when Marg's first
    // unit is the main one. Outlives the run: the item importer replaces what it finds.
    source::KeyedCollection<double> conversionFactors;
    // Pelm item name + Marg item code + MRP text -> the sale rate of the item's first lot of that
    // MRP. Outlives the run: the item importer replaces what it finds.
    source::KeyedCollection<double> mrpSaleRates;
    // The Marg payment-mode accounts: their codes, then their Pelm ledger names.
    source::KeyedCollection<std::string> paymentLedgers;
    // Codes of the series created for inventory vouchers; never cleared.
    std::vector<std::int32_t> seriesList;
    // Whether item lines carry a surcharge (cess) amount.
    bool surcharge = false;
    // Marg voucher keys taken by the inventory selection, so the accounting one skips them.
    source::KeyedCollection<std::string> inventoryVoucherCodes;
    // Codes the inventory phase took but could not save: the accounting phase imports their
    // postings as they stand.
    source::KeyedCollection<std::string> invoicesLeftToAccounting;
    ConversionLog log;
    // Set when a save failed for a reason no record can cure (the company cannot be written):
    // the importers send nothing more and the run ends after the importer that met it.
    std::optional<std::string> unwritableCompany;
    // What the run did with each kind of record, summed over every importer that met it; reset
    // at the start of every run.
    std::map<RecordKind, ImportCounts> counts;
    // The vouchers among those counts again, by the display name of their voucher type; rows
    // that turn out to be no voucher to import have no type and are counted by kind only.
    std::map<std::string, ImportCounts> voucherTypeCounts;

    target::EnginePort& pelm() { return *engine; }

    // Releases what a run builds afresh: the item and ledger names, the inventory voucher
    // codes, the account-group mapping and the material-centre cache.
    void releaseRunCaches() {
        names.releaseRunCaches();
        inventoryVoucherCodes.clear();
        invoicesLeftToAccounting.clear();
        groupMapping.clear();
        materialCentres.clear();
    }
};

} // namespace vantrel::conversion

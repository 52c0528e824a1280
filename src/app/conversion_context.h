// Everything an import run and its importers share, owned by the program (the window keeps one
// for its lifetime; a headless run is one program) and passed to every importer by reference.
// Nothing here is global. What a run builds afresh is released by releaseRunCaches() at the
// end of every run; the rest lives until the program ends or the next run replaces it.
#pragma once

#include "app/conversion_log.h"
#include "app/group_mapping.h"
#include "app/import_preferences.h"
#include "app/user_interface.h"
#include "source/keyed_collection.h"
#include "source/marg_store.h"
#include "source/name_caches.h"
#include "target/company_settings.h"
#include "target/engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::app {

// What one importer did, for the run's summary: rows read, records the engine saved, records
// it refused, and rows abandoned before they reached the engine.
struct ImportCounts {
    std::size_t read = 0;
    std::size_t saved = 0;
    std::size_t refused = 0;
    std::size_t failed = 0;

    ImportCounts& operator+=(const ImportCounts& other) {
        read += other.read;
        saved += other.saved;
        refused += other.refused;
        failed += other.failed;
        return *this;
    }
};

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
    using EngineFactory = std::function<std::unique_ptr<target::Engine>()>;

    // `engineFactory` makes the engine objects of every connection; the program's entry point
    // chooses the implementation, so nothing else needs to know it.
    ConversionContext(UserInterface& userInterface, EngineFactory engineFactory)
        : ui(userInterface), makeEngine(std::move(engineFactory)) {}

    // Without a factory the caller gives `engine` itself (importer tests); a run then cannot
    // connect.
    explicit ConversionContext(UserInterface& userInterface) : ui(userInterface) {}

    UserInterface& ui;
    EngineFactory makeEngine;

    RunSettings settings;
    source::MargStore store;
    // Made anew by every connection; null before the first.
    std::unique_ptr<target::Engine> engine;
    target::CompanySettings company;
    ImportPreferences preferences;
    AccountGroupMapping groupMapping;
    source::NameCaches names;
    // Marg godown code -> its Pelm material centre.
    source::KeyedCollection<MaterialCentre> materialCentres;
    // Marg item code -> the factor between the item's two units.
    source::KeyedCollection<double> conversionFactors;
    // Marg item code -> the sale rate of its MRP lot.
    source::KeyedCollection<double> mrpSaleRates;
    // The Marg payment-mode accounts: their codes, then their Pelm ledger names.
    source::KeyedCollection<std::string> paymentLedgers;
    // Codes of the series created for inventory vouchers; never cleared.
    std::vector<std::int32_t> seriesList;
    // Whether item lines carry a surcharge (cess) amount.
    bool surcharge = false;
    // Marg voucher keys taken by the inventory selection, so the accounting one skips them.
    source::KeyedCollection<std::string> inventoryVoucherCodes;
    ConversionLog log;

    target::Engine& pelm() { return *engine; }

    // Releases what a run builds afresh: the item and ledger names, the inventory voucher
    // codes, the account-group mapping and the material-centre cache.
    void releaseRunCaches() {
        names.releaseRunCaches();
        inventoryVoucherCodes.clear();
        groupMapping.clear();
        materialCentres.clear();
    }
};

} // namespace vantrel::app

// What the master importers' tests share: a tiny export written into a temporary folder, a
// freshly seeded reference company, the import context over both, a user interface that
// records what the importer showed, and a look at what the engine received and kept.
#pragma once

#include "conversion/conversion_context.h"
#include "reference_engine/company_file.h"
#include "reference_engine/pelm_company.h"
#include "reference_engine/reference_engine.h"
#include "reference_engine/sqlite_db.h"
#include "support/dbf_fixture.h"
#include "support/store_problems.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "target/company_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

// An export folder, a seeded company and a context whose store and engine are open on them.
struct MasterImport {
    explicit MasterImport(reference_engine::NewCompany newCompany = PelmCompany::defaultCompany())
        : company(std::move(newCompany)), context(ui) {}

    // Opens the store on the export folder (write the tables first) and connects the engine.
    void open() {
        std::string storeError;
        ASSERT_TRUE(context.store.open(exportDir.path())) << vantrel::testing::problemText(context.store);
        connectEngine();
    }

    void connectEngine() {
        context.engine = nullptr;
        engine = std::make_unique<reference_engine::ReferenceEngine>();
        ASSERT_TRUE(
            target::connect(*engine, {company.homeText(), company.dataText(), company.code, "2024"})
                .ok);
        context.engine = engine.get();
        context.company = target::readCompanySettings(*engine);
    }

    // A second run into the same company: a new log, caches released, the engine reconnected.
    void startAnotherRun() {
        context.log.clear();
        context.releaseRunCaches();
        ui.clearRecord();
        connectEngine();
    }

    // The XML texts of every master save of `type` the engine received, in order, with the
    // engine's answer ("true" or "false").
    struct Save {
        std::string xml;
        std::string result;
        std::string error;
    };

    std::vector<Save> saves(target::MasterType type) const {
        reference_engine::Database db;
        EXPECT_TRUE(db.open(companyFile(), false, true));
        reference_engine::Statement select(
            db.handle(), "SELECT xml, result, error FROM journal WHERE op = 'savemasterfromxml' "
                         "AND args = ? ORDER BY seq");
        select.bind(1, "[" + std::to_string(type) + "]");
        std::vector<Save> found;
        while (select.step() == SQLITE_ROW) {
            found.push_back({select.text(0), select.text(1), select.text(2)});
        }
        return found;
    }

    // The names of the masters of `type` the company keeps beyond its seeded chart, in the order
    // they were saved, each with its parent ("Name" or "Name < Parent").
    std::vector<std::string> importedMasters(target::MasterType type) const {
        reference_engine::Database db;
        EXPECT_TRUE(db.open(companyFile(), false, true));
        reference_engine::Statement select(db.handle(),
                                           "SELECT name, parent FROM masters WHERE type = ? AND "
                                           "seeded = 0 ORDER BY code");
        select.bind(1, static_cast<int>(type));
        std::vector<std::string> names;
        while (select.step() == SQLITE_ROW) {
            const std::string parent = select.text(1);
            names.push_back(parent.empty() ? select.text(0) : select.text(0) + " < " + parent);
        }
        return names;
    }

    std::filesystem::path companyFile() const {
        return reference_engine::companyFile(company.home() / "DATA", company.code);
    }

    // The texts of the log's entries, in order.
    std::vector<std::string> logEntries() const {
        std::vector<std::string> texts;
        for (const conversion::LogEntry& entry : context.log.entries()) {
            texts.push_back(entry.text);
        }
        return texts;
    }

    TempDir exportDir;
    PelmCompany company;
    ScriptedUi ui;
    std::unique_ptr<reference_engine::ReferenceEngine> engine;
    conversion::ConversionContext context;
};

} // namespace vantrel::testing

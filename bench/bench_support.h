// What the import benchmarks share: a user interface that shows nothing, an engine port that
// keeps the time the engine's saves take apart (so the figures tell the converter's own work
// from the reference engine's), and the process's CPU time and peak memory.
#pragma once

#include "conversion/conversion_context.h"
#include "conversion/user_interface.h"
#include "reference_engine/admin.h"
#include "reference_engine/reference_engine.h"
#include "target/company_settings.h"
#include "target/engine.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

class SilentUi : public conversion::UserInterface {
public:
    void showMessage(std::string_view, std::string_view, conversion::MessageIcon) override {}

    bool askYesNo(std::string_view, std::string_view, conversion::MessageIcon) override {
        return false;
    }

    void setProgress(int) override {}

    void setStatus(std::string_view) override {}

    void setVoucherDate(std::string_view) override {}

    void pumpEvents() override {}
};

// Master and voucher saves are timed alike; the other calls are handed on.
class TimedPort : public target::EnginePort {
public:
    // `inner` must outlive the port.
    explicit TimedPort(target::EnginePort& inner) : m_inner(inner) {}

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        return timed(xml, [&] { return m_inner.savemasterfromxml(type, xml); });
    }

    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        return timed(xml, [&] { return m_inner.SaveVchFromXML(type, xml); });
    }

    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override {
        return m_inner.mastername2code(name, type);
    }

    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& series,
                                        target::VoucherType type) override {
        return m_inner.SaveVchSeriesForMultiSeriesCreation(series, type);
    }

    target::Status ExecuteQuery(const std::string& sql) override {
        return m_inner.ExecuteQuery(sql);
    }

    target::CompanyProperties companyProperties() const override {
        return m_inner.companyProperties();
    }

    double saveSeconds = 0;
    std::size_t bytes = 0;

private:
    template <typename Save>
    target::Status timed(const std::string& xml, Save save) {
        const Clock::time_point start = Clock::now();
        target::Status status = save();
        saveSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        bytes += xml.size();
        return status;
    }

    target::EnginePort& m_inner;
};

// User and system time of this process so far: on a machine busy with other work the wall time
// of a phase says more about the neighbours than about the phase.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's peak resident memory so far.
inline double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A fresh reference company in `home` (financial year from April 2024) and a run's context over
// the export in `exportFolder`, its engine lent through a TimedPort. `ok` is false, with the
// reason printed, when the company cannot be made or opened or the export cannot be read.
class BenchRun {
public:
    BenchRun(const std::filesystem::path& exportFolder,
             const std::filesystem::path& home,
             std::string state = {}) {
        reference_engine::NewCompany company;
        company.name = "Bench Traders";
        company.firstYear = 2024;
        company.state = std::move(state);
        if (!reference_engine::initInstallation(home, std::nullopt).ok) {
            std::fprintf(stderr, "cannot make an installation in %s\n", home.c_str());
            return;
        }
        const target::Result<std::string> code = reference_engine::createCompany(home, company);
        if (!code.ok) {
            std::fprintf(stderr, "%s\n", code.message.c_str());
            return;
        }
        if (!context.store.open(exportFolder)) {
            for (const source::StoreProblem& problem : context.store.problems()) {
                std::fprintf(stderr, "%s\n", problem.description.c_str());
            }
            return;
        }
        if (!target::connect(engine,
                             {home.string(), (home / "DATA").string() + "/", code.value, "2024"})
                 .ok) {
            std::fprintf(stderr, "cannot open the company\n");
            return;
        }
        context.engine = &port;
        context.company = target::readCompanySettings(engine);
        ok = true;
    }

    ~BenchRun() {
        context.engine = nullptr;
        engine.CloseDB();
    }

    BenchRun(const BenchRun&) = delete;
    BenchRun& operator=(const BenchRun&) = delete;

    bool ok = false;
    SilentUi ui;
    reference_engine::ReferenceEngine engine{reference_engine::ReferenceEngine::Commits::Grouped};
    TimedPort port{engine};
    conversion::ConversionContext context{ui};
};

} // namespace vantrel::bench

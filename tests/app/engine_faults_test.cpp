// Whole runs against an engine that misbehaves now and then: it refuses, raises, answers yes with
// an error text, or is slow. The run must log each fault and go on, and what it counts as saved
// must be exactly what the company then holds.
#include "reference_engine/reference_engine.h"
#include "support/forwarding_engine.h"
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace vantrel::testing {
namespace {

using conversion::RecordKind;

enum class Fault { Refuse, Raise, YesWithErrorText, Slow };

constexpr const char* kFaultText = "injected engine fault";

struct Injected {
    int masters = 0;
    int vouchers = 0;
};

// Every n-th save (masters and vouchers counted together) meets the fault; the others reach the
// reference company.
class FaultyEngine : public ForwardingEngine {
public:
    FaultyEngine(Fault fault, int every, Injected* injected, std::chrono::milliseconds delay)
        : ForwardingEngine(std::make_unique<reference_engine::ReferenceEngine>()),
          m_fault(fault), m_every(every), m_injected(injected), m_delay(delay) {}

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        if (!due(m_injected->masters)) {
            return inner().savemasterfromxml(type, xml);
        }
        if (m_fault == Fault::YesWithErrorText || m_fault == Fault::Slow) {
            // A master the engine answers yes to is saved, whatever else it says.
            target::Status status = inner().savemasterfromxml(type, xml);
            if (status.ok) {
                status.message = kFaultText;
            }
            return status;
        }
        return faultAnswer();
    }

    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        if (!due(m_injected->vouchers)) {
            return inner().SaveVchFromXML(type, xml);
        }
        if (m_fault == Fault::Slow) {
            return inner().SaveVchFromXML(type, xml);
        }
        // A voucher answered yes with an error text is not saved: the engine stored nothing.
        return faultAnswer();
    }

private:
    bool due(int& injectedOfThisKind) {
        if (++m_calls % m_every != 0) {
            return false;
        }
        ++injectedOfThisKind;
        if (m_fault == Fault::Slow) {
            std::this_thread::sleep_for(m_delay);
        }
        return true;
    }

    target::Status faultAnswer() const {
        switch (m_fault) {
        case Fault::Refuse:
            return target::Status::refused(kFaultText);
        case Fault::Raise:
            return target::Status::error(kFaultText);
        default: {
            target::Status yes;
            yes.message = kFaultText;
            return yes;
        }
        }
    }

    Fault m_fault;
    int m_every;
    int m_calls = 0;
    Injected* m_injected;
    std::chrono::milliseconds m_delay;
};

std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(EngineFaults, EachFaultIsLoggedTheRunGoesOnAndTheCountsAreWhatTheCompanyHolds) {
    struct Case {
        const char* name;
        Fault fault;
        int every;
        std::chrono::milliseconds delay;
    };
    // A second per call would make this test minutes long; a slow call is a slow call whatever
    // its length, and the run never times one out.
    const Case cases[] = {
        {"refuses every 7th save", Fault::Refuse, 7, {}},
        {"raises on every 5th save", Fault::Raise, 5, {}},
        {"answers yes with an error text on every 6th save", Fault::YesWithErrorText, 6, {}},
        {"takes a long time over every 10th save", Fault::Slow, 10,
         std::chrono::milliseconds(250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeRun run(4);
        Injected injected;
        const app::RunResult result = run.run([&]() -> std::unique_ptr<target::Engine> {
            return std::make_unique<FaultyEngine>(c.fault, c.every, &injected, c.delay);
        });
        ASSERT_TRUE(result.reachedImporters);
        EXPECT_FALSE(result.stopped);
        ASSERT_GT(injected.masters, 0);
        ASSERT_GT(injected.vouchers, 0);
        for (const auto& [kind, counts] : run.counts()) {
            EXPECT_TRUE(counts.balances()) << conversion::kindName(kind);
        }
        const std::string log = run.ctx.log.text();
        if (c.fault == Fault::Refuse || c.fault == Fault::Raise) {
            // Each fault is one entry quoting the engine's words.
            EXPECT_EQ(occurrences(log, kFaultText),
                      static_cast<std::size_t>(injected.masters + injected.vouchers))
                << log;
        }
        if (c.fault == Fault::YesWithErrorText) {
            // A master answered yes is saved; a voucher answered yes with an error text is not.
            EXPECT_EQ(occurrences(log, kFaultText), static_cast<std::size_t>(injected.vouchers))
                << log;
        }
        if (c.fault == Fault::Slow) {
            EXPECT_EQ(occurrences(log, kFaultText), 0U);
        }
        const CompanyHolds holds = readCompany(run.company);
        expectCountsMatchCompany(run, holds);
        EXPECT_EQ(holds.acceptedVoucherSaves, holds.vouchers);
        EXPECT_EQ(holds.vouchersWithoutJournal, 0U);
        EXPECT_EQ(holds.vouchersWithoutLines, 0U);
    }
}

} // namespace
} // namespace vantrel::testing

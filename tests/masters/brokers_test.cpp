#include "masters/brokers.h"
#include "masters/master_import_fixture.h"
#include "support/forwarding_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::masters {
namespace {

using ::testing::ElementsAre;
using vantrel::testing::MasterImport;
namespace mt = target::master_type;

const std::string kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ"; // 40 characters

TEST(Brokers, RecordValuesLoseOnlyWhatXmlCannotCarry) {
    struct Case {
        const char* name;
        std::string raw;
        std::string kept;
    };

    const std::vector<Case> cases = {
        {"markup stays as the data holds it", "A & B <C> &amp;", "A & B <C> &amp;"},
        {"code 2 and line feeds go",
         "A\x02"
         "B\nC",
         "ABC"},
        {"other control characters go", std::string("A\x01\x1F\rB\0C", 8), "ABC"},
        {"tab and UTF-8 stay", "A\tB \xC3\xA9", "A\tB \xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordValue(c.raw), c.kept);
    }
}

TEST(Brokers, NameAndRecord) {
    EXPECT_EQ(brokerNameFor("  <Ramesh> & Co "), "(Ramesh) & Co");
    EXPECT_EQ(brokerNameFor(kForty + "XYZ"), kForty);
    EXPECT_EQ(brokerNameFor("Two\nLines"), "TwoLines");
    EXPECT_EQ(brokerXml("(Ramesh) & Co", "A <B> &amp; C"),
              "<Broker><Name>(Ramesh) &amp; Co</Name><PrintName>(Ramesh) &amp; Co</PrintName>"
              "<BrokerCreditAccName>A &lt;B&gt; &amp;amp; C</BrokerCreditAccName></Broker>");
}

TEST(Brokers, EachBrokerIsCreatedOncePerCallAndRefusalsAreLogged) {
    MasterImport run;
    run.connectEngine();
    const app::SourceRef salesman{"order", "S1"};
    {
        BrokerCreator brokers(run.context.pelm(), run.context.log);
        EXPECT_EQ(brokers.create("Ramesh", "First Ledger", salesman), BrokerOutcome::Saved);
        EXPECT_EQ(brokers.create("RAMESH", "Second Ledger", salesman),
                  BrokerOutcome::AlreadyCreated);
        EXPECT_EQ(brokers.create("R & D <Sales>", "First Ledger", salesman), BrokerOutcome::Saved);
        EXPECT_EQ(brokers.createdCount(), 2u);
    }
    const std::vector<MasterImport::Save> saves = run.saves(mt::kBroker);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].xml, "<Broker><Name>Ramesh</Name><PrintName>Ramesh</PrintName>"
                            "<BrokerCreditAccName>First Ledger</BrokerCreditAccName></Broker>");
    EXPECT_THAT(run.importedMasters(mt::kBroker),
                ElementsAre("Ramesh < First Ledger", "R & D <Sales> < First Ledger"));
    EXPECT_EQ(run.context.log.text(), "");

    // A new call meets the broker again; the engine refuses it once, and it is not retried.
    BrokerCreator again(run.context.pelm(), run.context.log);
    EXPECT_EQ(again.create("ramesh", "Third Ledger", salesman), BrokerOutcome::Refused);
    EXPECT_EQ(again.create("Ramesh", "Fourth Ledger", salesman), BrokerOutcome::AlreadyCreated);
    EXPECT_THAT(run.logEntries(),
                ElementsAre("Salesman Name : ramesh - Broker 'ramesh' already exists_"));
    EXPECT_EQ(run.context.log.entries()[0].kind, app::RecordKind::Broker);
    EXPECT_EQ(run.context.log.entries()[0].source.key, "S1");
    EXPECT_EQ(run.saves(mt::kBroker).size(), 3u);
}

class RaisingEngine : public testing::ForwardingEngine {
public:
    using ForwardingEngine::ForwardingEngine;

    target::Status savemasterfromxml(target::MasterType, const std::string&) override {
        return target::Status::error("Automation error");
    }
};

TEST(Brokers, AnEngineThatRaisesThrowsForTheLedgerToLog) {
    MasterImport run;
    run.connectEngine();
    RaisingEngine raising(run.context.pelm());
    BrokerCreator brokers(raising, run.context.log);
    EXPECT_THROW(brokers.create("Ramesh", "Ledger", {}), std::runtime_error);
    EXPECT_EQ(run.context.log.text(), "");
}

} // namespace
} // namespace vantrel::masters

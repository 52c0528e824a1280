/*
 * Checks how broker names are cleaned and written as XML, then how a BrokerCreator working through
 * a RecordPipeline saves brokers to the engine held by the MasterImport fixture. Each creator
 * remembers the names it has met, ignoring case, so a repeat within one creator never reaches the
 * engine. A fresh creator sends the name again and records the engine's refusal against the
 * salesman's source record. A substitute engine that fails every save shows how such failures are
 * logged and counted.
 */
#include "masters/brokers.h"
#include "masters/master_import_fixture.h"
#include "support/forwarding_port.h"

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

TEST(Brokers, NameAndRecord) {
    EXPECT_EQ(brokerNameFor("  <Ramesh> & Co "), "(Ramesh) & Co");
    EXPECT_EQ(brokerNameFor(kForty + "XYZ"), kForty);
    EXPECT_EQ(brokerNameFor("Two\nLines"), "TwoLines");
    // brokerXml escapes both the name and the ledger itself, so a ledger already holding "&amp;"
    // comes out as "&amp;amp;"; callers pass raw text.
    EXPECT_EQ(brokerXml("(Ramesh) & Co", "A <B> &amp; C"),
              "<Broker><Name>(Ramesh) &amp; Co</Name><PrintName>(Ramesh) &amp; Co</PrintName>"
              "<BrokerCreditAccName>A &lt;B&gt; &amp;amp; C</BrokerCreditAccName></Broker>");
}

TEST(Brokers, EachBrokerIsCreatedOncePerCallAndRefusalsAreLogged) {
    MasterImport run;
    run.connectEngine();
    const conversion::SourceRef salesman{"order", "S1"};
    conversion::RecordPipeline pipeline(run.context, conversion::RecordKind::Broker);
    {
        BrokerCreator brokers(pipeline);
        EXPECT_EQ(brokers.create("Ramesh", "First Ledger", salesman), BrokerOutcome::Saved);
        // "RAMESH" matches "Ramesh" when case is ignored, so the second ledger is never sent and
        // the count stays at two.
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
    BrokerCreator again(pipeline);
    // This creator starts empty, so "ramesh" goes to the engine, which already holds the broker;
    // the entry keeps the spelling given and the salesman's key.
    EXPECT_EQ(again.create("ramesh", "Third Ledger", salesman), BrokerOutcome::Refused);
    EXPECT_EQ(again.create("Ramesh", "Fourth Ledger", salesman), BrokerOutcome::AlreadyCreated);
    EXPECT_THAT(run.logEntries(),
                ElementsAre("Salesman Name : ramesh - Broker 'ramesh' already exists_"));
    EXPECT_EQ(run.context.log.entries()[0].kind, conversion::RecordKind::Broker);
    EXPECT_EQ(run.context.log.entries()[0].source.key, "S1");
    EXPECT_EQ(run.saves(mt::kBroker).size(), 3u);
}

// Replaces only the save call, returning an error status for every master.
class RaisingEngine : public testing::ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;

    target::Status savemasterfromxml(target::MasterType, const std::string&) override {
        return target::Status::error("Automation error");
    }
};

TEST(Brokers, AnEngineThatRaisesIsTheBrokersOwnEntry) {
    MasterImport run;
    run.connectEngine();
    RaisingEngine raising(run.context.pelm());
    run.context.engine = &raising;
    conversion::RecordPipeline pipeline(run.context, conversion::RecordKind::Broker);
    BrokerCreator brokers(pipeline);
    EXPECT_EQ(brokers.create("Ramesh", "Ledger", {"order", "S1"}), BrokerOutcome::Refused);
    // An engine error becomes the broker's own entry, carrying the engine's message, and counts as
    // failed rather than refused.
    EXPECT_EQ(run.context.log.text(),
              "RTE error while importing  Ramesh[Broker]: the engine failed while saving it: "
              "Automation error_");
    EXPECT_EQ(pipeline.counts().failed, 1u);
    // Puts the fixture's own engine back before `raising`, a local, goes out of scope.
    run.context.engine = run.engine.get();
}

} // namespace
} // namespace vantrel::masters

// Brokers: one Pelm broker master for each salesman the ledgers name, created the first time a
// call of the ledger importer meets that salesman, with the ledger being imported then as the
// broker's credit account.
#pragma once

#include "conversion/record_pipeline.h"
#include "source/keyed_collection.h"

#include <string>
#include <string_view>

namespace vantrel::masters {

// --- Brokers --------------------------------------------------------------------------------

// The Pelm name of the broker for a salesman, from the salesman's `Parnam`: trimmed, "<" ">"
// made "(" ")", cut to 40 characters (a broker's name is a master name like any other, and
// the engine refuses longer ones), then made a record value.
std::string brokerNameFor(std::string_view salesmanParnam);

// The broker record: <Broker><Name/><PrintName/><BrokerCreditAccName/></Broker>, the name
// standing in both name elements. Both texts are taken as record values already.
std::string brokerXml(std::string_view brokerName, std::string_view creditAccountName);

enum class BrokerOutcome {
    AlreadyCreated, // met before in this call: nothing was sent
    Saved,
    Refused, // the engine refused it, or failed; the log has the entry
};

// Creates each broker once per call of the ledger importer. Names compare without regard to
// letter case. A broker is remembered before it is sent, so one the engine refuses is not
// tried again in the same call.
class BrokerCreator {
public:
    // `brokers` (a pipeline of kind Broker) must outlive the creator.
    explicit BrokerCreator(conversion::RecordPipeline& brokers) : m_brokers(brokers) {}

    // Saves the broker `brokerName` (REQUIRES: not blank) with `creditAccountName` as its
    // credit account, unless this creator met that name before. A refusal is logged as
    // "Salesman Name : <broker name> - <engine's message>_", with `source` naming the row of
    // the salesman. An engine that raises an error instead of answering is the broker's own
    // entry; the ledger naming the broker then meets the engine's refusal.
    BrokerOutcome create(std::string_view brokerName,
                         std::string_view creditAccountName,
                         const conversion::SourceRef& source);

    std::size_t createdCount() const { return m_created.size(); }

private:
    conversion::RecordPipeline& m_brokers;
    source::KeyedSet m_created;
};

} // namespace vantrel::masters

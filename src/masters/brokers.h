// Brokers: one Pelm broker master for each salesman the ledgers name, created the first time a
// call of the ledger importer meets that salesman, with the ledger being imported then as the
// broker's credit account.
//
// Also the two text rules every record of the ledger family follows: how a raw value is made
// fit for a master record, and how a finished record is written out.
#pragma once

#include "app/conversion_log.h"
#include "source/keyed_collection.h"
#include "target/engine.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace vantrel::masters {

// --- Record text ----------------------------------------------------------------------------

// A raw export value as a master record carries it: withoutRecordBreaks (characters of code 2
// and line feeds go, as they always went from whole records), and every other C0 control
// character but the tab removed too, because XML 1.0 cannot carry them and a record holding
// one would reach the engine malformed. Nothing is escaped here: "&", "<" and ">" stay as the data
// holds them and the XML writer escapes them, so the engine reads back exactly this text.
std::string recordValue(std::string_view raw);

// The record as one line of XML in pugixml's raw format: no declaration, no indentation; an
// empty element is written "<PINCode/>".
std::string recordXml(const pugi::xml_node& root);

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
    Refused, // the engine refused it; the log has the entry
};

// Creates each broker once per call of the ledger importer. Names compare without regard to
// letter case. A broker is remembered before it is sent, so one the engine refuses is not
// tried again in the same call.
class BrokerCreator {
public:
    // `engine` and `log` must outlive the creator.
    BrokerCreator(target::Engine& engine, app::ConversionLog& log) : m_engine(engine), m_log(log) {}

    // Saves the broker `brokerName` (REQUIRES: not blank) with `creditAccountName` as its
    // credit account, unless this creator met that name before. A refusal is logged as
    // "Salesman Name : <broker name> - <engine's message>_", with `source` naming the row of
    // the salesman. Throws std::runtime_error with the engine's message when the engine raises
    // an error instead of answering: that abandons the ledger being imported, as any other
    // unexpected error inside it does.
    BrokerOutcome create(std::string_view brokerName,
                         std::string_view creditAccountName,
                         const app::SourceRef& source);

    std::size_t createdCount() const { return m_created.size(); }

private:
    target::Engine& m_engine;
    app::ConversionLog& m_log;
    source::KeyedSet m_created;
};

} // namespace vantrel::masters

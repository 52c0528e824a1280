/*
 * Builds broker masters from salesman names. brokerNameFor gives the broker's name, brokerXml
 * gives its record, and BrokerCreator::create sends each name once per creator through the broker
 * pipeline. It remembers the name in m_created before saving, so a refused broker is not sent
 * again by that creator.
 */
#include "masters/brokers.h"

#include "conversion/name_caches.h"
#include "rules/value_rules.h"
#include "target/record_xml.h"
#include "target/xml_names.h"

namespace vantrel::masters {

namespace xml = target::xml;

std::string brokerNameFor(std::string_view salesmanParnam) {
    const std::string name = rules::bracketsAsParentheses(rules::trim(salesmanParnam));
    // The cut applies after recordName. The 40-character limit therefore counts the text as it
    // will be sent.
    return rules::cutToCharacters(target::recordName(name), target::kMaxNameCharacters);
}

std::string brokerXml(std::string_view brokerName, std::string_view creditAccountName) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(xml::kBroker.data());
    target::appendText(root, xml::kName, brokerName);
    target::appendText(root, xml::kPrintName, brokerName);
    target::appendText(root, xml::kBrokerCreditAccName, creditAccountName);
    return target::rawText(root);
}

BrokerOutcome BrokerCreator::create(std::string_view brokerName,
                                    std::string_view creditAccountName,
                                    const conversion::SourceRef& source) {
    // A name already in m_created is not sent again, whether its earlier save worked or not.
    if (!m_created.add(std::string(brokerName), std::string(brokerName))) {
        return BrokerOutcome::AlreadyCreated;
    }
    const conversion::RecordOutcome outcome =
        m_brokers.save(source, {target::master_type::kBroker, std::string(brokerName),
                                brokerXml(brokerName, creditAccountName)});
    // Every pipeline outcome other than Saved is reported as Refused.
    return outcome == conversion::RecordOutcome::Saved ? BrokerOutcome::Saved
                                                       : BrokerOutcome::Refused;
}

} // namespace vantrel::masters

#include "masters/brokers.h"

#include "masters/master_text.h"
#include "source/name_caches.h"
#include "source/value_rules.h"

#include <sstream>
#include <stdexcept>

namespace vantrel::masters {

std::string recordValue(std::string_view raw) {
    return withoutRecordBreaks(raw);
}

std::string recordXml(const pugi::xml_node& root) {
    std::ostringstream text;
    root.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

std::string brokerNameFor(std::string_view salesmanParnam) {
    const std::string name =
        source::sanitise(source::trim(salesmanParnam), source::SanitiseMode::XmlValue);
    return recordValue(source::cutToCharacters(name, source::kMaxNameCharacters));
}

std::string brokerXml(std::string_view brokerName, std::string_view creditAccountName) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Broker");
    const std::string name(brokerName);
    root.append_child("Name").text().set(name.c_str());
    root.append_child("PrintName").text().set(name.c_str());
    root.append_child("BrokerCreditAccName").text().set(std::string(creditAccountName).c_str());
    return recordXml(root);
}

BrokerOutcome BrokerCreator::create(std::string_view brokerName,
                                    std::string_view creditAccountName,
                                    const app::SourceRef& source) {
    if (!m_created.add(std::string(brokerName), std::string(brokerName))) {
        return BrokerOutcome::AlreadyCreated;
    }
    const target::Status saved = m_engine.savemasterfromxml(
        target::master_type::kBroker, brokerXml(brokerName, creditAccountName));
    if (saved.ok) {
        return BrokerOutcome::Saved;
    }
    if (saved.raised) {
        throw std::runtime_error("the engine failed while saving broker '" +
                                 std::string(brokerName) + "': " + saved.message);
    }
    m_log.refused(app::RecordKind::Broker, source, brokerName, saved.message);
    return BrokerOutcome::Refused;
}

} // namespace vantrel::masters

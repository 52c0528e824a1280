// The importers' view of an engine, handed on to a real one: a test overrides only the call it
// changes (refusing the n-th statement, raising on a save) and keeps the real answers for the
// rest.
#pragma once

#include "target/engine.h"

namespace vantrel::testing {

class ForwardingPort : public target::EnginePort {
public:
    // `inner` must outlive this port.
    explicit ForwardingPort(target::EnginePort& inner) : m_inner(inner) {}

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        return m_inner.savemasterfromxml(type, xml);
    }

    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        return m_inner.SaveVchFromXML(type, xml);
    }

    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override {
        return m_inner.mastername2code(name, type);
    }

    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                        target::VoucherType type) override {
        return m_inner.SaveVchSeriesForMultiSeriesCreation(seriesName, type);
    }

    target::Status ExecuteQuery(const std::string& sql) override {
        return m_inner.ExecuteQuery(sql);
    }

    target::CompanyProperties companyProperties() const override {
        return m_inner.companyProperties();
    }

protected:
    target::EnginePort& inner() { return m_inner; }

private:
    target::EnginePort& m_inner;
};

} // namespace vantrel::testing

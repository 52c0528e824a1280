// A whole engine handed on to a real one, for the runs that need an engine's both faces: a test
// overrides only the call it changes (refusing one voucher, say) and keeps the real answers for
// the rest.
#pragma once

#include "target/engine.h"

#include <memory>
#include <utility>

namespace vantrel::testing {

class ForwardingEngine : public target::Engine {
public:
    explicit ForwardingEngine(std::unique_ptr<target::Engine> inner) : m_inner(std::move(inner)) {}

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        return m_inner->savemasterfromxml(type, xml);
    }
    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        return m_inner->SaveVchFromXML(type, xml);
    }
    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override {
        return m_inner->mastername2code(name, type);
    }
    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& name, target::VoucherType type) override {
        return m_inner->SaveVchSeriesForMultiSeriesCreation(name, type);
    }
    target::Status ExecuteQuery(const std::string& sql) override {
        return m_inner->ExecuteQuery(sql);
    }
    target::CompanyProperties companyProperties() const override {
        return m_inner->companyProperties();
    }
    target::Status OpenDB(const std::string& home,
                          const std::string& data,
                          const std::string& code) override {
        return m_inner->OpenDB(home, data, code);
    }
    target::Status OpenDB(const std::string& home,
                          const std::string& data,
                          const std::string& code,
                          const std::string& year) override {
        return m_inner->OpenDB(home, data, code, year);
    }
    target::Status CloseDB() override { return m_inner->CloseDB(); }
    target::Result<std::string> GetCurrentUserName() override {
        return m_inner->GetCurrentUserName();
    }
    target::Result<std::vector<target::CompanyEntry>>
    GetCompList(const std::string& data) override {
        return m_inner->GetCompList(data);
    }
    target::Result<std::string> GetCompConfigXML() override { return m_inner->GetCompConfigXML(); }
    target::Result<bool> MasterNameExist(const std::string& name,
                                         target::MasterType type) override {
        return m_inner->MasterNameExist(name, type);
    }
    target::Result<std::vector<std::string>> GetMastersCol(target::MasterType type) override {
        return m_inner->GetMastersCol(type);
    }
    target::Result<std::string> GetCompCode() override { return m_inner->GetCompCode(); }
    target::Result<std::vector<std::string>>
    GetAllFinYearsOfSpecificCompCode(const std::string& code) override {
        return m_inner->GetAllFinYearsOfSpecificCompCode(code);
    }
    target::Result<std::string> GetCompGUID() override { return m_inner->GetCompGUID(); }
    target::Result<std::int16_t> CountryName2Code(const std::string& country) override {
        return m_inner->CountryName2Code(country);
    }
    target::Result<std::int16_t> StateName2PDCode(const std::string& state,
                                                  std::int16_t country) override {
        return m_inner->StateName2PDCode(state, country);
    }
    target::Result<std::string> statename2tindigit(const std::string& state) override {
        return m_inner->statename2tindigit(state);
    }
    target::Status CopySeriesConfig(std::int16_t kind,
                                    const std::string& name,
                                    std::int32_t series,
                                    target::VoucherType type) override {
        return m_inner->CopySeriesConfig(kind, name, series, type);
    }
    target::Status CompanyLoad(std::string& text) override { return m_inner->CompanyLoad(text); }
    target::Status CompanySave(const std::string& text) override {
        return m_inner->CompanySave(text);
    }
    target::Status MastConfigLoad(std::int16_t kind) override {
        return m_inner->MastConfigLoad(kind);
    }
    target::Status MastConfigSave(std::int16_t kind) override {
        return m_inner->MastConfigSave(kind);
    }

private:
    std::unique_ptr<target::Engine> m_inner;
};

} // namespace vantrel::testing

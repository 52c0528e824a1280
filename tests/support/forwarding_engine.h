// A whole engine (both faces) handed on to a real one it owns: a test that runs a whole import
// overrides only the calls it changes and keeps the real answers for the rest. The run makes its
// engines itself, so this one owns what it forwards to.
#pragma once

#include "target/engine.h"

#include <memory>
#include <utility>

namespace vantrel::testing {

// Each call overridden here passes its arguments unchanged to the owned inner engine and returns
// its answer as is. A test subclass overrides one of these virtuals to change a single answer, and
// every call it leaves alone still reaches the real engine.
class ForwardingEngine : public target::Engine {
public:
    // Takes sole ownership: the inner engine is destroyed with this object. `inner` must not be
    // null, because every call dereferences it without a check.
    explicit ForwardingEngine(std::unique_ptr<target::Engine> inner) : m_inner(std::move(inner)) {}

    // The two OpenDB overloads stay separate, so a subclass can override one and the other still
    // reaches the inner engine's matching overload.
    target::Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode) override {
        return m_inner->OpenDB(installationPath, dataPath, companyCode);
    }
    // Passes finYear on to the inner engine's four-argument overload.
    target::Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode,
                          const std::string& finYear) override {
        return m_inner->OpenDB(installationPath, dataPath, companyCode, finYear);
    }
    // Whatever status the inner engine reports, failure included, reaches the caller unchanged.
    target::Status CloseDB() override { return m_inner->CloseDB(); }
    target::Result<std::string> GetCurrentUserName() override {
        return m_inner->GetCurrentUserName();
    }
    target::Result<std::vector<target::CompanyEntry>>
    GetCompList(const std::string& dataPath) override {
        return m_inner->GetCompList(dataPath);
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
    GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) override {
        return m_inner->GetAllFinYearsOfSpecificCompCode(companyCode);
    }
    target::Result<std::string> GetCompGUID() override { return m_inner->GetCompGUID(); }
    target::Result<std::int16_t> CountryName2Code(const std::string& countryName) override {
        return m_inner->CountryName2Code(countryName);
    }
    target::Result<std::int16_t> StateName2PDCode(const std::string& stateName,
                                                  std::int16_t countryCode) override {
        return m_inner->StateName2PDCode(stateName, countryCode);
    }
    target::Result<std::string> statename2tindigit(const std::string& stateName) override {
        return m_inner->statename2tindigit(stateName);
    }
    // The source kind, series code and copy type are forwarded as they are, with no range checks
    // here.
    target::Status CopySeriesConfig(std::int16_t sourceKind,
                                    const std::string& sourceName,
                                    std::int32_t seriesCode,
                                    target::VoucherType copyType) override {
        return m_inner->CopySeriesConfig(sourceKind, sourceName, seriesCode, copyType);
    }
    // `text` is taken by non-const reference, so whatever the inner engine writes into it reaches
    // the caller.
    target::Status CompanyLoad(std::string& text) override { return m_inner->CompanyLoad(text); }
    target::Status CompanySave(const std::string& text) override {
        return m_inner->CompanySave(text);
    }
    target::Status MastConfigLoad(std::int16_t masterKind) override {
        return m_inner->MastConfigLoad(masterKind);
    }
    target::Status MastConfigSave(std::int16_t masterKind) override {
        return m_inner->MastConfigSave(masterKind);
    }

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override {
        return m_inner->savemasterfromxml(type, xml);
    }
    // `type` is passed by reference, so any change the inner engine makes to it is seen by the
    // caller.
    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override {
        return m_inner->SaveVchFromXML(type, xml);
    }
    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override {
        return m_inner->mastername2code(name, type);
    }
    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                        target::VoucherType type) override {
        return m_inner->SaveVchSeriesForMultiSeriesCreation(seriesName, type);
    }
    // The SQL text goes through untouched; a subclass can override this call to refuse a chosen
    // statement.
    target::Status ExecuteQuery(const std::string& sql) override {
        return m_inner->ExecuteQuery(sql);
    }
    // A const call can still reach the inner engine, because the unique_ptr's constness does not
    // extend to the engine it holds.
    target::CompanyProperties companyProperties() const override {
        return m_inner->companyProperties();
    }

protected:
    // Lets an overriding subclass call the real engine, for example to forward a call and then
    // alter its answer. The reference is valid only as long as this object lives.
    target::Engine& inner() { return *m_inner; }

private:
    // Owned, not borrowed: the run builds its own engines, so no outside object keeps them alive.
    std::unique_ptr<target::Engine> m_inner;
};

} // namespace vantrel::testing

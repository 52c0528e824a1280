// The engine link for the real Pelm engine on Windows: its four automation objects, created by
// name under a release prefix ("Pelm2L21" unless told otherwise), called by late binding. Each
// object is created on its first call and released when the engine goes (or, for the interface
// and company objects, when an open fails), so nothing outlives the connection that made it.
// An error the automation layer raises becomes a raised Status carrying the object's own
// description. Windows only.
#pragma once

#ifdef _WIN32

#include "automation/automation_values.h"
#include "target/engine.h"

#include <string>

namespace vantrel::automation {

inline constexpr const char* kDefaultEnginePrefix = "Pelm2L21";

class AutomationEngine final : public target::Engine {
public:
    explicit AutomationEngine(std::string prefix = kDefaultEnginePrefix);
    ~AutomationEngine() override;
    AutomationEngine(const AutomationEngine&) = delete;
    AutomationEngine& operator=(const AutomationEngine&) = delete;

    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override;
    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override;
    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override;
    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                        target::VoucherType type) override;
    target::Status ExecuteQuery(const std::string& sql) override;

    target::CompanyProperties companyProperties() const override { return m_properties; }

    target::Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode) override;
    target::Status OpenDB(const std::string& installationPath,
                          const std::string& dataPath,
                          const std::string& companyCode,
                          const std::string& finYear) override;
    target::Status CloseDB() override;
    target::Result<std::string> GetCurrentUserName() override;
    target::Result<std::vector<target::CompanyEntry>>
    GetCompList(const std::string& dataPath) override;
    target::Result<std::string> GetCompConfigXML() override;
    target::Result<bool> MasterNameExist(const std::string& name, target::MasterType type) override;
    target::Result<std::vector<std::string>> GetMastersCol(target::MasterType type) override;

    target::Result<std::string> GetCompCode() override;
    target::Result<std::vector<std::string>>
    GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) override;
    target::Result<std::string> GetCompGUID() override;
    target::Result<std::int16_t> CountryName2Code(const std::string& countryName) override;
    target::Result<std::int16_t> StateName2PDCode(const std::string& stateName,
                                                  std::int16_t countryCode) override;
    target::Result<std::string> statename2tindigit(const std::string& stateName) override;
    target::Status CopySeriesConfig(std::int16_t sourceKind,
                                    const std::string& sourceName,
                                    std::int32_t seriesCode,
                                    target::VoucherType copyType) override;

    target::Status CompanyLoad(std::string& text) override;
    target::Status CompanySave(const std::string& text) override;
    target::Status MastConfigLoad(std::int16_t masterKind) override;
    target::Status MastConfigSave(std::int16_t masterKind) override;

    enum class Object { Interface, Interface1, Company, MastConfig };

private:
    // The object, created on first use; null with `error` set when it cannot be created.
    Dispatch* object(Object which, std::string& error);
    target::Result<Variant> call(Object which, std::string_view method, std::vector<VARIANT> args);
    target::Status openWith(std::vector<VARIANT> args);
    void readProperties();

    std::string m_prefix;
    bool m_comReady = false;
    Dispatch m_interface;
    Dispatch m_interface1;
    Dispatch m_company;
    Dispatch m_mastConfig;
    target::CompanyProperties m_properties;
};

} // namespace vantrel::automation

#endif

// The reference engine: a stand-in for Pelm's engine that keeps each company in a SQLite file
// under a data folder, validates every master and voucher it is handed the way an accounting
// engine must, refuses with a clear error text, and journals every call it receives.
//
// One company is open at a time over one connection. Each save is one transaction (WAL, so a
// killed process leaves every accepted record whole and nothing half-written); the journal row
// of a call is written in the same transaction as what the call stored.
#pragma once

#include "reference_engine/sqlite_db.h"
#include "target/engine.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel::reference_engine {

class ReferenceEngine final : public target::Engine {
public:
    // How saves reach the company file. Each call commits on its own, so another reader of the
    // file sees every save at once; a conversion groups many calls into one commit, which
    // spares it most of the file's writing while a killed run still leaves whole records only.
    enum class Commits { EachCall, Grouped };

    explicit ReferenceEngine(Commits commits = Commits::EachCall);
    ~ReferenceEngine() override;
    ReferenceEngine(const ReferenceEngine&) = delete;
    ReferenceEngine& operator=(const ReferenceEngine&) = delete;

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
    target::Status savemasterfromxml(target::MasterType type, const std::string& xml) override;
    target::Status SaveVchFromXML(target::VoucherType& type, const std::string& xml) override;
    target::Result<std::int32_t> mastername2code(const std::string& name,
                                                 target::MasterType type) override;
    target::Result<bool> MasterNameExist(const std::string& name, target::MasterType type) override;
    target::Result<std::vector<std::string>> GetMastersCol(target::MasterType type) override;
    target::Status ExecuteQuery(const std::string& sql) override;

    target::Result<std::string> GetCompCode() override;
    target::Result<std::vector<std::string>>
    GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) override;
    target::Result<std::string> GetCompGUID() override;
    target::Result<std::int16_t> CountryName2Code(const std::string& countryName) override;
    target::Result<std::int16_t> StateName2PDCode(const std::string& stateName,
                                                  std::int16_t countryCode) override;
    target::Result<std::string> statename2tindigit(const std::string& stateName) override;
    target::Result<std::int32_t>
    SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                        target::VoucherType type) override;
    target::Status CopySeriesConfig(std::int16_t sourceKind,
                                    const std::string& sourceName,
                                    std::int32_t seriesCode,
                                    target::VoucherType copyType) override;

    target::Status CompanyLoad(std::string& text) override;
    target::Status CompanySave(const std::string& text) override;
    target::CompanyProperties companyProperties() const override;

    target::Status MastConfigLoad(std::int16_t masterKind) override;
    target::Status MastConfigSave(std::int16_t masterKind) override;

    // A master's record as the engine validated it, ready to be stored.
    struct MasterRecord;
    // A voucher as the engine validated it, ready to be stored.
    struct VoucherRecord;

private:
    struct Statements;

    struct MasterEntry {
        std::int32_t code = 0;
        bool additive = false; // a bill sundry that adds to the bill
    };

    struct SeriesEntry {
        std::int32_t code = 0;
        target::VoucherType type = 0;
        std::string name;
    };

    struct PendingCall {
        std::string op;
        std::string args;
        std::optional<std::string> xml;
        std::string result;
        std::string error;
    };

    void journalOpen(const target::Status& status, const std::string& arguments);
    target::Status openCompany(const std::string& installationPath,
                               const std::string& dataPath,
                               const std::string& companyCode,
                               const std::string* finYear);
    void closeCompany();
    bool loadCaches();

    // Writes one journal row in the current transaction, or keeps it for the next company
    // opened when none is open.
    bool journal(std::string_view op,
                 std::string args,
                 const std::string* xml,
                 std::string_view result,
                 std::string_view error);
    // Journals a call that stores nothing, in a transaction of its own.
    void journalAlone(std::string_view op,
                      std::string args,
                      const std::string* xml,
                      std::string_view result,
                      std::string_view error);
    // Each call's records go into a savepoint of their own; when commits are grouped, the
    // savepoints of many calls share one transaction, committed every few hundred calls or
    // fractions of a second and when the company closes.
    bool begin();
    bool commit();
    void rollback();
    bool commitGroup();
    // A failed group commit's cause, or else the database's last error.
    std::string takeLostGroup();
    bool writeFailed() const { return m_lostGroup.has_value() || m_db.cannotWrite(); }

    target::Status
    checkMaster(target::MasterType type, const std::string& xml, MasterRecord& record) const;
    target::Status
    checkVoucher(target::VoucherType type, const std::string& xml, VoucherRecord& record) const;
    // Refuses a voucher the company already holds; run inside the transaction that stores it.
    target::Status checkRepeat(const VoucherRecord& record, const std::string& xml) const;
    bool storeMaster(const MasterRecord& record,
                     const std::string& xml,
                     std::vector<std::pair<std::string, MasterEntry>>& added);
    bool storeVoucher(const VoucherRecord& record, std::int64_t journalSeq);

    std::int32_t findMaster(target::MasterType type, std::string_view name) const;
    bool isAdditiveSundry(std::string_view name) const;
    const SeriesEntry* findSeries(target::VoucherType type, std::string_view name) const;
    std::string describeNoCompany() const;

    Database m_db;
    std::unique_ptr<Statements> m_statements;
    int m_callsPerGroup;
    bool m_groupOpen = false;
    int m_callsInGroup = 0;
    // Why the last group could not be committed, until a caller has been told.
    std::optional<std::string> m_lostGroup;
    std::chrono::steady_clock::time_point m_groupStarted;
    std::filesystem::path m_dataFolder;
    std::string m_companyCode;
    int m_finYear = 0;
    target::CompanyProperties m_loadedProperties;
    std::unordered_map<std::string, MasterEntry> m_masters; // by type and name key
    std::unordered_map<std::string, SeriesEntry> m_series;  // by type and name key
    std::unordered_map<std::int32_t, std::string> m_seriesKeyByCode;
    std::vector<PendingCall> m_pending;
};

} // namespace vantrel::reference_engine

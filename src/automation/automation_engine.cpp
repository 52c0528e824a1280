/*
 * Implements the target engine over COM automation: four dispatch objects, each made on first use
 * from the configured prefix and a fixed class name, receive late-bound calls by method name with
 * VARIANT arguments. Each public method packs its arguments and goes through call, which makes the
 * object if needed and turns COM errors into a failed Result. One of the as* helpers then converts
 * the answer, prefixing any conversion error with the method's name. Text arguments live in
 * Variant or Bstr holders declared in the calling method, because the VARIANTs passed only share
 * their BSTRs. COM is initialised for the thread in the constructor and uninitialised in the
 * destructor after every object is released.
 */
#ifdef _WIN32

#include "automation/automation_engine.h"

#include <charconv>
#include <utility>

namespace vantrel::automation {

namespace {

using target::Result;
using target::Status;

// The object's class name; object() joins it to the prefix with a dot, e.g. prefix P gives
// "P.CCompany".
const char* className(AutomationEngine::Object which) {
    switch (which) {
    case AutomationEngine::Object::Interface:
        return "CFixedInterface";
    case AutomationEngine::Object::Interface1:
        return "CFixedInterface1";
    case AutomationEngine::Object::Company:
        return "CCompany";
    case AutomationEngine::Object::MastConfig:
        return "CMastConfig";
    }
    return "";
}

// A by-reference text argument: the VARIANT points at a BSTR this side owns, which the server
// may free and replace.
VARIANT textReference(Bstr& text) {
    // The server writes through pbstrVal, so after the call the Bstr holds whatever text it left;
    // the Bstr must outlive the call.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = text.inOut();
    return v;
}

// The returned VARIANT shares the BSTR held by `holder`, so the caller keeps `holder` alive until
// the call is made; that is why each method declares its Variants first.
VARIANT textArgument(Variant& holder, std::string_view text) {
    holder = Variant::text(text);
    return holder.get();
}

// Carries a Status over into a failed Result of another type; a Result is passed wherever a Status
// is taken.
template <typename T>
Result<T> failedWith(const Status& why) {
    return Result<T>::failed(why);
}

// A failed call passes through unchanged; an answer of the wrong type fails with the method's
// name, ": " and textOf's reason.
Result<std::string> asText(const Result<Variant>& answer, std::string_view method) {
    if (!answer.ok) {
        return failedWith<std::string>(answer);
    }
    std::string text, error;
    if (!textOf(answer.value.get(), text, error)) {
        return failedWith<std::string>(Status::error(std::string(method) + ": " + error));
    }
    return Result<std::string>::of(std::move(text));
}

Result<std::int32_t> asInt32(const Result<Variant>& answer, std::string_view method) {
    if (!answer.ok) {
        return failedWith<std::int32_t>(answer);
    }
    std::int32_t number = 0;
    std::string error;
    if (!int32Of(answer.value.get(), number, error)) {
        return failedWith<std::int32_t>(Status::error(std::string(method) + ": " + error));
    }
    return Result<std::int32_t>::of(number);
}

// Read as 32 bits, then range-checked: an answer of 40000 fails with "...: the answer 40000 is not
// a 16-bit number.", while -5 passes.
Result<std::int16_t> asInt16(const Result<Variant>& answer, std::string_view method) {
    Result<std::int32_t> wide = asInt32(answer, method);
    if (!wide.ok) {
        return failedWith<std::int16_t>(wide);
    }
    if (wide.value < INT16_MIN || wide.value > INT16_MAX) {
        return failedWith<std::int16_t>(Status::error(std::string(method) + ": the answer " +
                                                      std::to_string(wide.value) +
                                                      " is not a 16-bit number."));
    }
    return Result<std::int16_t>::of(static_cast<std::int16_t>(wide.value));
}

Result<bool> asBool(const Result<Variant>& answer, std::string_view method) {
    if (!answer.ok) {
        return failedWith<bool>(answer);
    }
    bool flag = false;
    std::string error;
    if (!boolOf(answer.value.get(), flag, error)) {
        return failedWith<bool>(Status::error(std::string(method) + ": " + error));
    }
    return Result<bool>::of(flag);
}

Result<std::vector<std::string>> asTexts(const Result<Variant>& answer, std::string_view method) {
    if (!answer.ok) {
        return failedWith<std::vector<std::string>>(answer);
    }
    std::vector<std::string> texts;
    std::string error;
    if (!textsOf(answer.value.get(), texts, error)) {
        return failedWith<std::vector<std::string>>(
            Status::error(std::string(method) + ": " + error));
    }
    return Result<std::vector<std::string>>::of(std::move(texts));
}

// A financial year travels as the 16-bit number the engine takes; a text that is not one is 0.
std::int16_t yearNumber(const std::string& text) {
    int year = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (error != std::errc() || end != text.data() + text.size() || year < 0 || year > INT16_MAX) {
        return 0;
    }
    return static_cast<std::int16_t>(year);
}

// e.g. an empty error text for a master gives "The engine refused the master without saying why.".
std::string refusalText(const std::string& error, std::string_view what) {
    if (!error.empty()) {
        return error;
    }
    // An engine that answers "no" and leaves its error text unset still refused; say so rather
    // than log an entry with no reason.
    return "The engine refused the " + std::string(what) + " without saying why.";
}

} // namespace

AutomationEngine::AutomationEngine(std::string prefix) : m_prefix(std::move(prefix)) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: already initialised on this thread, which still needs its matching uninitialise.
    m_comReady = SUCCEEDED(hr);
}

AutomationEngine::~AutomationEngine() {
    // Every object is released before CoUninitialize, since a COM reference must not be released
    // once the thread has left COM.
    m_mastConfig.reset();
    m_company.reset();
    m_interface1.reset();
    m_interface.reset();
    if (m_comReady) {
        CoUninitialize();
    }
}

Dispatch* AutomationEngine::object(Object which, std::string& error) {
    // Picks the cached slot; any value other than the first three maps to the MastConfig slot.
    Dispatch* slot = which == Object::Interface    ? &m_interface
                     : which == Object::Interface1 ? &m_interface1
                     : which == Object::Company    ? &m_company
                                                   : &m_mastConfig;
    // Made lazily and kept; a failed creation leaves the slot empty, so the next call tries again,
    // and `error` carries the reason.
    if (!*slot) {
        ComRef<IDispatch> created = createObject(m_prefix + "." + className(which), error);
        if (!created) {
            return nullptr;
        }
        *slot = Dispatch(std::move(created));
    }
    return slot;
}

Result<Variant>
AutomationEngine::call(Object which, std::string_view method, std::vector<VARIANT> args) {
    std::string error;
    Dispatch* target = object(which, error);
    if (target == nullptr) {
        return Result<Variant>::failed(Status::error(error));
    }
    Variant answer;
    // `answer` receives the method's return value; by-reference arguments are written back through
    // their own pointers.
    CallOutcome outcome = target->call(method, args, answer);
    if (!outcome.ok) {
        return Result<Variant>::failed(Status::error(outcome.error));
    }
    return Result<Variant>::of(std::move(answer));
}

Status AutomationEngine::openWith(std::vector<VARIANT> args) {
    Result<bool> opened = asBool(call(Object::Interface, "OpenDB", std::move(args)), "OpenDB");
    // Only an answer of true opens; a false answer becomes a refusal with an empty message, and a
    // failed call keeps its own error.
    if (opened.ok && opened.value) {
        return Status::success();
    }
    // A failed open leaves neither the interface nor the company object usable.
    m_interface.reset();
    m_company.reset();
    return opened.ok ? Status::refused("") : static_cast<Status>(opened);
}

Status AutomationEngine::OpenDB(const std::string& installationPath,
                                const std::string& dataPath,
                                const std::string& companyCode) {
    Variant a, b, c;
    // Holders a, b and c outlive the vector and the call, keeping the three BSTRs valid.
    return openWith({textArgument(a, installationPath), textArgument(b, dataPath),
                     textArgument(c, companyCode)});
}

Status AutomationEngine::OpenDB(const std::string& installationPath,
                                const std::string& dataPath,
                                const std::string& companyCode,
                                const std::string& finYear) {
    Variant a, b, c;
    // The year goes as a 16-bit number: "2024" as 2024, and a text that is not a number as 0.
    return openWith({textArgument(a, installationPath), textArgument(b, dataPath),
                     textArgument(c, companyCode), Variant::int16(yearNumber(finYear)).get()});
}

Status AutomationEngine::CloseDB() {
    // The answer's value is discarded; only the call's success counts.
    return call(Object::Interface, "CloseDB", {});
}

Result<std::string> AutomationEngine::GetCurrentUserName() {
    return asText(call(Object::Interface, "GetCurrentUserName", {}), "GetCurrentUserName");
}

Result<std::vector<target::CompanyEntry>>
AutomationEngine::GetCompList(const std::string& dataPath) {
    using Entries = std::vector<target::CompanyEntry>;
    Variant path;
    // The answer must be a collection, and each item must yield a name and a code; one bad item
    // fails the whole list.
    Result<Variant> answer = call(Object::Interface, "GetCompList", {textArgument(path, dataPath)});
    if (!answer.ok) {
        return Result<Entries>::failed(answer);
    }
    std::vector<Variant> items;
    std::string error;
    if (!collectionItems(answer.value.get(), items, error)) {
        return Result<Entries>::failed(Status::error("GetCompList: " + error));
    }
    Entries entries;
    for (const Variant& item : items) {
        target::CompanyEntry entry;
        if (!twoFieldsOf(item.get(), entry.name, entry.code, error)) {
            return Result<Entries>::failed(Status::error("GetCompList: " + error));
        }
        entries.push_back(std::move(entry));
    }
    return Result<Entries>::of(std::move(entries));
}

Result<std::string> AutomationEngine::GetCompConfigXML() {
    return asText(call(Object::Interface, "GetCompConfigXML", {}), "GetCompConfigXML");
}

Status AutomationEngine::savemasterfromxml(target::MasterType type, const std::string& xml) {
    Variant text;
    // Passed by reference, starting empty, for the server to fill with its reason.
    Bstr error("");
    Result<bool> saved =
        asBool(call(Object::Interface, "savemasterfromxml",
                    {Variant::int16(type).get(), textArgument(text, xml), textReference(error)}),
               "savemasterfromxml");
    if (!saved.ok) {
        return saved;
    }
    // A false answer is a refusal carrying the server's text, or refusalText's fallback when that
    // is empty.
    return saved.value ? Status::success() : Status::refused(refusalText(error.utf8(), "master"));
}

Status AutomationEngine::SaveVchFromXML(target::VoucherType& type, const std::string& xml) {
    // The type goes by reference as VT_I2, so the engine can rewrite the caller's `type` in place.
    VARIANT typeReference;
    VariantInit(&typeReference);
    typeReference.vt = VT_BYREF | VT_I2;
    typeReference.piVal = &type;
    // `empty` keeps the empty text argument alive for the call.
    Variant text, empty;
    Bstr error("");
    Result<bool> saved = asBool(call(Object::Interface, "SaveVchFromXML",
                                     {typeReference, textArgument(text, xml), textReference(error),
                                      textArgument(empty, ""), Variant::int16(5).get()}),
                                "SaveVchFromXML");
    if (!saved.ok) {
        return saved;
    }
    Status status;
    // Success still carries the server's text in message, which is empty when it wrote none; only
    // a refusal gets the fallback.
    status.ok = saved.value;
    status.message = saved.value ? error.utf8() : refusalText(error.utf8(), "voucher");
    return status;
}

Result<std::int32_t> AutomationEngine::mastername2code(const std::string& name,
                                                       target::MasterType type) {
    Variant text;
    return asInt32(call(Object::Interface, "mastername2code",
                        {textArgument(text, name), Variant::int16(type).get()}),
                   "mastername2code");
}

Result<bool> AutomationEngine::MasterNameExist(const std::string& name, target::MasterType type) {
    Variant text;
    return asBool(call(Object::Interface, "MasterNameExist",
                       {textArgument(text, name), Variant::int16(type).get()}),
                  "MasterNameExist");
}

Result<std::vector<std::string>> AutomationEngine::GetMastersCol(target::MasterType type) {
    return asTexts(call(Object::Interface, "GetMastersCol", {Variant::int16(type).get()}),
                   "GetMastersCol");
}

Status AutomationEngine::ExecuteQuery(const std::string& sql) {
    Variant text;
    Result<Variant> answer = call(Object::Interface, "ExecuteQuery", {textArgument(text, sql)});
    if (!answer.ok) {
        return answer;
    }
    // Releases differ in whether the call answers at all; an explicit false is a refusal.
    const VARIANT& v = answer.value.get();
    // Only an explicit boolean false refuses; an empty or non-boolean answer counts as success.
    if (v.vt == VT_BOOL && v.boolVal == VARIANT_FALSE) {
        return Status::refused("The engine did not run the statement: " + sql);
    }
    return Status::success();
}

Result<std::string> AutomationEngine::GetCompCode() {
    // The company code, financial-year and GUID methods are called on the second interface object,
    // not the first.
    return asText(call(Object::Interface1, "GetCompCode", {}), "GetCompCode");
}

Result<std::vector<std::string>>
AutomationEngine::GetAllFinYearsOfSpecificCompCode(const std::string& companyCode) {
    Variant code;
    return asTexts(call(Object::Interface1, "GetAllFinYearsOfSpecificCompCode",
                        {textArgument(code, companyCode)}),
                   "GetAllFinYearsOfSpecificCompCode");
}

// The GUID is returned as the text the engine gives; a non-text answer fails with "GetCompGUID: "
// and the reason.
Result<std::string> AutomationEngine::GetCompGUID() {
    return asText(call(Object::Interface1, "GetCompGUID", {}), "GetCompGUID");
}

Result<std::int16_t> AutomationEngine::CountryName2Code(const std::string& countryName) {
    Variant name;
    return asInt16(call(Object::Interface1, "CountryName2Code", {textArgument(name, countryName)}),
                   "CountryName2Code");
}

Result<std::int16_t> AutomationEngine::StateName2PDCode(const std::string& stateName,
                                                        std::int16_t countryCode) {
    Variant name;
    return asInt16(call(Object::Interface1, "StateName2PDCode",
                        {textArgument(name, stateName), Variant::int16(countryCode).get()}),
                   "StateName2PDCode");
}

Result<std::string> AutomationEngine::statename2tindigit(const std::string& stateName) {
    Variant name;
    return asText(call(Object::Interface1, "statename2tindigit", {textArgument(name, stateName)}),
                  "statename2tindigit");
}

// The series code comes back as a 32-bit number; the voucher type goes as a 16-bit one.
Result<std::int32_t>
AutomationEngine::SaveVchSeriesForMultiSeriesCreation(const std::string& seriesName,
                                                      target::VoucherType type) {
    Variant name;
    return asInt32(call(Object::Interface1, "SaveVchSeriesForMultiSeriesCreation",
                        {textArgument(name, seriesName), Variant::int16(type).get()}),
                   "SaveVchSeriesForMultiSeriesCreation");
}

// sourceKind and copyType go as 16-bit numbers, the series code as 32 bits; the answer's value is
// not read.
Status AutomationEngine::CopySeriesConfig(std::int16_t sourceKind,
                                          const std::string& sourceName,
                                          std::int32_t seriesCode,
                                          target::VoucherType copyType) {
    Variant name;
    return call(Object::Interface1, "CopySeriesConfig",
                {Variant::int16(sourceKind).get(), textArgument(name, sourceName),
                 Variant::int32(seriesCode).get(), Variant::int16(copyType).get()});
}

Status AutomationEngine::CompanyLoad(std::string& text) {
    // Holds `text` as a BSTR passed by reference; the server may replace it with the loaded text.
    Bstr inOut(text);
    Result<Variant> answer = call(Object::Company, "Load", {textReference(inOut)});
    // textReference took the BSTR by its address; what the server left there is the answer.
    if (!answer.ok) {
        return answer;
    }
    text = inOut.utf8();
    // After a successful load the cached properties are read again from the company object.
    readProperties();
    return Status::success();
}

Status AutomationEngine::CompanySave(const std::string& text) {
    // Returns only whether the call went through; the answer's value is not read.
    Variant value;
    return call(Object::Company, "Save", {textArgument(value, text)});
}

Status AutomationEngine::MastConfigLoad(std::int16_t masterKind) {
    // Returns only whether the call went through; the answer's value is not read.
    return call(Object::MastConfig, "Load", {Variant::int16(masterKind).get()});
}

Status AutomationEngine::MastConfigSave(std::int16_t masterKind) {
    Bstr error("");
    Result<Variant> answer =
        call(Object::MastConfig, "Save", {Variant::int16(masterKind).get(), textReference(error)});
    if (!answer.ok) {
        return answer;
    }
    const std::string why = error.utf8();
    // The error text alone decides: any non-empty text is a refusal, whatever the call returned.
    return why.empty() ? Status::success() : Status::refused(why);
}

void AutomationEngine::readProperties() {
    // Starts from CompanyProperties' defaults, and m_properties is replaced whole, so a property
    // that cannot be read reverts to its default rather than keeping its last value.
    target::CompanyProperties p;
    std::string ignored;
    Dispatch* company = object(Object::Company, ignored);
    // If the company object cannot be made, the previous properties stay as they were.
    if (company == nullptr) {
        return;
    }
    auto flag = [&](const char* name, bool& field) {
        Variant v;
        bool value = false;
        // A missing property, or one of the wrong type, leaves the field at its default; the error
        // text is dropped.
        if (company->get(name, v).ok && boolOf(v.get(), value, ignored)) {
            field = value;
        }
    };
    auto number = [&](const char* name, std::int16_t& field) {
        Variant v;
        std::int32_t value = 0;
        if (company->get(name, v).ok && int32Of(v.get(), value, ignored)) {
            // Read as 32 bits and narrowed to the field's 16 bits by a cast.
            field = static_cast<std::int16_t>(value);
        }
    };
    auto text = [&](const char* name, std::string& field) {
        Variant v;
        std::string value;
        if (company->get(name, v).ok && textOf(v.get(), value, ignored)) {
            field = value;
        }
    };
    flag("AlternateUnit", p.AlternateUnit);
    flag("batchbybatch", p.batchbybatch);
    number("DateFormat", p.DateFormat);
    text("DateSeperator", p.DateSeperator);
    number("DateType", p.DateType);
    text("DigitGroupingSymbol", p.DigitGroupingSymbol);
    flag("DLNoEnabled", p.DLNoEnabled);
    flag("EnableAccMastNotes", p.EnableAccMastNotes);
    flag("EnableItemMastNotes", p.EnableItemMastNotes);
    flag("EnableFreeQty", p.EnableFreeQty);
    flag("EnableMRPWiseStock", p.EnableMRPWiseStock);
    flag("EnablePurcReturnInPurchase", p.EnablePurcReturnInPurchase);
    flag("EnableSalesReturnInSales", p.EnableSalesReturnInSales);
    flag("EnableSerialNoTracking", p.EnableSerialNoTracking);
    flag("MultiGodown", p.MultiGodown);
    flag("STSurcharge", p.STSurcharge);
    m_properties = p;
}

} // namespace vantrel::automation

#endif

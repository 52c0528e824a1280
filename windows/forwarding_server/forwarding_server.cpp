// An in-process automation server with the four engine objects (the interface object, the
// second interface object, the company object and the configuration object) that hands every
// call to the reference engine and writes each call it receives to a journal. It exists to prove
// the automation link under Wine, where no real engine is at hand.
//
// Its environment (read at each call, so a test may change it between calls):
//   VANTREL_SERVER_JOURNAL      file to which one line per call is appended
//   VANTREL_SERVER_COLLECTIONS  how collections are answered: array (a SAFEARRAY of variants,
//                               the default), object (Count and Item), enum (only _NewEnum)
//   VANTREL_SERVER_ITEMS        how an item of two fields is answered: array (default), object
//   VANTREL_SERVER_FAULT        "raise:Method" makes that method raise an error;
//                               "unset:Method" makes it answer false and leave its by-reference
//                               error text unset
//   VANTREL_SERVER_PREFIX       the release prefix registered by DllRegisterServer (Pelm2L21)
#include "reference_engine/reference_engine.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <oaidl.h>
#include <olectl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using vantrel::reference_engine::ReferenceEngine;
namespace target = vantrel::target;

// Counts live EngineObjects only. The first one created builds the shared engine, the last one
// destroyed drops it, and DllCanUnloadNow reads the count.
std::atomic<long> g_liveObjects{0};
// Raised and lowered by LockServer, and read together with the live count in DllCanUnloadNow.
std::atomic<long> g_locks{0};
// Set in DllMain and used by DllRegisterServer to find this module's own path.
HMODULE g_module = nullptr;
// One engine shared by all four object kinds, so state one object sets, such as an open database,
// is seen through the others until the last object goes.
std::unique_ptr<ReferenceEngine> g_engine;

// Converts in two passes: the first call measures the result and the second fills it. Empty input
// returns early because a zero-length conversion reports 0, which is also the failure value.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), w.data(), n);
    return w;
}

// Takes an explicit length, so the text need not end in a null; a null pointer or zero length
// gives an empty string.
std::string utf8(const wchar_t* text, size_t length) {
    if (text == nullptr || length == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, (int)length, s.data(), n, nullptr, nullptr);
    return s;
}

// Read afresh on every call. An unset variable, an empty one, and a value of 2048 characters or
// more (where n reports the size needed) all come back empty, and callers read empty as the
// default.
std::string environment(const wchar_t* name) {
    wchar_t buffer[2048];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return n == 0 || n >= 2048 ? std::string() : utf8(buffer, n);
}

// The length is passed explicitly, so the BSTR carries exactly the converted characters.
BSTR bstr(const std::string& text) {
    const std::wstring w = wide(text);
    return SysAllocStringLen(w.data(), (UINT)w.size());
}

// Opens, appends and closes for every line, so a test can read the journal between calls with
// nothing left in a buffer. Binary mode keeps line ends as a bare "\n".
void journal(const std::string& line) {
    const std::string path = environment(L"VANTREL_SERVER_JOURNAL");
    if (path.empty())
        return;
    if (FILE* f = _wfopen(wide(path).c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// ---- collections ------------------------------------------------------------------------------

class Enumerator final : public IEnumVARIANT {
public:
    // Owns its variants and clears them on destruction, so the list it was copied from may go away
    // first.
    explicit Enumerator(std::vector<VARIANT> items) : m_items(std::move(items)) {}

    ~Enumerator() {
        for (VARIANT& v : m_items)
            VariantClear(&v);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // Copies from the current position into the caller's array and answers S_FALSE when fewer than
    // count remain; fetched is optional.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        ULONG n = 0;
        for (; n < count && m_next < m_items.size(); ++n, ++m_next) {
            VariantInit(&out[n]);
            VariantCopy(&out[n], &m_items[m_next]);
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

    // Advances even past the end, reporting S_FALSE there; after that, Next finds nothing left and
    // returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        m_next += count;
        return m_next <= m_items.size() ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        m_next = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    // Starts at 1 for the reference the creator holds. In ListObject::Invoke that reference is
    // handed to the caller inside the result.
    std::atomic<ULONG> m_refs{1};
    std::vector<VARIANT> m_items;
    size_t m_next = 0;
};

// A collection object: Count and 1-based Item, or (enumerable only) just _NewEnum.
class ListObject final : public IDispatch {
public:
    // With countAndItem false, only _NewEnum is answered, which is the "enum" collection shape.
    ListObject(std::vector<VARIANT> items, bool countAndItem)
        : m_items(std::move(items)), m_countAndItem(countAndItem) {}

    ~ListObject() {
        for (VARIANT& v : m_items)
            VariantClear(&v);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Accepts one name at a time. Count gets id 1 and Item gets DISPID_VALUE, so a default-member
    // call such as list(1) reaches Item.
    HRESULT STDMETHODCALLTYPE
    GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        if (_wcsicmp(names[0], L"_NewEnum") == 0) {
            ids[0] = DISPID_NEWENUM;
            return S_OK;
        }
        if (m_countAndItem && _wcsicmp(names[0], L"Count") == 0) {
            ids[0] = 1;
            return S_OK;
        }
        if (m_countAndItem && _wcsicmp(names[0], L"Item") == 0) {
            ids[0] = DISPID_VALUE;
            return S_OK;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id,
                                     REFIID,
                                     LCID,
                                     WORD,
                                     DISPPARAMS* params,
                                     VARIANT* result,
                                     EXCEPINFO*,
                                     UINT*) override {
        // Each _NewEnum gets a fresh enumerator over its own copies, so enumerations start at the
        // first item and do not share a position.
        if (id == DISPID_NEWENUM) {
            std::vector<VARIANT> copies(m_items.size());
            for (size_t i = 0; i < m_items.size(); ++i) {
                VariantInit(&copies[i]);
                VariantCopy(&copies[i], &m_items[i]);
            }
            result->vt = VT_UNKNOWN;
            result->punkVal = new Enumerator(std::move(copies));
            return S_OK;
        }
        if (!m_countAndItem)
            return DISP_E_MEMBERNOTFOUND;
        if (id == 1) {
            result->vt = VT_I4;
            result->lVal = (LONG)m_items.size();
            return S_OK;
        }
        // Item is 1-based, and the index is coerced to a 32-bit number so that a text or floating
        // index also works. With three items, index 1 gives m_items[0], while 0 or 4 gives
        // DISP_E_BADINDEX.
        if (id == DISPID_VALUE) {
            if (params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            VARIANT index;
            VariantInit(&index);
            if (FAILED(VariantChangeType(&index, &params->rgvarg[0], 0, VT_I4))) {
                return DISP_E_TYPEMISMATCH;
            }
            if (index.lVal < 1 || index.lVal > (LONG)m_items.size())
                return DISP_E_BADINDEX;
            VariantInit(result);
            return VariantCopy(result, &m_items[(size_t)index.lVal - 1]);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::atomic<ULONG> m_refs{1};
    std::vector<VARIANT> m_items;
    bool m_countAndItem;
};

// The items as the configured collection shape, in `result`.
void answerCollection(std::vector<VARIANT> items, VARIANT* result) {
    // "object" gives Count and Item, "enum" gives only _NewEnum, and anything else, unset
    // included, gives a 0-based SAFEARRAY of variants.
    const std::string shape = environment(L"VANTREL_SERVER_COLLECTIONS");
    if (shape == "object" || shape == "enum") {
        result->vt = VT_DISPATCH;
        result->pdispVal = new ListObject(std::move(items), shape == "object");
        return;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, (ULONG)items.size());
    // SafeArrayPutElement stores a copy, so each source variant is cleared afterwards to free its
    // own BSTR.
    for (LONG i = 0; i < (LONG)items.size(); ++i) {
        SafeArrayPutElement(array, &i, &items[(size_t)i]);
        VariantClear(&items[(size_t)i]);
    }
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
}

VARIANT textVariant(const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr(text);
    return v;
}

// With items set to "object", a pair is a Count/Item object. Otherwise it is an array: under the
// array collection shape that is the 0-based one, while under object or enum collections the
// collection-shaped result is discarded and a 1-based two-element array is built instead.
VARIANT pairVariant(const std::string& first, const std::string& second) {
    std::vector<VARIANT> fields{textVariant(first), textVariant(second)};
    VARIANT v;
    VariantInit(&v);
    if (environment(L"VANTREL_SERVER_ITEMS") == "object") {
        v.vt = VT_DISPATCH;
        v.pdispVal = new ListObject(std::move(fields), true);
        return v;
    }
    answerCollection(std::move(fields), &v); // an item as an array follows the array shape
    if (v.vt != (VT_ARRAY | VT_VARIANT)) {
        VariantClear(&v);
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 1, 2);
        // The first pair of variants was moved into the discarded result, so fresh ones are made.
        std::vector<VARIANT> again{textVariant(first), textVariant(second)};
        for (LONG i = 1; i <= 2; ++i) {
            SafeArrayPutElement(array, &i, &again[(size_t)i - 1]);
            VariantClear(&again[(size_t)i - 1]);
        }
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = array;
    }
    return v;
}

// ---- the four objects ---------------------------------------------------------------------------

enum class Kind { Interface, Interface1, Company, MastConfig };

// The same text names the class in journal lines, in ProgIDs as prefix plus "." plus this name,
// and as the exception source.
const wchar_t* kindName(Kind kind) {
    switch (kind) {
    case Kind::Interface:
        return L"CFixedInterface";
    case Kind::Interface1:
        return L"CFixedInterface1";
    case Kind::Company:
        return L"CCompany";
    case Kind::MastConfig:
        return L"CMastConfig";
    }
    return L"";
}

// Indexed in Kind's order: DllGetClassObject and the registration functions turn an index into a
// Kind by casting, so this order must match the enum.
const CLSID kClassIds[] = {
    {0x6f1d2a10, 0x3c41, 0x4b7e, {0x9a, 0x01, 0x52, 0x0c, 0x7e, 0x11, 0x20, 0x01}},
    {0x6f1d2a10, 0x3c41, 0x4b7e, {0x9a, 0x01, 0x52, 0x0c, 0x7e, 0x11, 0x20, 0x02}},
    {0x6f1d2a10, 0x3c41, 0x4b7e, {0x9a, 0x01, 0x52, 0x0c, 0x7e, 0x11, 0x20, 0x03}},
    {0x6f1d2a10, 0x3c41, 0x4b7e, {0x9a, 0x01, 0x52, 0x0c, 0x7e, 0x11, 0x20, 0x04}},
};

// A member's DISPID is its position in its list plus one, so reordering a list renumbers its
// members. For the company object, everything other than Load and Save is answered in forward as a
// property read.
const std::vector<std::wstring>& membersOf(Kind kind) {
    static const std::vector<std::wstring> interfaceMembers = {
        L"OpenDB",           L"CloseDB",           L"GetCurrentUserName", L"GetCompList",
        L"GetCompConfigXML", L"savemasterfromxml", L"SaveVchFromXML",     L"mastername2code",
        L"MasterNameExist",  L"GetMastersCol",     L"ExecuteQuery"};
    static const std::vector<std::wstring> interface1Members = {
        L"GetCompCode",
        L"GetAllFinYearsOfSpecificCompCode",
        L"GetCompGUID",
        L"CountryName2Code",
        L"StateName2PDCode",
        L"statename2tindigit",
        L"SaveVchSeriesForMultiSeriesCreation",
        L"CopySeriesConfig"};
    static const std::vector<std::wstring> companyMembers = {L"Load",
                                                             L"Save",
                                                             L"AlternateUnit",
                                                             L"batchbybatch",
                                                             L"DateFormat",
                                                             L"DateSeperator",
                                                             L"DateType",
                                                             L"DigitGroupingSymbol",
                                                             L"DLNoEnabled",
                                                             L"EnableAccMastNotes",
                                                             L"EnableItemMastNotes",
                                                             L"EnableFreeQty",
                                                             L"EnableMRPWiseStock",
                                                             L"EnablePurcReturnInPurchase",
                                                             L"EnableSalesReturnInSales",
                                                             L"EnableSerialNoTracking",
                                                             L"MultiGodown",
                                                             L"STSurcharge"};
    static const std::vector<std::wstring> configMembers = {L"Load", L"Save"};
    switch (kind) {
    case Kind::Interface:
        return interfaceMembers;
    case Kind::Interface1:
        return interface1Members;
    case Kind::Company:
        return companyMembers;
    case Kind::MastConfig:
        return configMembers;
    }
    return configMembers;
}

// The arguments of one call, first argument first, with what each call needs of them.
struct Arguments {
    DISPPARAMS* params;

    size_t count() const { return params->cArgs; }

    // DISPPARAMS holds arguments last-first, so with three arguments at(0) is rgvarg[2].
    VARIANT& at(size_t i) const { return params->rgvarg[params->cArgs - 1 - i]; }

    // Unwraps one level of by-reference variant, so the readers below see the value inside it.
    const VARIANT& value(size_t i) const {
        VARIANT& v = at(i);
        return v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    }

    // A by-reference BSTR is read in place, with a null one read as empty; anything else is
    // coerced, so the number 5 reads as "5". A failed coercion throws, and Invoke reports that as
    // an invalid call.
    std::string text(size_t i) const {
        const VARIANT& v = value(i);
        if (v.vt == (VT_BYREF | VT_BSTR)) {
            return v.pbstrVal && *v.pbstrVal ? utf8(*v.pbstrVal, SysStringLen(*v.pbstrVal)) : "";
        }
        VARIANT t;
        VariantInit(&t);
        if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_BSTR))) {
            throw std::runtime_error("argument " + std::to_string(i + 1) + " is not a text");
        }
        std::string s = utf8(t.bstrVal, SysStringLen(t.bstrVal));
        VariantClear(&t);
        return s;
    }

    // A by-reference 16-bit value is read in place; anything else is coerced to a 32-bit number,
    // and a failed coercion throws.
    long number(size_t i) const {
        const VARIANT& v = value(i);
        if (v.vt == (VT_BYREF | VT_I2))
            return *v.piVal;
        VARIANT t;
        VariantInit(&t);
        if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_I4))) {
            throw std::runtime_error("argument " + std::to_string(i + 1) + " is not a number");
        }
        return t.lVal;
    }

    // Writes a by-reference text argument, as the engine does with its error texts.
    void setText(size_t i, const std::string& text) const {
        VARIANT& v = at(i);
        if (v.vt == (VT_BYREF | VT_BSTR)) {
            SysFreeString(*v.pbstrVal);
            *v.pbstrVal = bstr(text);
        } else if (v.vt == (VT_BYREF | VT_VARIANT)) {
            VariantClear(v.pvarVal);
            *v.pvarVal = textVariant(text);
        } else {
            throw std::runtime_error("argument " + std::to_string(i + 1) +
                                     " must be passed by reference");
        }
    }

    // Leaves a null BSTR so the caller sees the text as never set; arguments of any other kind are
    // left as they are.
    void unsetText(size_t i) const {
        VARIANT& v = at(i);
        if (v.vt == (VT_BYREF | VT_BSTR)) {
            SysFreeString(*v.pbstrVal);
            *v.pbstrVal = nullptr;
        }
    }
};

// An error the engine raised, carried up to Invoke and passed to the caller with its text
// unchanged.
struct Raised {
    std::string description;
};

void answerBool(VARIANT* r, bool value) {
    r->vt = VT_BOOL;
    r->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void answerText(VARIANT* r, const std::string& text) {
    *r = textVariant(text);
}

// The value is narrowed to 16 bits.
void answerI2(VARIANT* r, long value) {
    r->vt = VT_I2;
    r->iVal = (SHORT)value;
}

void answerI4(VARIANT* r, long value) {
    r->vt = VT_I4;
    r->lVal = value;
}

// An answer the engine raised, as the automation layer raises it.
void check(const target::Status& status) {
    if (status.raised)
        throw Raised{status.message};
}

// By value: the engine's answer is a temporary, and a loop over a reference into it would
// outlive it.
template <typename T>
T valueOf(const target::Result<T>& result) {
    if (!result.ok)
        throw Raised{result.message};
    return result.value;
}

// Picks the object kind, then the method by name regardless of case. A name with no branch leaves
// the answer empty.
void forward(Kind kind, const std::string& method, const Arguments& a, VARIANT* r) {
    ReferenceEngine& e = *g_engine;
    auto is = [&](const char* name) { return _stricmp(method.c_str(), name) == 0; };
    if (kind == Kind::Interface) {
        if (is("OpenDB")) {
            // A fourth argument is read as a number and passed as its decimal text; with fewer
            // arguments the three-argument form is used.
            target::Status s = a.count() >= 4 ? e.OpenDB(a.text(0), a.text(1), a.text(2),
                                                         std::to_string(a.number(3)))
                                              : e.OpenDB(a.text(0), a.text(1), a.text(2));
            check(s);
            answerBool(r, s.ok);
        } else if (is("CloseDB")) {
            check(e.CloseDB());
        } else if (is("GetCurrentUserName")) {
            answerText(r, valueOf(e.GetCurrentUserName()));
        } else if (is("GetCompList")) {
            std::vector<VARIANT> items;
            for (const target::CompanyEntry& c : valueOf(e.GetCompList(a.text(0)))) {
                items.push_back(pairVariant(c.name, c.code));
            }
            answerCollection(std::move(items), r);
        } else if (is("GetCompConfigXML")) {
            answerText(r, valueOf(e.GetCompConfigXML()));
        } else if (is("savemasterfromxml")) {
            // The third argument gets an empty text on success and the engine's message on
            // failure; if it is not passed by reference, the call throws.
            target::Status s = e.savemasterfromxml((target::MasterType)a.number(0), a.text(1));
            check(s);
            a.setText(2, s.ok ? "" : s.message);
            answerBool(r, s.ok);
        } else if (is("SaveVchFromXML")) {
            // The type must come by reference as a 16-bit number because the engine may change it,
            // and the change is written back after the call. The message is written back even on
            // success.
            VARIANT& type = a.at(0);
            if (type.vt != (VT_BYREF | VT_I2)) {
                throw std::runtime_error("the voucher type must be a 16-bit number by reference");
            }
            target::VoucherType t = *type.piVal;
            target::Status s = e.SaveVchFromXML(t, a.text(1));
            check(s);
            *type.piVal = t;
            a.setText(2, s.message);
            answerBool(r, s.ok);
        } else if (is("mastername2code")) {
            answerI4(r, valueOf(e.mastername2code(a.text(0), (target::MasterType)a.number(1))));
        } else if (is("MasterNameExist")) {
            answerBool(r, valueOf(e.MasterNameExist(a.text(0), (target::MasterType)a.number(1))));
        } else if (is("GetMastersCol")) {
            std::vector<VARIANT> items;
            for (const std::string& n : valueOf(e.GetMastersCol((target::MasterType)a.number(0)))) {
                items.push_back(textVariant(n));
            }
            answerCollection(std::move(items), r);
        } else if (is("ExecuteQuery")) {
            target::Status s = e.ExecuteQuery(a.text(0));
            check(s);
            answerBool(r, s.ok);
        }
    } else if (kind == Kind::Interface1) {
        if (is("GetCompCode")) {
            answerText(r, valueOf(e.GetCompCode()));
        } else if (is("GetAllFinYearsOfSpecificCompCode")) {
            std::vector<VARIANT> items;
            for (const std::string& y : valueOf(e.GetAllFinYearsOfSpecificCompCode(a.text(0)))) {
                items.push_back(textVariant(y));
            }
            answerCollection(std::move(items), r);
        } else if (is("GetCompGUID")) {
            answerText(r, valueOf(e.GetCompGUID()));
        } else if (is("CountryName2Code")) {
            answerI2(r, valueOf(e.CountryName2Code(a.text(0))));
        } else if (is("StateName2PDCode")) {
            answerI2(r, valueOf(e.StateName2PDCode(a.text(0), (std::int16_t)a.number(1))));
        } else if (is("statename2tindigit")) {
            answerText(r, valueOf(e.statename2tindigit(a.text(0))));
        } else if (is("SaveVchSeriesForMultiSeriesCreation")) {
            answerI4(r, valueOf(e.SaveVchSeriesForMultiSeriesCreation(
                            a.text(0), (target::VoucherType)a.number(1))));
        } else if (is("CopySeriesConfig")) {
            // Each number is narrowed to the width the engine takes.
            check(e.CopySeriesConfig((std::int16_t)a.number(0), a.text(1),
                                     (std::int32_t)a.number(2), (target::VoucherType)a.number(3)));
        }
    } else if (kind == Kind::Company) {
        if (is("Load")) {
            // The engine may rewrite the text it is given, and the result goes back into the same
            // by-reference argument.
            std::string text = a.text(0);
            check(e.CompanyLoad(text));
            a.setText(0, text);
        } else if (is("Save")) {
            check(e.CompanySave(a.text(0)));
        } else {
            // The flags answer as booleans, the date settings as 16-bit numbers and the separators
            // as text; a name that matches none leaves the answer empty.
            const target::CompanyProperties p = e.companyProperties();
            const std::pair<const char*, bool> flags[] = {
                {"AlternateUnit", p.AlternateUnit},
                {"batchbybatch", p.batchbybatch},
                {"DLNoEnabled", p.DLNoEnabled},
                {"EnableAccMastNotes", p.EnableAccMastNotes},
                {"EnableItemMastNotes", p.EnableItemMastNotes},
                {"EnableFreeQty", p.EnableFreeQty},
                {"EnableMRPWiseStock", p.EnableMRPWiseStock},
                {"EnablePurcReturnInPurchase", p.EnablePurcReturnInPurchase},
                {"EnableSalesReturnInSales", p.EnableSalesReturnInSales},
                {"EnableSerialNoTracking", p.EnableSerialNoTracking},
                {"MultiGodown", p.MultiGodown},
                {"STSurcharge", p.STSurcharge}};
            for (const auto& [name, value] : flags) {
                if (is(name))
                    answerBool(r, value);
            }
            if (is("DateFormat"))
                answerI2(r, p.DateFormat);
            if (is("DateType"))
                answerI2(r, p.DateType);
            if (is("DateSeperator"))
                answerText(r, p.DateSeperator);
            if (is("DigitGroupingSymbol"))
                answerText(r, p.DigitGroupingSymbol);
        }
    } else {
        if (is("Load")) {
            // Both take a 16-bit number. Save also clears its second argument, which must then be
            // passed by reference.
            check(e.MastConfigLoad((std::int16_t)a.number(0)));
        } else if (is("Save")) {
            check(e.MastConfigSave((std::int16_t)a.number(0)));
            a.setText(1, "");
        }
    }
}

// Describes the argument kinds in call order, such as "ref int16, text" for a by-reference 16-bit
// number followed by a text; unlisted kinds show their number.
std::string describeArguments(const Arguments& a) {
    std::string text;
    for (size_t i = 0; i < a.count(); ++i) {
        const VARIANT& v = a.at(i);
        text += i == 0 ? "" : ", ";
        text += (v.vt & VT_BYREF) ? "ref " : "";
        switch (v.vt & ~VT_BYREF) {
        case VT_BSTR:
            text += "text";
            break;
        case VT_I2:
            text += "int16";
            break;
        case VT_I4:
            text += "int32";
            break;
        case VT_BOOL:
            text += "bool";
            break;
        case VT_VARIANT:
            text += "variant";
            break;
        default:
            text += "kind " + std::to_string(v.vt & ~VT_BYREF);
        }
    }
    return text;
}

class EngineObject final : public IDispatch {
public:
    // The increment happens after the test, so only the first live object (count 0 to 1) creates
    // the engine.
    explicit EngineObject(Kind kind) : m_kind(kind) {
        if (g_liveObjects++ == 0)
            g_engine = std::make_unique<ReferenceEngine>();
        journal("create " + utf8(kindName(kind), wcslen(kindName(kind))));
    }

    // The last release drops the engine and whatever state it held, so a new object starts from a
    // fresh engine.
    ~EngineObject() {
        journal("release " + utf8(kindName(m_kind), wcslen(kindName(m_kind))));
        if (--g_liveObjects == 0)
            g_engine.reset();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Each name gets its own id. An unknown name gets DISPID_UNKNOWN and makes the whole call
    // fail, while the known names are still filled in. For example, "opendb" on the interface
    // object gets 1.
    HRESULT STDMETHODCALLTYPE
    GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        const std::vector<std::wstring>& members = membersOf(m_kind);
        HRESULT hr = S_OK;
        for (UINT n = 0; n < count; ++n) {
            ids[n] = DISPID_UNKNOWN;
            for (size_t i = 0; i < members.size(); ++i) {
                if (_wcsicmp(members[i].c_str(), names[n]) == 0)
                    ids[n] = (DISPID)(i + 1);
            }
            if (ids[n] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    // The call flags are ignored, so a method call and a property read of the same member are
    // handled alike.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id,
                                     REFIID,
                                     LCID,
                                     WORD,
                                     DISPPARAMS* params,
                                     VARIANT* result,
                                     EXCEPINFO* exception,
                                     UINT*) override {
        const std::vector<std::wstring>& members = membersOf(m_kind);
        if (id < 1 || (size_t)id > members.size())
            return DISP_E_MEMBERNOTFOUND;
        const std::wstring& wname = members[(size_t)id - 1];
        const std::string method = utf8(wname.c_str(), wname.size());
        const std::string object = utf8(kindName(m_kind), wcslen(kindName(m_kind)));
        VARIANT ignored;
        VariantInit(&ignored);
        // A caller may pass no result; answers then go into a local variant that is cleared
        // afterwards.
        VARIANT* r = result != nullptr ? result : &ignored;
        VariantInit(r);
        Arguments a{params};
        // Logged before fault injection and forwarding, so calls that fail also appear in the
        // journal.
        journal(object + "." + method + "(" + describeArguments(a) + ")");
        std::string description;
        const std::string fault = environment(L"VANTREL_SERVER_FAULT");
        try {
            // The method text comes from membersOf and the comparison is exact, so "raise:OpenDB"
            // matches but "raise:opendb" does not.
            if (fault == "raise:" + method) {
                throw Raised{"The engine failed in " + method + " (injected)."};
            }
            // Answers false without reaching the engine, nulling the third argument only if it is
            // a by-reference BSTR.
            if (fault == "unset:" + method) {
                a.unsetText(2);
                answerBool(r, false);
                return S_OK;
            }
            forward(m_kind, method, a, r);
            VariantClear(&ignored);
            return S_OK;
        } catch (const Raised& raised) {
            description = raised.description;
        } catch (const std::exception& e) {
            description = std::string("Invalid call of ") + method + ": " + e.what();
        }
        // Discards any partial answer before reporting the error.
        VariantClear(r);
        journal(object + "." + method + " raised: " + description);
        // The object's class name becomes the source, and DISP_E_EXCEPTION tells automation
        // clients to raise the description.
        if (exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->bstrSource = bstr(object);
            exception->bstrDescription = bstr(description);
            exception->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
    }

private:
    std::atomic<ULONG> m_refs{1};
    Kind m_kind;
};

class Factory final : public IClassFactory {
public:
    explicit Factory(Kind kind) : m_kind(kind) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // The new object starts at 1; QueryInterface adds the caller's reference and Release drops the
    // creator's. If the interface is refused, the object is deleted at once, and the engine goes
    // too if no other object is alive.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* object = new EngineObject(m_kind);
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
    Kind m_kind;
};

// Gives the braced text form used as the key name under CLSID.
std::wstring guidText(const CLSID& id) {
    wchar_t text[64];
    StringFromGUID2(id, text, 64);
    return text;
}

// Creates or opens the key under HKEY_CLASSES_ROOT. A null name sets the key's default value, and
// the size includes the terminating null.
bool setKey(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG rc =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::wstring prefix() {
    const std::string p = environment(L"VANTREL_SERVER_PREFIX");
    return p.empty() ? L"Pelm2L21" : wide(p);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

// The index of the matching class id is the Kind; the factory is handed over the same way
// CreateInstance hands over objects.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    for (int i = 0; i < 4; ++i) {
        if (IsEqualCLSID(clsid, kClassIds[i])) {
            auto* factory = new Factory(static_cast<Kind>(i));
            const HRESULT hr = factory->QueryInterface(iid, out);
            factory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Only EngineObjects and locks hold the module; factories, lists and enumerators are not counted.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return g_liveObjects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    for (int i = 0; i < 4; ++i) {
        // With the default prefix this gives, for example, "Pelm2L21.CCompany".
        const std::wstring progId = prefix() + L"." + kindName(static_cast<Kind>(i));
        const std::wstring clsid = guidText(kClassIds[i]);
        // Links ProgID and class id both ways and registers this module with apartment threading.
        // The first failure stops and leaves the keys already written in place.
        if (!setKey(progId + L"\\CLSID", nullptr, clsid) ||
            !setKey(L"CLSID\\" + clsid, nullptr, progId) ||
            !setKey(L"CLSID\\" + clsid + L"\\ProgID", nullptr, progId) ||
            !setKey(L"CLSID\\" + clsid + L"\\InprocServer32", nullptr, path) ||
            !setKey(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment")) {
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

// Uses the prefix from the environment at the time of the call, so it removes the ProgIDs only if
// that prefix matches the one registered; deletion errors are ignored.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    for (int i = 0; i < 4; ++i) {
        const std::wstring progId = prefix() + L"." + kindName(static_cast<Kind>(i));
        RegDeleteTreeW(HKEY_CLASSES_ROOT, progId.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guidText(kClassIds[i])).c_str());
    }
    return S_OK;
}

/*
 * Converts text between UTF-8 and the wide strings COM uses, and wraps BSTR and VARIANT values so
 * that each is freed or cleared when it is replaced or reassigned. Dispatch makes late-bound calls
 * on an IDispatch object: it looks a member name up once, caches its DISPID, reverses the
 * arguments and calls Invoke, turning any failed HRESULT or raised exception into a readable error
 * string. collectionItems flattens a result that is a collection into a vector of Variant; textOf,
 * int32Of, boolOf, textsOf and twoFieldsOf then turn those values into plain C++ values. Each
 * reader returns false and fills the error text instead of throwing.
 */
#ifdef _WIN32

#include "automation/automation_values.h"

#include <cstdio>
#include <utility>

namespace vantrel::automation {

// Works in two passes: the first call, given no buffer, returns the count of wide characters
// needed, and the second fills a string of exactly that size. The length is passed explicitly, so
// no terminator is counted; "ab" gives a string of length 2. Empty input returns at once rather
// than asking the API to measure zero bytes.
std::wstring wideFromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// Uses the same two-pass measure-then-fill scheme as wideFromUtf8. A null pointer or zero length
// yields an empty string without calling the API.
std::string utf8FromWide(const wchar_t* text, std::size_t length) {
    if (text == nullptr || length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

std::string utf8FromBstr(BSTR text) {
    // SysStringLen gives the stored length, so embedded nulls are kept and nothing scans for a
    // terminator.
    return text == nullptr ? std::string() : utf8FromWide(text, SysStringLen(text));
}

Bstr::Bstr(std::string_view utf8) {
    const std::wstring wide = wideFromUtf8(utf8);
    // The length is passed explicitly, so empty input still allocates a zero-length BSTR rather
    // than leaving m_text null.
    m_text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

Bstr::~Bstr() {
    SysFreeString(m_text);
}

// Frees the held string before handing out its address, so a callee that writes a new BSTR there
// does not leak the old one.
BSTR* Bstr::out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
}

Variant::Variant(const VARIANT& copyOf) {
    // VariantCopy clears its destination first, so m_value must be initialised to VT_EMPTY before
    // the copy.
    VariantInit(&m_value);
    VariantCopy(&m_value, const_cast<VARIANT*>(&copyOf));
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // Clears the old value first so its string or object reference is released before the copy
        // replaces it.
        VariantClear(&m_value);
        VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
    }
    return *this;
}

Variant::Variant(Variant&& other) noexcept {
    // Takes the raw VARIANT as it is, then resets the source to VT_EMPTY so the same string or
    // reference is not held by two wrappers.
    m_value = other.m_value;
    VariantInit(&other.m_value);
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        VariantClear(&m_value);
        m_value = other.m_value;
        VariantInit(&other.m_value);
    }
    return *this;
}

VARIANT* Variant::out() {
    // Clears any previous value so a callee writing a fresh result into this slot does not leak
    // the old one.
    VariantClear(&m_value);
    return &m_value;
}

Variant Variant::text(std::string_view utf8) {
    Variant v;
    const std::wstring wide = wideFromUtf8(utf8);
    v.m_value.vt = VT_BSTR;
    // The new BSTR is owned by the returned Variant.
    v.m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return v;
}

Variant Variant::int16(std::int16_t value) {
    Variant v;
    v.m_value.vt = VT_I2;
    v.m_value.iVal = value;
    return v;
}

Variant Variant::int32(std::int32_t value) {
    Variant v;
    v.m_value.vt = VT_I4;
    v.m_value.lVal = value;
    return v;
}

// FormatMessageW allocates the buffer itself; if it finds no text, length is 0 and the buffer
// stays null, so the conversion yields an empty string.
std::string describeHresult(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = utf8FromWide(buffer, length);
    LocalFree(buffer);
    // System messages end with a line break and sometimes a space; these are trimmed so the code
    // can be appended after them.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    char number[32];
    // The cast to unsigned makes failure codes, which are negative as HRESULTs, print as eight
    // uppercase hex digits. With no system text the result is "error 0x" followed by those digits.
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? std::string("error ") + number : text + " (" + number + ")";
}

// Answers from m_ids when the name was resolved before; otherwise asks the object. A failed lookup
// is not cached, so a later call asks again.
bool Dispatch::idOf(std::string_view name, DISPID& id, CallOutcome& failure) {
    if (auto found = m_ids.find(name); found != m_ids.end()) {
        id = found->second;
        return true;
    }
    std::wstring wide = wideFromUtf8(name);
    // GetIDsOfNames takes non-const name pointers, so the wide copy is kept alive in a local
    // variable and passed by its data pointer.
    LPOLESTR names[] = {wide.data()};
    const HRESULT hr = m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        failure.error =
            "The object has no member " + std::string(name) + ": " + describeHresult(hr);
        return false;
    }
    m_ids.emplace(std::string(name), id);
    return true;
}

bool Dispatch::has(std::string_view name) {
    DISPID id = 0;
    CallOutcome ignored;
    // Checks m_object first, so a missing object answers false without a lookup. A successful
    // check also caches the DISPID for the call that follows.
    return m_object && idOf(name, id, ignored);
}

CallOutcome
Dispatch::invoke(std::string_view name, WORD flags, std::vector<VARIANT>& args, Variant& result) {
    CallOutcome outcome;
    if (!m_object) {
        outcome.error = "The object for " + std::string(name) + " was never created.";
        return outcome;
    }
    DISPID id = 0;
    if (!idOf(name, id, outcome)) {
        return outcome;
    }
    // IDispatch takes its arguments last first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No named arguments are passed. The VARIANTs in reversed are plain struct copies of the
    // caller's args, so ownership of their contents stays with the caller.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    // result.out() clears any earlier value, so a Variant reused across calls never leaks its
    // previous contents.
    const HRESULT hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        result.out(), &exception, &badArgument);
    if (SUCCEEDED(hr)) {
        outcome.ok = true;
        return outcome;
    }
    // DISP_E_EXCEPTION means the object filled EXCEPINFO. Its own description is preferred; if
    // that is empty, the code falls back to the exception's scode, or to hr when scode is zero.
    // The three BSTRs belong to the caller and are freed here.
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn != nullptr) {
            exception.pfnDeferredFillIn(&exception);
        }
        outcome.error = utf8FromBstr(exception.bstrDescription);
        if (outcome.error.empty()) {
            outcome.error = describeHresult(exception.scode != 0 ? exception.scode : hr);
        }
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
    } else {
        // Other failures, such as wrong argument counts, carry the member name because the system
        // text does not say which call failed.
        outcome.error = std::string(name) + ": " + describeHresult(hr);
    }
    return outcome;
}

CallOutcome Dispatch::call(std::string_view name, std::vector<VARIANT>& args, Variant& result) {
    // Passing both the method and property-get flags lets one name work whether the object exposes
    // it as a method or as a property.
    return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result);
}

CallOutcome Dispatch::get(std::string_view name, Variant& result) {
    std::vector<VARIANT> none;
    return invoke(name, DISPATCH_PROPERTYGET, none, result);
}

// Resolves the programmatic name to a CLSID, then creates the object either in-process or in a
// separate server. On failure, error is set and an empty ComRef is returned.
ComRef<IDispatch> createObject(std::string_view progId, std::string& error) {
    const std::wstring wide = wideFromUtf8(progId);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) {
        error = "The class " + std::string(progId) + " is not registered: " + describeHresult(hr);
        return {};
    }
    ComRef<IDispatch> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(object.out()));
    if (FAILED(hr)) {
        error =
            "The object " + std::string(progId) + " could not be created: " + describeHresult(hr);
        return {};
    }
    return object;
}

namespace {

// Follows one level of a by-reference VARIANT, the form in which some objects pass values back.
// Other by-reference kinds are returned unchanged.
const VARIANT& dereferenced(const VARIANT& value) {
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr) {
        return *value.pvarVal;
    }
    return value;
}

// Reads a one-dimensional SAFEARRAY from its lower to its upper bound inclusive; bounds 1..3 give
// three items.
bool arrayItems(SAFEARRAY* array, std::vector<Variant>& items, std::string& error) {
    if (array == nullptr) {
        return true; // an empty array may come as no array at all
    }
    if (SafeArrayGetDim(array) != 1) {
        error = "A collection came as an array of " + std::to_string(SafeArrayGetDim(array)) +
                " dimensions; only a list is understood.";
        return false;
    }
    VARTYPE type = VT_EMPTY;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetVartype(array, &type)) || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        error = "A collection came as an array that cannot be read.";
        return false;
    }
    for (LONG i = lower; i <= upper; ++i) {
        Variant item;
        HRESULT hr = S_OK;
        // Elements stored as VARIANT are copied whole into the item.
        if (type == VT_VARIANT) {
            hr = SafeArrayGetElement(array, &i, item.out());
        } else if (type == VT_BSTR || type == VT_I2 || type == VT_I4 || type == VT_BOOL ||
                   type == VT_R8 || type == VT_UI1 || type == VT_DISPATCH || type == VT_UNKNOWN) {
            // These element kinds are stored as the VARIANT member of the same kind, which
            // SafeArrayGetElement fills (copying texts and adding a reference to objects).
            VARIANT* slot = item.out();
            // llVal sits at the start of the VARIANT's value union, so each listed kind lands in
            // its matching member. vt is set only after a successful read, so a failed slot stays
            // empty instead of claiming a kind over garbage.
            hr = SafeArrayGetElement(array, &i, &slot->llVal);
            if (SUCCEEDED(hr)) {
                slot->vt = type;
            }
        } else {
            error = "A collection came as an array of values of kind " + std::to_string(type) +
                    ", which is not understood.";
            return false;
        }
        // One unreadable element fails the whole list; items already read stay in items.
        if (FAILED(hr)) {
            error = "Item " + std::to_string(i) +
                    " of a collection cannot be read: " + describeHresult(hr);
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

// Asks the object for IEnumVARIANT and fetches one item at a time until Next reports S_FALSE or
// fetches nothing.
bool enumeratedItems(IUnknown* enumerable, std::vector<Variant>& items, std::string& error) {
    ComRef<IEnumVARIANT> enumerator;
    const HRESULT hr =
        enumerable->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator.out()));
    if (FAILED(hr)) {
        error = "A collection's enumerator cannot be used: " + describeHresult(hr);
        return false;
    }
    for (;;) {
        Variant item;
        ULONG fetched = 0;
        const HRESULT next = enumerator->Next(1, item.out(), &fetched);
        if (FAILED(next)) {
            error = "A collection's enumerator failed: " + describeHresult(next);
            return false;
        }
        if (next == S_FALSE || fetched == 0) {
            return true;
        }
        items.push_back(std::move(item));
    }
}

bool objectItems(IDispatch* object, std::vector<Variant>& items, std::string& error) {
    // AddRef before wrapping gives the Dispatch its own reference, separate from the one in the
    // caller's VARIANT.
    object->AddRef();
    Dispatch collection{ComRef<IDispatch>(object)};
    // Count and Item are preferred. Items are indexed from 1, so a Count of 3 calls Item(1),
    // Item(2) and Item(3), and a Count of 0 gives an empty list.
    if (collection.has("Count") && collection.has("Item")) {
        Variant count;
        CallOutcome counted = collection.get("Count", count);
        std::int32_t total = 0;
        if (!counted.ok || !int32Of(count.get(), total, error)) {
            // Reports the invoke error when the call itself failed, otherwise the conversion error
            // that int32Of wrote.
            error = "A collection's Count cannot be read: " + (counted.ok ? error : counted.error);
            return false;
        }
        for (std::int32_t i = 1; i <= total; ++i) {
            std::vector<VARIANT> index{Variant::int32(i).get()};
            Variant item;
            CallOutcome got = collection.call("Item", index, item);
            if (!got.ok) {
                error =
                    "Item " + std::to_string(i) + " of a collection cannot be read: " + got.error;
                return false;
            }
            items.push_back(std::move(item));
        }
        return true;
    }
    std::vector<VARIANT> none;
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    Variant enumerable;
    EXCEPINFO exception{};
    // Falls back to the standard new-enumerator member, called with no arguments.
    const HRESULT hr = object->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                      enumerable.out(), &exception, nullptr);
    // The exception strings are freed whether or not the call failed, since Invoke may fill them
    // either way.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) {
        error = "A collection object has neither Count and Item nor an enumerator.";
        return false;
    }
    const VARIANT& e = enumerable.get();
    // The enumerator may come as IUnknown or IDispatch; IDispatch derives from IUnknown, so either
    // pointer can be queried directly.
    IUnknown* unknown = e.vt == VT_UNKNOWN ? e.punkVal : e.vt == VT_DISPATCH ? e.pdispVal : nullptr;
    if (unknown == nullptr) {
        error = "A collection's enumerator came as no object.";
        return false;
    }
    return enumeratedItems(unknown, items, error);
}

} // namespace

// Clears items first, then chooses by kind. Arrays, including arrays passed by reference, are read
// element by element. Empty, null, or a null object pointer means an empty list, while any single
// plain value is an error.
bool collectionItems(const VARIANT& collection, std::vector<Variant>& items, std::string& error) {
    items.clear();
    const VARIANT& value = dereferenced(collection);
    if ((value.vt & VT_ARRAY) != 0) {
        SAFEARRAY* array = (value.vt & VT_BYREF) != 0
                               ? (value.pparray != nullptr ? *value.pparray : nullptr)
                               : value.parray;
        return arrayItems(array, items, error);
    }
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true; // nothing to list
    case VT_DISPATCH:
        if (value.pdispVal == nullptr) {
            return true;
        }
        return objectItems(value.pdispVal, items, error);
    case VT_UNKNOWN:
        if (value.punkVal == nullptr) {
            return true;
        }
        return enumeratedItems(value.punkVal, items, error);
    default:
        error = "A collection came as a single value of kind " + std::to_string(value.vt) + ".";
        return false;
    }
}

// Strings are taken as they are, while empty and null become "". Booleans map to "True" or "False"
// directly. Any other kind is converted under the invariant locale, so the result does not depend
// on the user's regional settings.
bool textOf(const VARIANT& value, std::string& text, std::string& error) {
    const VARIANT& v = dereferenced(value);
    if (v.vt == VT_BSTR) {
        text = utf8FromBstr(v.bstrVal);
        return true;
    }
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        text.clear();
        return true;
    }
    if (v.vt == VT_BOOL) {
        text = v.boolVal != VARIANT_FALSE ? "True" : "False";
        return true;
    }
    Variant converted;
    const HRESULT hr = VariantChangeTypeEx(converted.out(), const_cast<VARIANT*>(&v),
                                           LOCALE_INVARIANT, 0, VT_BSTR);
    if (FAILED(hr)) {
        error =
            "A value of kind " + std::to_string(v.vt) + " is not a text: " + describeHresult(hr);
        return false;
    }
    text = utf8FromBstr(converted.get().bstrVal);
    return true;
}

// Converts under the invariant locale, so the text "42" gives 42; text that is not a number, or a
// value outside 32 bits, fails with the system's description.
bool int32Of(const VARIANT& value, std::int32_t& number, std::string& error) {
    const VARIANT& v = dereferenced(value);
    Variant converted;
    const HRESULT hr =
        VariantChangeTypeEx(converted.out(), const_cast<VARIANT*>(&v), LOCALE_INVARIANT, 0, VT_I4);
    if (FAILED(hr)) {
        error = "A value of kind " + std::to_string(v.vt) +
                " is not a whole number: " + describeHresult(hr);
        return false;
    }
    number = converted.get().lVal;
    return true;
}

bool boolOf(const VARIANT& value, bool& flag, std::string& error) {
    const VARIANT& v = dereferenced(value);
    Variant converted;
    const HRESULT hr = VariantChangeTypeEx(converted.out(), const_cast<VARIANT*>(&v),
                                           LOCALE_INVARIANT, 0, VT_BOOL);
    if (FAILED(hr)) {
        error = "A value of kind " + std::to_string(v.vt) +
                " is not true or false: " + describeHresult(hr);
        return false;
    }
    // Any value other than VARIANT_FALSE counts as true.
    flag = converted.get().boolVal != VARIANT_FALSE;
    return true;
}

// texts is cleared only after the collection has been read. If an item cannot be turned into text,
// texts keeps the items converted before it.
bool textsOf(const VARIANT& collection, std::vector<std::string>& texts, std::string& error) {
    std::vector<Variant> items;
    if (!collectionItems(collection, items, error)) {
        return false;
    }
    texts.clear();
    for (const Variant& item : items) {
        std::string text;
        if (!textOf(item.get(), text, error)) {
            return false;
        }
        texts.push_back(std::move(text));
    }
    return true;
}

// Reads an item given either as an array or as an object answering Item(1) and Item(2). Fields
// after the second are ignored; fewer than two is an error.
bool twoFieldsOf(const VARIANT& item, std::string& first, std::string& second, std::string& error) {
    const VARIANT& v = dereferenced(item);
    std::vector<Variant> fields;
    if ((v.vt & VT_ARRAY) != 0) {
        if (!collectionItems(v, fields, error)) {
            return false;
        }
    } else if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
        v.pdispVal->AddRef();
        Dispatch object{ComRef<IDispatch>(v.pdispVal)};
        for (std::int32_t i = 1; i <= 2; ++i) {
            std::vector<VARIANT> index{Variant::int32(i).get()};
            Variant field;
            CallOutcome got = object.call("Item", index, field);
            if (!got.ok) {
                error = "Field " + std::to_string(i) + " of an item cannot be read: " + got.error;
                return false;
            }
            fields.push_back(std::move(field));
        }
    } else {
        error = "An item of two fields came as a value of kind " + std::to_string(v.vt) + ".";
        return false;
    }
    if (fields.size() < 2) {
        error = "An item of two fields has " + std::to_string(fields.size()) + ".";
        return false;
    }
    // The && stops at the first failure, so second is left unassigned when the first field cannot
    // be read.
    return textOf(fields[0].get(), first, error) && textOf(fields[1].get(), second, error);
}

} // namespace vantrel::automation

#endif

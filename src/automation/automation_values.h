// Automation values as the engine's objects pass them: owned VARIANTs, texts between UTF-8 and
// BSTR, late-bound calls through IDispatch with each name looked up once, and the collections
// the engine answers with. The engine's releases do not agree on a collection's shape, so every
// usual one is read: a SAFEARRAY (of variants, texts or numbers), an object with Count and
// Item, or an object that only enumerates (_NewEnum); an item of two fields may be an array or
// an object with Item(1) and Item(2). Windows only.
#pragma once

#ifdef _WIN32

#include <map>
#include <oaidl.h>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace vantrel::automation {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(const wchar_t* text, std::size_t length);
std::string utf8FromBstr(BSTR text);

// A BSTR this side owns; empty texts are a real (zero-length) BSTR, never null, because some
// servers do not accept a null text.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr();

    BSTR get() const { return m_text; }

    BSTR* out(); // releases the current text; for a by-reference argument

    BSTR* inOut() { return &m_text; } // keeps the text; the server may replace it

    std::string utf8() const { return utf8FromBstr(m_text); }

private:
    BSTR m_text = nullptr;
};

// A VARIANT this side owns, cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&m_value); }

    explicit Variant(const VARIANT& copyOf);

    Variant(const Variant& other) : Variant(other.m_value) {}

    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;

    ~Variant() { VariantClear(&m_value); }

    static Variant text(std::string_view utf8);
    static Variant int16(std::int16_t value);
    static Variant int32(std::int32_t value);

    VARIANT& get() { return m_value; }

    const VARIANT& get() const { return m_value; }

    VARIANT* out(); // clears first; for a call's result

private:
    VARIANT m_value;
};

// A counted reference to an automation object, released exactly once.
template <typename T>
class ComRef {
public:
    ComRef() = default;

    explicit ComRef(T* adopted) : m_ptr(adopted) {}

    ComRef(const ComRef& other) : m_ptr(other.m_ptr) {
        if (m_ptr)
            m_ptr->AddRef();
    }

    ComRef& operator=(ComRef other) {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    ~ComRef() { reset(); }

    void reset() {
        if (m_ptr) {
            T* p = m_ptr;
            m_ptr = nullptr;
            p->Release();
        }
    }

    T* get() const { return m_ptr; }

    T* operator->() const { return m_ptr; }

    explicit operator bool() const { return m_ptr != nullptr; }

    T** out() {
        reset();
        return &m_ptr;
    }

private:
    T* m_ptr = nullptr;
};

// The outcome of one automation call: ok, or the error with the object's own description.
struct CallOutcome {
    bool ok = false;
    std::string error;
};

// An HRESULT in words: the system's text for it, or its number.
std::string describeHresult(HRESULT hr);

// An IDispatch object called by name. Names are turned into ids on first use and kept.
class Dispatch {
public:
    Dispatch() = default;

    explicit Dispatch(ComRef<IDispatch> object) : m_object(std::move(object)) {}

    explicit operator bool() const { return static_cast<bool>(m_object); }

    IDispatch* get() const { return m_object.get(); }

    void reset() {
        m_object.reset();
        m_ids.clear();
    }

    // Calls a method (or reads a property of that name) with `args` in the order the method
    // lists them; by-reference arguments are VARIANTs of VT_BYREF kinds that the caller owns.
    CallOutcome call(std::string_view name, std::vector<VARIANT>& args, Variant& result);

    CallOutcome call(std::string_view name, Variant& result) {
        std::vector<VARIANT> none;
        return call(name, none, result);
    }

    // Reads a property.
    CallOutcome get(std::string_view name, Variant& result);
    // True when the object knows the name.
    bool has(std::string_view name);

private:
    CallOutcome
    invoke(std::string_view name, WORD flags, std::vector<VARIANT>& args, Variant& result);
    bool idOf(std::string_view name, DISPID& id, CallOutcome& failure);

    ComRef<IDispatch> m_object;
    std::map<std::string, DISPID, std::less<>> m_ids;
};

// Creates the object registered under `progId`; on failure `error` says which class and why.
ComRef<IDispatch> createObject(std::string_view progId, std::string& error);

// The items of a collection value, in the collection's order.
bool collectionItems(const VARIANT& collection, std::vector<Variant>& items, std::string& error);
// A value as text (numbers as their decimal digits, booleans as "True"/"False").
bool textOf(const VARIANT& value, std::string& text, std::string& error);
bool int32Of(const VARIANT& value, std::int32_t& number, std::string& error);
bool boolOf(const VARIANT& value, bool& flag, std::string& error);
// Each item of a collection as text.
bool textsOf(const VARIANT& collection, std::vector<std::string>& texts, std::string& error);
// The first two fields of an item of two fields.
bool twoFieldsOf(const VARIANT& item, std::string& first, std::string& second, std::string& error);

} // namespace vantrel::automation

#endif

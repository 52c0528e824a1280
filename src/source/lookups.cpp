#include "source/lookups.h"

#include "rules/value_rules.h"
#include "source/marg_store.h"

namespace vantrel::source {

namespace {

// Without an ORDER BY the store may answer through an index or a scan; equal codes then come in
// either order. Asking for export-file order makes "the first row" mean the same thing as it
// does for the importers, whatever plan the store picks.
constexpr std::string_view kItemNameQuery =
    "SELECT Billname AS Sname, '' AS Name2 FROM pro WHERE code = ? ORDER BY rowid LIMIT 1";
constexpr std::string_view kAccountGroupNameQuery =
    "SELECT '' AS Sname, PARNAM AS Name2 FROM ACGROUP WHERE ORDNO = ? ORDER BY rowid LIMIT 1";
constexpr std::string_view kAccountNameQuery =
    "SELECT PARNAM AS Sname, '' AS Name2 FROM [order] WHERE ORDNO = ? ORDER BY rowid LIMIT 1";
constexpr std::string_view kSaleTypeNameQuery =
    "SELECT Sname, PARNAM AS Name2 FROM SaleType WHERE Scode = ? AND Sgcode = ? "
    "ORDER BY rowid LIMIT 1";
constexpr std::string_view kPartyNameQuery =
    "SELECT Parnam FROM [order] WHERE OrdNo = ? ORDER BY rowid LIMIT 1";

bool isNameCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '(':
    case ')':
    case '#':
    case '@':
    case '&':
    case '*':
    case '[':
    case ']':
    case '/':
    case '\\':
    case '|':
    case '-':
    case '_':
    case '%':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::string>
nameByCode(MargStore& store, std::string_view kind, std::string_view code) {
    std::optional<QueryResult> result;
    if (kind == name_kind::kItem) {
        // `pro.code` is numeric: a bound text is compared as the number it spells.
        result = store.query(kItemNameQuery, {code});
    } else if (kind == name_kind::kAccountGroup) {
        result = store.query(kAccountGroupNameQuery, {code});
    } else if (kind == name_kind::kAccount) {
        result = store.query(kAccountNameQuery, {code});
    } else {
        result = store.query(kSaleTypeNameQuery, {code, kind});
    }
    if (!result) {
        return std::nullopt;
    }
    if (result->empty()) {
        return std::string();
    }
    std::string name = result->text(0, "Sname");
    std::string second = result->text(0, "Name2");
    if (rules::isBlank(name) && !rules::isBlank(second)) {
        return second;
    }
    return name;
}

std::optional<std::string> partyNameByAccountCode(MargStore& store, std::string_view code) {
    std::optional<QueryResult> result = store.query(kPartyNameQuery, {code});
    if (!result) {
        return std::nullopt;
    }
    if (result->empty()) {
        return std::string();
    }
    return result->trimmedText("Parnam");
}

int OccurrenceCounter::next(std::string_view name) {
    if (int* count = m_counts.find(name)) {
        return ++*count;
    }
    m_counts.add(std::string(name), 0);
    return 0;
}

std::string nameCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += isNameCharacter(c) ? c : ' ';
            ++pos;
            continue;
        }
        // Every character outside ASCII is outside the allowed set: one blank for the whole
        // sequence keeps the name's character count.
        pos += rules::cutToCharacters(text.substr(pos), 1).size();
        out += ' ';
    }
    return out;
}

} // namespace vantrel::source

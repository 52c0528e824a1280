/*
 * Holds the state of the dialog that pairs Marg account groups with Pelm account groups, and
 * matches the names automatically. GroupMappingModel keeps the Marg groups as first given, the
 * unpaired Marg rows sorted by name, the Pelm rows, the pair rows, and a pending mapping keyed by
 * the listed Marg name; selections are row indices into those lists. pair, undo and autoMap move
 * names between the Marg rows and the pair rows and keep the pending mapping in step; okay hands
 * that mapping to the run, and close empties everything. pairFromCsv drives the same
 * select-then-pair path from a CSV file, one line per pair.
 */
#include "app/group_mapping.h"

#include "rules/value_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <utility>

namespace vantrel::app {

namespace {

// Auto Map scores only the first 40 characters of a Marg name, upper-cased.
constexpr std::size_t kNameCharacters = 40;
// A match needs at least 90 percent of the Marg name's characters to equal the Pelm name's
// characters at the same positions.
constexpr double kMatchingScore = 90.0;

// Usual Marg group names whose Pelm counterpart is spelt too differently for the score to find.
struct UsualGroup {
    std::string_view marg;
    std::string_view pelm;
};

// This table is consulted only after no Pelm group reached the score. The Marg side is compared
// upper-cased, and the Pelm name is looked up without regard to case.
constexpr std::array<UsualGroup, 8> kUsualGroups = {{
    {"EXPENSES (Direct) (Mfg./Trdg. Expenses)", "Expenses (Direct/Mfg.)"},
    {"EXPENSES (Indirect) (Admin. Expenses)", "Expenses (Indirect/Admn.)"},
    {"LOAN & ADVANCES (Asset)", "Loans & Advances (Asset)"},
    {"PROFIT & LOSS A/C", "Profit & Loss"},
    {"SUSPENSE ACCOUNT (Temporary A/cs)", "Suspense Account"},
    {"SECURITY & DEPOSIT (ASSET)", "Securities & Deposits (Asset)"},
    {"SALES ACCOUNT", "Sale"},
    {"Purchase ACCOUNT", "Purchase"},
}};

// List order of the Marg rows and the pair rows: by name without regard to case, and by the
// exact text between names that differ only in case, so the order never depends on history.
bool lessByName(std::string_view a, std::string_view b) {
    const std::string foldedA = source::foldCase(a);
    const std::string foldedB = source::foldCase(b);
    // "Bank" and "bank" fold to the same text, so the plain byte comparison decides, and "Bank"
    // sorts first.
    if (foldedA != foldedB) {
        return foldedA < foldedB;
    }
    return a < b;
}

// The characters of a UTF-8 text, each as the bytes that encode it, so that scoring compares
// characters position by position rather than bytes.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // pos advances by the byte length of each character, so a character of several bytes stays one
    // element.
    while (pos < text.size()) {
        std::string one = rules::cutToCharacters(text.substr(pos), 1);
        pos += one.size();
        out.push_back(std::move(one));
    }
    return out;
}

std::optional<std::size_t> findFolded(const std::vector<std::string>& names,
                                      std::string_view name) {
    // A linear scan; the first row that is equal without regard to case wins.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (source::equalsFolded(names[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    std::size_t found = 0;
    // Matches are replaced left to right without overlap: replacing " AND " with "&" in "A AND B
    // AND C" gives "A&B&C".
    while ((found = text.find(from, pos)) != std::string_view::npos) {
        out.append(text.substr(pos, found - pos));
        out.append(to);
        pos = found + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

GroupMappingModel::GroupMappingModel(const std::vector<std::string>& margGroupTexts,
                                     const std::vector<std::string>& pelmGroups) {
    source::KeyedSet seen;
    // Names are trimmed first, and a repeat of a name already kept is dropped. So m_margGroups
    // keeps the order names were first seen, while m_margRows is the sorted working copy.
    for (const std::string& text : margGroupTexts) {
        std::string name(rules::trim(text));
        if (seen.add(name, name)) {
            m_margGroups.push_back(std::move(name));
        }
    }
    m_margRows = m_margGroups;
    std::sort(m_margRows.begin(), m_margRows.end(), lessByName);

    // Account-group names are unique in a Pelm company; should the engine ever return one
    // twice, listing it twice would only offer the same choice twice.
    source::KeyedSet seenPelm;
    for (const std::string& name : pelmGroups) {
        if (seenPelm.add(name, name)) {
            m_pelmRows.push_back(name);
        }
    }
}

void GroupMappingModel::selectMargRow(std::optional<std::size_t> row) {
    // An index past the end counts as no selection, the same as an empty one.
    m_selectedMarg = row && *row < m_margRows.size() ? row : std::nullopt;
}

void GroupMappingModel::selectPelmRow(std::optional<std::size_t> row) {
    m_selectedPelm = row && *row < m_pelmRows.size() ? row : std::nullopt;
}

void GroupMappingModel::selectPairRow(std::optional<std::size_t> row) {
    m_selectedPair = row && *row < m_pairRows.size() ? row : std::nullopt;
}

std::optional<std::size_t> GroupMappingModel::findMargRow(std::string_view name) const {
    return findFolded(m_margRows, name);
}

std::optional<std::size_t> GroupMappingModel::findPelmRow(std::string_view name) const {
    return findFolded(m_pelmRows, name);
}

std::string GroupMappingModel::pair() {
    if (!m_selectedMarg) {
        return std::string(kSelectMargGroupMessage);
    }
    if (!m_selectedPelm) {
        return std::string(kSelectPelmGroupMessage);
    }
    // The name is copied because its row is erased below.
    std::string marg = m_margRows[*m_selectedMarg];
    const std::string& pelm = m_pelmRows[*m_selectedPelm];
    // A Marg name that already has an entry keeps its first one.
    m_pending.add(marg, marg + "|" + pelm);
    m_margRows.erase(m_margRows.begin() + static_cast<std::ptrdiff_t>(*m_selectedMarg));
    // The pair row shows the name as listed and is keyed by the same name. Both selections are
    // then cleared and the list re-sorted.
    m_pairRows.push_back(GroupPair{marg, pelm, marg});
    m_selectedMarg.reset();
    m_selectedPelm.reset();
    sortPairRows();
    return {};
}

std::string GroupMappingModel::undo() {
    // With no pending pairs there is nothing to undo, and no alert is given, even when a pair row
    // is selected.
    if (m_pending.empty()) {
        return {};
    }
    if (!m_selectedPair) {
        return std::string(kSelectMappedGroupMessage);
    }
    const auto at = m_pairRows.begin() + static_cast<std::ptrdiff_t>(*m_selectedPair);
    const GroupPair row = *at;
    m_pairRows.erase(at);
    m_selectedPair.reset();
    m_pending.remove(row.margGroup);
    // The group as listed comes back, not the shortened capitals an Auto Map row shows, so a
    // later pair records the same key again.
    if (!findMargRow(row.margGroup)) {
        insertMargRow(row.margGroup);
    }
    return {};
}

void GroupMappingModel::autoMap() {
    // Undo always gives back the group as listed, so the Marg rows are always a subset of the
    // Marg groups and relisting them all is the same as relisting only when some are missing.
    m_margRows = m_margGroups;
    std::sort(m_margRows.begin(), m_margRows.end(), lessByName);
    m_pairRows.clear();
    m_pending.clear();
    forgetSelections();

    // Walking from the last row down means erasing row i leaves every row not yet visited, all of
    // them below i, in its place.
    for (std::size_t i = m_margRows.size(); i-- > 0;) {
        const std::string& listed = m_margRows[i];
        // The pair row shows this shortened upper-case text, while the pending entry and the row's
        // key use the listed name.
        std::string shown =
            rules::toUpperCase(rules::cutToCharacters(rules::trim(listed), kNameCharacters));
        std::optional<std::string> pelm = autoMatchPelmGroup(shown, m_pelmRows);
        if (!pelm) {
            continue;
        }
        m_pending.add(listed, listed + "|" + *pelm);
        m_pairRows.push_back(GroupPair{std::move(shown), std::move(*pelm), listed});
        m_margRows.erase(m_margRows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    sortPairRows();
}

void GroupMappingModel::okay(AccountGroupMapping& runMapping) {
    // Does nothing once closed, so a second okay cannot overwrite the run's mapping with an empty
    // one.
    if (!m_open) {
        return;
    }
    // The pending mapping moves into the run, and close then clears the rest. quit closes the same
    // way but leaves the run's mapping untouched.
    runMapping = std::move(m_pending);
    close();
}

void GroupMappingModel::quit() {
    close();
}

void GroupMappingModel::insertMargRow(const std::string& name) {
    // upper_bound places the new name after any name that sorts equal to it.
    const auto at = std::upper_bound(
        m_margRows.begin(), m_margRows.end(), name,
        [](const std::string& a, const std::string& b) { return lessByName(a, b); });
    const auto index = static_cast<std::size_t>(at - m_margRows.begin());
    m_margRows.insert(at, name);
    // The selection belongs to a row, not to a place in the list.
    if (m_selectedMarg && *m_selectedMarg >= index) {
        ++*m_selectedMarg;
    }
}

void GroupMappingModel::sortPairRows() {
    // The selection is remembered by the pair's Marg key across the sort and found again
    // afterwards. stable_sort keeps pairs whose shown texts sort equal in their previous order.
    std::optional<std::string> selectedKey;
    if (m_selectedPair) {
        selectedKey = m_pairRows[*m_selectedPair].margGroup;
    }
    std::stable_sort(
        m_pairRows.begin(), m_pairRows.end(),
        [](const GroupPair& a, const GroupPair& b) { return lessByName(a.margText, b.margText); });
    if (selectedKey) {
        m_selectedPair.reset();
        for (std::size_t i = 0; i < m_pairRows.size(); ++i) {
            if (m_pairRows[i].margGroup == *selectedKey) {
                m_selectedPair = i;
                break;
            }
        }
    }
}

void GroupMappingModel::forgetSelections() {
    m_selectedMarg.reset();
    m_selectedPelm.reset();
    m_selectedPair.reset();
}

void GroupMappingModel::close() {
    m_margGroups.clear();
    m_margRows.clear();
    m_pelmRows.clear();
    m_pairRows.clear();
    m_pending.clear();
    forgetSelections();
    m_open = false;
}

std::string normaliseGroupName(std::string_view upperName) {
    std::string kept;
    kept.reserve(upperName.size());
    // Drops '/', '(', ')' and '.', then turns " AND " into "&": "LOANS AND ADVANCES (ASSET)"
    // becomes "LOANS&ADVANCES ASSET". The replacement is case-sensitive, so callers pass
    // upper-case text.
    for (char c : upperName) {
        if (c != '/' && c != '(' && c != ')' && c != '.') {
            kept += c;
        }
    }
    return replaceAll(kept, " AND ", "&");
}

std::optional<std::string> autoMatchPelmGroup(std::string_view upperMargName,
                                              const std::vector<std::string>& pelmGroups) {
    // A blank Marg name skips scoring and goes straight to the usual-names table.
    if (!rules::isBlank(upperMargName)) {
        const std::vector<std::string> marg = characters(normaliseGroupName(upperMargName));
        if (!marg.empty()) {
            // Pelm groups are tried from the last to the first, and the first to reach the
            // threshold wins.
            for (std::size_t i = pelmGroups.size(); i-- > 0;) {
                const std::vector<std::string> pelm =
                    characters(normaliseGroupName(rules::toUpperCase(pelmGroups[i])));
                std::size_t same = 0;
                for (std::size_t pos = 0; pos < marg.size() && pos < pelm.size(); ++pos) {
                    same += marg[pos] == pelm[pos] ? 1 : 0;
                }
                // The score divides by the Marg length only, so a Pelm name that merely extends
                // the Marg name still matches: "CAPITAL" against "CAPITAL ACCOUNT" is 7 of 7, a
                // score of 100. Nineteen equal positions out of twenty score 95.
                const double score =
                    static_cast<double>(same) / static_cast<double>(marg.size()) * 100.0;
                if (score >= kMatchingScore) {
                    return pelmGroups[i];
                }
            }
        }
    }
    const std::string upper = rules::toUpperCase(upperMargName);
    for (const UsualGroup& usual : kUsualGroups) {
        if (upper == rules::toUpperCase(usual.marg)) {
            // A usual Marg name whose Pelm counterpart is not in the company ends the search with
            // no match.
            const std::optional<std::size_t> found = findFolded(pelmGroups, usual.pelm);
            if (!found) {
                return std::nullopt;
            }
            return pelmGroups[*found];
        }
    }
    return std::nullopt;
}

namespace {

// Splits one CSV line into fields. Returns an empty text on success, else the reason.
std::string splitCsvLine(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t pos = 0;
    while (true) {
        // Spaces before a field are skipped. Inside quotes a doubled quote stands for one quote,
        // and after the closing quote only spaces may come before the comma.
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < line.size()) {
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                field += line[pos++];
            }
            if (!closed) {
                return "unterminated quoted field " + std::to_string(fields.size() + 1);
            }
            while (pos < line.size() && line[pos] == ' ') {
                ++pos;
            }
            if (pos < line.size() && line[pos] != ',') {
                return "text after the closing quote of field " + std::to_string(fields.size() + 1);
            }
        } else {
            // An unquoted field runs to the next comma and is trimmed. A trailing comma yields one
            // more, empty field, so "a," gives two fields.
            const std::size_t comma = line.find(',', pos);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            field = std::string(rules::trim(line.substr(pos, end - pos)));
            pos = end;
        }
        fields.push_back(std::move(field));
        if (pos >= line.size()) {
            return {};
        }
        ++pos; // the comma
    }
}

std::string inQuotes(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    out.append(name);
    out += '"';
    return out;
}

} // namespace

CsvPairing pairFromCsv(std::istream& in, std::string_view sourceName, GroupMappingModel& model) {
    CsvPairing result;
    const auto fail = [&](std::size_t lineNumber, const std::string& reason) {
        result.errors.push_back(std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " +
                                reason);
    };
    std::string line;
    std::vector<std::string> fields;
    std::size_t lineNumber = 0;
    // A "Marg group,Pelm group" header is accepted only as the first non-blank line; any other
    // line, even one that fails, ends that chance.
    bool headerPossible = true;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        // Lines ending in CR LF lose the CR, so Windows files parse like Unix ones.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (rules::isBlank(line)) {
            continue;
        }
        if (const std::string reason = splitCsvLine(line, fields); !reason.empty()) {
            fail(lineNumber, reason);
            headerPossible = false;
            continue;
        }
        if (fields.size() != 2) {
            fail(lineNumber, "expected two fields \"Marg group,Pelm group\", found " +
                                 std::to_string(fields.size()));
            headerPossible = false;
            continue;
        }
        const std::string marg(rules::trim(fields[0]));
        const std::string pelm(rules::trim(fields[1]));
        if (headerPossible && source::equalsFolded(marg, "Marg group") &&
            source::equalsFolded(pelm, "Pelm group")) {
            headerPossible = false;
            continue;
        }
        headerPossible = false;

        const std::optional<std::size_t> margRow = model.findMargRow(marg);
        // A Marg name missing from the unpaired rows but present among all the Marg groups has
        // already been paired, either earlier in the file or in the dialog.
        if (!margRow) {
            if (findFolded(model.margGroups(), marg)) {
                fail(lineNumber, "Marg group " + inQuotes(marg) + " is already paired");
            } else {
                fail(lineNumber, "Marg group " + inQuotes(marg) +
                                     " is not an account group of the Marg export (ACGROUP)");
            }
            continue;
        }
        const std::optional<std::size_t> pelmRow = model.findPelmRow(pelm);
        if (!pelmRow) {
            fail(lineNumber,
                 "Pelm group " + inQuotes(pelm) + " is not an account group of the Pelm company");
            continue;
        }
        // Pairing goes through the same selections and pair() as the dialog, so any alert it
        // returns becomes this line's error.
        model.selectMargRow(margRow);
        model.selectPelmRow(pelmRow);
        if (const std::string alert = model.pair(); !alert.empty()) {
            fail(lineNumber, alert);
            continue;
        }
        ++result.paired;
    }
    // A stream failure is blamed on the line after the last one read.
    if (in.bad()) {
        fail(lineNumber + 1, "read error; the lines after this one were not paired");
    }
    return result;
}

CsvPairing pairFromCsvFile(const std::filesystem::path& file, GroupMappingModel& model) {
    std::error_code error;
    // A folder is refused before opening, with its own message. A file that will not open reports
    // the system's reason from errno.
    if (std::filesystem::is_directory(file, error)) {
        CsvPairing result;
        result.errors.push_back(file.string() + ": is a folder, not a CSV file");
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        CsvPairing result;
        result.errors.push_back(file.string() + ": cannot be opened: " + std::strerror(errno));
        return result;
    }
    return pairFromCsv(in, file.string(), model);
}

} // namespace vantrel::app

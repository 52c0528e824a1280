// The reconciliation's outputs: one self-contained HTML page (no file or address outside it is
// fetched), one CSV per table, and the whole as JSON.
#include "app/reconciliation.h"

#include "conversion/run_summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace vantrel::app {

namespace {

// Escapes the five characters that have meaning in HTML text and in quoted attribute values, in
// one pass, so names from the books can go anywhere on the page. Because each character is handled
// only once, "&lt;" in the input becomes "&amp;lt;" and is not decoded.
std::string html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Amounts get two decimals, quantities three and counts none, so 12.3456 prints as "12.35",
// "12.346" or "12" by kind. Days are handed to dayText without rounding.
std::string figureText(FigureKind kind, double value) {
    char text[40];
    switch (kind) {
    case FigureKind::Amount:
        std::snprintf(text, sizeof text, "%.2f", value);
        break;
    case FigureKind::Quantity:
        std::snprintf(text, sizeof text, "%.3f", value);
        break;
    case FigureKind::Count:
        std::snprintf(text, sizeof text, "%.0f", value);
        break;
    case FigureKind::Day:
        return dayText(value);
    }
    // "-0.00" reads as a difference where there is none.
    std::string out = text;
    // A string made only of '-', '0' and '.' is a rounded zero, so -0.004 as an amount prints
    // "-0.00" and loses its sign. "-1.00" keeps it because '1' is found.
    if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') {
        out.erase(0, 1);
    }
    return out;
}

// Two dates differ by days, not by a date.
std::string differenceText(FigureKind kind, const Figure& figure) {
    // Amounts, quantities and counts show the plain difference. A day with a zero on either side,
    // or with no difference, gets an empty cell. Otherwise the difference is printed as a whole
    // count, so 3 gives "3 days".
    if (kind != FigureKind::Day) {
        return figureText(kind, figure.difference());
    }
    if (figure.marg == 0 || figure.pelm == 0 || figure.difference() == 0) {
        return {};
    }
    return figureText(FigureKind::Count, figure.difference()) + " days";
}

// Day values become quoted date strings. Every other kind is written as a bare number rounded
// exactly as on the page and in the CSV, so the three outputs agree digit for digit.
std::string jsonNumber(FigureKind kind, double value) {
    return kind == FigureKind::Day ? conversion::jsonString(dayText(value))
                                   : figureText(kind, value);
}

// The month totals of the vouchers table: Marg and Pelm.
std::map<std::string, std::pair<double, double>> monthTotals(const Reconciliation& result) {
    // Keyed by the month text, so months come out in that text's sort order, and operator[] starts
    // each new month at zero. Each vouchers row must have at least two keys and two figures, the
    // second key being the month and the second figure the amount that is summed.
    std::map<std::string, std::pair<double, double>> months;
    for (const ReconTable& table : result.tables) {
        if (table.id != "vouchers") {
            continue;
        }
        for (const ReconRow& row : table.rows) {
            auto& month = months[row.keys[1]];
            month.first += row.figures[1].marg;
            month.second += row.figures[1].pelm;
        }
    }
    return months;
}

std::string monthChart(const Reconciliation& result) {
    const auto months = monthTotals(result);
    if (months.empty()) {
        return "<p>No vouchers in the range.</p>";
    }
    // Starting at 1 keeps the division below away from zero, so a range whose totals are all zero
    // still draws, with flat bars.
    double top = 1;
    for (const auto& [month, totals] : months) {
        top = std::max({top, totals.first, totals.second});
    }
    constexpr int kHeight = 220;
    constexpr int kBase = 250;
    constexpr int kSlot = 64;
    // A 60 pixel margin holds the scale label, then 64 pixels per month, so three months make the
    // chart 252 wide.
    const int width = 60 + kSlot * static_cast<int>(months.size());
    std::ostringstream svg;
    svg << "<svg id=\"month-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width
        << "\" height=\"290\" role=\"img\" aria-label=\"Voucher totals by month, Marg and "
           "Pelm\">";
    svg << "<line x1=\"50\" y1=\"" << kBase << "\" x2=\"" << width << "\" y2=\"" << kBase
        << "\" stroke=\"#555\"/>";
    int x = 60;
    for (const auto& [month, totals] : months) {
        // Captures x by reference, so each bar lands in the current month's slot. With top 1000
        // and a value of 500 the height is 110 and the bar starts at y 140. The title element is
        // the hover text.
        const auto bar = [&](double value, int offset, const char* colour, const char* side) {
            const int h = static_cast<int>(value / top * kHeight);
            svg << "<rect x=\"" << x + offset << "\" y=\"" << kBase - h
                << "\" width=\"24\" height=\"" << h << "\" fill=\"" << colour << "\"><title>"
                << html(month) << " " << side << ": " << figureText(FigureKind::Amount, value)
                << "</title></rect>";
        };
        // Marg at the slot's left and Pelm 26 pixels right of it: two 24 pixel bars with a gap of
        // 2.
        bar(totals.first, 0, "#4a78b5", "Marg");
        bar(totals.second, 26, "#e08a2c", "Pelm");
        // Centred under the pair of bars, 16 pixels below the baseline.
        svg << "<text x=\"" << x + 25 << "\" y=\"" << kBase + 16
            << "\" font-size=\"11\" text-anchor=\"middle\">" << html(month) << "</text>";
        x += kSlot;
    }
    // The legend sits in fixed places below the month labels, inside the 290 pixel height.
    svg << "<rect x=\"60\" y=\"272\" width=\"12\" height=\"12\" fill=\"#4a78b5\"/>"
           "<text x=\"76\" y=\"282\" font-size=\"12\">Marg</text>"
           "<rect x=\"130\" y=\"272\" width=\"12\" height=\"12\" fill=\"#e08a2c\"/>"
           "<text x=\"146\" y=\"282\" font-size=\"12\">Pelm</text>";
    // The largest total is written at the top left, since bars of full height stand for it.
    svg << "<text x=\"4\" y=\"20\" font-size=\"11\">"
        << html(figureText(FigureKind::Amount, top)) << "</text></svg>";
    return svg.str();
}

// Header cells and row cells follow the same order: the keys, then Marg, Pelm and difference for
// each figure, then the cause. Figure i of a row is formatted by table.figureKinds[i], so that
// list must be at least as long as every row's figures. The class names here are the ones kStyle
// styles and kScript looks for.
void tableHtml(std::ostringstream& out, const ReconTable& table, bool onlyDifferences) {
    out << "<table class=\"sortable\" data-table=\"" << html(table.id) << "\"><thead><tr>";
    for (const std::string& key : table.keyColumns) {
        out << "<th>" << html(key) << "</th>";
    }
    for (const std::string& figure : table.figureColumns) {
        out << "<th class=\"n\">" << html(figure) << " Marg</th><th class=\"n\">" << html(figure)
            << " Pelm</th><th class=\"n\">" << html(figure) << " difference</th>";
    }
    out << "<th>Likely cause</th></tr></thead><tbody>";
    for (const ReconRow& row : table.rows) {
        if (onlyDifferences && !row.differs) {
            continue;
        }
        out << "<tr" << (row.differs ? " class=\"differs\"" : "") << ">";
        for (const std::string& key : row.keys) {
            out << "<td>" << html(key) << "</td>";
        }
        for (std::size_t i = 0; i < row.figures.size(); ++i) {
            const FigureKind kind = table.figureKinds[i];
            const Figure& f = row.figures[i];
            // Judged per figure and apart from row.differs, so only the cells that disagree are
            // marked within a differing row.
            const bool off = figuresDiffer(kind, f.marg, f.pelm);
            out << "<td class=\"n\">" << figureText(kind, f.marg) << "</td><td class=\"n\">"
                << figureText(kind, f.pelm) << "</td><td class=\"n" << (off ? " off" : "")
                << "\">" << differenceText(kind, f) << "</td>";
        }
        out << "<td>" << html(row.cause) << "</td></tr>";
    }
    out << "</tbody></table>";
}

// Sorting by a click on a column's head; the page says it is ready once the script has run, so
// a check can tell a page whose script failed from one that worked.
constexpr const char* kScript = R"js(
window.addEventListener('error', function (e) {
  document.body.setAttribute('data-script-error', String(e.message));
});
(function () {
  function cellValue(row, index) {
    var text = row.cells[index].textContent.trim();
    var number = Number(text);
    return text !== '' && !isNaN(number) ? number : text.toLowerCase();
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.querySelectorAll('th').forEach(function (head, index) {
      head.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        var ascending = head.getAttribute('data-order') !== 'ascending';
        rows.sort(function (a, b) {
          var x = cellValue(a, index), y = cellValue(b, index);
          return (x < y ? -1 : x > y ? 1 : 0) * (ascending ? 1 : -1);
        });
        rows.forEach(function (row) { body.appendChild(row); });
        head.setAttribute('data-order', ascending ? 'ascending' : 'descending');
      });
    });
  });
  document.body.setAttribute('data-ready', 'yes');
})();
)js";

// Styles the verdict classes and the n, off and differs classes that tableHtml writes.
constexpr const char* kStyle = R"css(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1.agree { color: #1d6b2f; } h1.differ { color: #a32020; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 13px; }
th, td { border: 1px solid #ccc; padding: 3px 6px; }
th { background: #eee; cursor: pointer; }
td.n, th.n { text-align: right; }
td.off { background: #fbd9d9; font-weight: bold; }
tr.differs td:first-child { border-left: 4px solid #a32020; }
.note { color: #555; }
)css";

} // namespace

// Sections go in this order: verdict, summary, only the differing rows of tables that have
// differences, the month chart, notes, then every table in full.
std::string reconciliationHtml(const Reconciliation& result) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
        << html(result.verdict()) << " - " << html(result.companyName) << "</title><style>"
        << kStyle << "</style></head><body>";
    // The class picks the heading's green or red from kStyle.
    out << "<h1 id=\"verdict\" class=\"" << (result.agrees() ? "agree" : "differ") << "\">"
        << html(result.verdict()) << "</h1>";
    out << "<p>Marg export against the Pelm company <b>" << html(result.companyName)
        << "</b>, " << html(result.period) << ". Names paired "
        << (result.mappingGiven ? "by the mapping the import run saved"
                                : "by the importers' own naming rules")
        << ".</p>";
    out << "<h2>Differences</h2>";
    if (result.agrees()) {
        out << "<p id=\"no-differences\">None: every figure agrees.</p>";
    }
    for (const ReconTable& table : result.tables) {
        if (table.differences() == 0) {
            continue;
        }
        out << "<h3>" << html(table.title) << "</h3>";
        tableHtml(out, table, true);
    }
    out << "<h2>Voucher totals by month</h2>" << monthChart(result);
    if (!result.notes.empty()) {
        out << "<h2>How the books were compared</h2><ul class=\"note\">";
        for (const std::string& note : result.notes) {
            out << "<li>" << html(note) << "</li>";
        }
        out << "</ul>";
    }
    out << "<h2>Full tables</h2>";
    for (const ReconTable& table : result.tables) {
        // The table id doubles as the anchor, matching the data-table attribute on the table
        // below.
        out << "<h3 id=\"" << html(table.id) << "\">" << html(table.title) << " ("
            << table.rows.size() << " rows, " << table.differences() << " differing)</h3>";
        tableHtml(out, table, false);
    }
    // Last in the body, so by the time the script runs it finds every table, and document.body
    // exists for its ready and error marks.
    out << "<script>" << kScript << "</script></body></html>\n";
    return out.str();
}

// Unlike the page, every row is written, with a yes/no column for the differing flag. Keys,
// headers and cause go through csvField. Figures are written as formatted, and the difference cell
// follows the same rules as on the page.
std::string tableCsv(const ReconTable& table) {
    std::string out;
    for (const std::string& key : table.keyColumns) {
        out += conversion::csvField(key) + ',';
    }
    for (const std::string& figure : table.figureColumns) {
        out += conversion::csvField(figure + " Marg") + ',' +
               conversion::csvField(figure + " Pelm") + ',' +
               conversion::csvField(figure + " difference") + ',';
    }
    out += "differs,cause\n";
    for (const ReconRow& row : table.rows) {
        for (const std::string& key : row.keys) {
            out += conversion::csvField(key) + ',';
        }
        for (std::size_t i = 0; i < row.figures.size(); ++i) {
            const FigureKind kind = table.figureKinds[i];
            out += figureText(kind, row.figures[i].marg) + ',' +
                   figureText(kind, row.figures[i].pelm) + ',' +
                   differenceText(kind, row.figures[i]) + ',';
        }
        out += std::string(row.differs ? "yes" : "no") + ',' + conversion::csvField(row.cause) +
               '\n';
    }
    return out;
}

// Built by hand. Each element after the first is preceded by a comma. Each row is an object keyed
// by the table's own column names, each figure holding only marg and pelm, and row.keys must be no
// longer than keyColumns.
std::string reconciliationJson(const Reconciliation& result) {
    using conversion::jsonString;
    std::ostringstream out;
    out << "{\"verdict\":" << jsonString(result.verdict())
        << ",\"agrees\":" << (result.agrees() ? "true" : "false")
        << ",\"differences\":" << result.differences()
        << ",\"company\":" << jsonString(result.companyName)
        << ",\"period\":" << jsonString(result.period)
        << ",\"mappingGiven\":" << (result.mappingGiven ? "true" : "false") << ",\"notes\":[";
    for (std::size_t i = 0; i < result.notes.size(); ++i) {
        out << (i ? "," : "") << jsonString(result.notes[i]);
    }
    out << "],\"tables\":[";
    for (std::size_t t = 0; t < result.tables.size(); ++t) {
        const ReconTable& table = result.tables[t];
        out << (t ? "," : "") << "{\"id\":" << jsonString(table.id)
            << ",\"title\":" << jsonString(table.title)
            << ",\"differences\":" << table.differences() << ",\"rows\":[";
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const ReconRow& row = table.rows[r];
            out << (r ? "," : "") << "{";
            for (std::size_t k = 0; k < row.keys.size(); ++k) {
                out << jsonString(table.keyColumns[k]) << ":" << jsonString(row.keys[k]) << ",";
            }
            for (std::size_t i = 0; i < row.figures.size(); ++i) {
                const FigureKind kind = table.figureKinds[i];
                out << jsonString(table.figureColumns[i]) << ":{\"marg\":"
                    << jsonNumber(kind, row.figures[i].marg)
                    << ",\"pelm\":" << jsonNumber(kind, row.figures[i].pelm) << "},";
            }
            out << "\"differs\":" << (row.differs ? "true" : "false")
                << ",\"cause\":" << jsonString(row.cause) << "}";
        }
        out << "]}";
    }
    out << "]}\n";
    return out.str();
}

// Writes report.html, reconcile.json and one CSV per table named by its id, replacing any earlier
// files of those names. Because of the && chain, the first failure stops every later write and
// leaves its file's name in `error`.
bool writeReconciliation(const Reconciliation& result,
                         const std::filesystem::path& folder,
                         std::string& error) {
    std::error_code code;
    // Succeeds when the folder already exists, so a later run can write into the same place.
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = "cannot create " + folder.string() + ": " + code.message();
        return false;
    }
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::filesystem::path file = folder / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // Checked after close so that failing to open, write or flush is each caught.
        if (!out) {
            error = "cannot write " + file.string();
            return false;
        }
        return true;
    };
    bool ok = write("report.html", reconciliationHtml(result)) &&
              write("reconcile.json", reconciliationJson(result));
    for (const ReconTable& table : result.tables) {
        ok = ok && write(table.id + ".csv", tableCsv(table));
    }
    return ok;
}

} // namespace vantrel::app

/*
 * Builds the modal end-of-run dialog. It places an icon beside a selectable, word-wrapped message,
 * puts a six-column read-only table of per-kind counts under them, and adds a single OK button
 * that accepts the dialog. Small helpers turn the caller's text and icon values into Qt text and
 * standard pixmaps, and make the right-aligned number cells. With no rows the table is hidden.
 * Otherwise its minimum height is worked out from the header and row heights and capped, so a long
 * list scrolls instead of stretching the dialog.
 */
#include "app/gui/run_summary_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel::gui {

namespace {

// Decodes the text as UTF-8 from its explicit length, so the view need not be null-terminated. It
// also turns each CR LF pair into a single newline, so the label breaks lines on plain newlines
// only.
QString qtext(std::string_view text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Exclamation and Question have their own message-box pixmaps. Any other icon, None included,
// falls back to the information pixmap.
QStyle::StandardPixmap pixmapOf(conversion::MessageIcon icon) {
    switch (icon) {
    case conversion::MessageIcon::Exclamation:
        return QStyle::SP_MessageBoxWarning;
    case conversion::MessageIcon::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// Counts are right-aligned so that digits line up by place value. The table owns the returned item
// once setItem receives it.
QTableWidgetItem* numberCell(std::size_t value) {
    auto* cell = new QTableWidgetItem(QString::number(value));
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

} // namespace

RunSummaryDialog::RunSummaryDialog(std::string_view message,
                                   std::string_view title,
                                   conversion::MessageIcon icon,
                                   const std::vector<SummaryRow>& rows,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmRunSummary"));
    setWindowTitle(qtext(title));
    setModal(true);

    auto* iconLabel = new QLabel;
    // The icon is drawn at the style's message-box icon size, so it matches the standard message
    // boxes of the same style.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(pixmapOf(icon), nullptr, this).pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(qtext(message));
    text->setObjectName(QStringLiteral("lblRunMessage"));
    text->setWordWrap(true);
    // The message can be selected and copied with the mouse but not edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel);
    // Stretch factor 1 gives the message all the width the icon leaves.
    top->addWidget(text, 1);

    // There is one column per SummaryRow field, and the header labels follow the field order:
    // kind, read, saved, refused by the engine, refused before saving, skipped.
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 6);
    table->setObjectName(QStringLiteral("tblRunSummary"));
    table->setHorizontalHeaderLabels({tr("Kind"), tr("Read"), tr("Saved"), tr("Refused by Pelm"),
                                      tr("Not sent"), tr("Skipped")});
    table->verticalHeader()->hide();
    // A fixed row height of font height plus 8 pixels follows the user's font. The height estimate
    // further down depends on it through rowHeight(0).
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SummaryRow& row = rows[static_cast<std::size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.kind)));
        table->setItem(r, 1, numberCell(row.read));
        table->setItem(r, 2, numberCell(row.saved));
        table->setItem(r, 3, numberCell(row.refusedByEngine));
        table->setItem(r, 4, numberCell(row.refusedBeforeSaving));
        table->setItem(r, 5, numberCell(row.skipped));
    }
    table->resizeColumnsToContents();
    // The five count columns keep the widths just fitted to their contents, and the kind column
    // takes whatever width remains.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // With no rows the table is hidden, leaving only the message and the OK button.
    table->setHidden(rows.empty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // OK accepts the dialog, so exec() ends with the Accepted result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    // The estimate is the header plus every row plus 8 pixels. For example, a 30-pixel header with
    // 10 rows of 24 pixels asks for 278 pixels.
    const int tableHeight = table->horizontalHeader()->height() +
                            table->rowHeight(0) * static_cast<int>(rows.size()) + 8;
    // The minimum is capped at 420 pixels, so a longer table scrolls. An empty table asks for
    // nothing, which keeps rowHeight(0) of a missing row out of the result.
    table->setMinimumHeight(rows.empty() ? 0 : std::min(tableHeight, 420));
    // The width is fixed at 620. The height is read from sizeHint after the table's minimum height
    // is set, so the hint already includes it.
    resize(620, sizeHint().height());
}

} // namespace vantrel::gui

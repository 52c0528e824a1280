/*
 * Both entry points build a QMessageBox on the stack, passing the title and body through
 * displayText and the icon through boxIcon, then block in exec until the user answers. askYesNoBox
 * reports true only when the answer is Yes, so closing the box any other way counts as No.
 */
#include "app/gui/message_boxes.h"

#include <QMessageBox>
#include <QString>

namespace vantrel::gui {

namespace {

QString displayText(std::string_view text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A CR LF pair collapses to one line feed, so "a\r\nb" shows as two lines, not as a break plus
    // a stray carriage return.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QMessageBox::Icon boxIcon(conversion::MessageIcon icon) {
    switch (icon) {
    case conversion::MessageIcon::Information:
        return QMessageBox::Information;
    case conversion::MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case conversion::MessageIcon::Question:
        return QMessageBox::Question;
    case conversion::MessageIcon::None:
        break;
    }
    // MessageIcon::None, and any value outside the listed cases, gives a box with no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void showMessageBox(QWidget* parent,
                    std::string_view text,
                    std::string_view title,
                    conversion::MessageIcon icon) {
    QMessageBox box(boxIcon(icon), displayText(title), displayText(text), QMessageBox::Ok, parent);
    box.exec();
}

bool askYesNoBox(QWidget* parent,
                 std::string_view text,
                 std::string_view title,
                 conversion::MessageIcon icon) {
    QMessageBox box(boxIcon(icon), displayText(title), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace vantrel::gui

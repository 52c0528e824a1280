// Answers the modal windows a test provokes, as a person at the screen would: every message box
// is recorded (title, text, icon) and answered from a script (Yes/No by text, then by title; No
// when the script is silent; OK when it is only a message); a dialog is handed to the action the
// test gave for its object name, which must close it. Without an action a dialog is closed with
// its close box (Escape).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel::testing {

class ModalScript {
public:
    struct Seen {
        std::string title;
        std::string text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool yesNo = false;
        bool answer = false;

        std::string kind() const { return yesNo ? "question" : "message"; }
    };

    std::map<std::string, bool> answers;
    std::map<std::string, std::function<void(QDialog&)>> dialogs;
    std::vector<Seen> seen;
    std::vector<std::string> dialogsSeen; // object names, in order (message boxes as "box")

    ModalScript() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerActiveModal(); });
        m_timer.start();
    }

    // The texts seen, in order, for a compact comparison.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const Seen& s : seen) {
            out.push_back(s.title);
        }
        return out;
    }

    // Clicks a button once the current handler has returned: a click that opens a modal window
    // must not do so inside the handler, which would then never be answered.
    static void clickLater(QWidget& dialog, const char* buttonName) {
        auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
        if (button != nullptr) {
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        }
    }

private:
    void answerActiveModal() {
        QWidget* active = QApplication::activeModalWidget();
        if (active == nullptr) {
            return;
        }
        // Message boxes live on the stack, so a new one may take a gone one's address.
        if (auto it = m_handled.find(active); it != m_handled.end() && !it->second.isNull()) {
            return;
        }
        m_handled[active] = active;
        if (auto* box = qobject_cast<QMessageBox*>(active)) {
            Seen s{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                   box->button(QMessageBox::Yes) != nullptr, false};
            if (s.yesNo) {
                if (auto it = answers.find(s.text); it != answers.end()) {
                    s.answer = it->second;
                } else if (auto byTitle = answers.find(s.title); byTitle != answers.end()) {
                    s.answer = byTitle->second;
                }
            }
            seen.push_back(s);
            dialogsSeen.push_back("box");
            QAbstractButton* button = s.yesNo ? box->button(s.answer ? QMessageBox::Yes
                                                                     : QMessageBox::No)
                                              : box->button(QMessageBox::Ok);
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(active);
        if (dialog == nullptr) {
            return;
        }
        dialogsSeen.push_back(dialog->objectName().toStdString());
        if (auto it = dialogs.find(dialog->objectName().toStdString()); it != dialogs.end()) {
            it->second(*dialog);
        } else {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    }

    QTimer m_timer;
    std::map<QWidget*, QPointer<QWidget>> m_handled;
};

} // namespace vantrel::testing

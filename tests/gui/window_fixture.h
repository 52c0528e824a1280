// A main window as a desktop user meets it, on real parts: a reference Pelm installation found
// through VANTREL_PELM_HOME, an empty per-user data folder, and the Marg export wherever the
// test writes it. Only the desktop's text viewer is watched instead of started.
#pragma once

#include "app/gui/main_window.h"
#include "gui/modal_script.h"
#include "reference_engine/pelm_company.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (const auto& [name, old] : m_old) {
            if (old) {
                setenv(name.c_str(), old->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    void remember(const std::string& name) {
        if (m_old.contains(name)) {
            return;
        }
        const char* old = std::getenv(name.c_str());
        m_old[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> m_old;
};

// Saves a picture of the widget when VANTREL_SCREENSHOT_DIR names a folder, so a person can
// look at the window as the tests leave it (run the tests under xvfb-run with
// QT_QPA_PLATFORM=xcb for the desktop's own fonts and style).
inline void saveScreenshot(QWidget& widget, const char* name) {
    const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR");
    if (dir != nullptr && *dir != '\0') {
        widget.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromLatin1(name) + ".png");
    }
}

template <typename Widget>
Widget* child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

struct WindowFixture {
    // `installation`: the reference installation the window finds, or none.
    explicit WindowFixture(const PelmCompany* installation) {
        env.set("XDG_DATA_HOME", userData.path().string());
        env.set("VANTREL_PELM_HOME",
                installation ? installation->homeText() : (userData / "no-such-pelm").string());
        gui::WindowServices services = gui::desktopServices();
        services.openTextFile = [this](const std::filesystem::path& file) {
            opened.push_back(file);
        };
        services.logFile = userData / "conversion-log.txt";
        services.sendUsageReport = [](const app::UsageReport&, std::string&) { return true; };
        window.emplace(std::move(services));
    }

    gui::MainWindow& w() { return *window; }

    template <typename Widget>
    Widget* get(const char* name) {
        return child<Widget>(*window, name);
    }

    ScopedEnv env;
    TempDir userData;
    std::vector<std::filesystem::path> opened;
    std::optional<gui::MainWindow> window;
};

} // namespace vantrel::testing

// Finding the Pelm installation on Windows: the first X:\PelmWin\ from C to Z, and the data
// folder its SYSTEM\DP.txt names. Runs in the Wine prefix, whose drive C is a private folder.
#ifdef _WIN32

#include "app/pelm_installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <windows.h>

namespace vantrel::app {
namespace {

namespace fs = std::filesystem;

class DriveInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty value removes the variable, so the drive search decides the first result rather
        // than an override.
        _putenv_s("VANTREL_PELM_HOME", "");
        if (fs::exists("C:\\PelmWin")) {
            // An existing folder is left alone; made stays false so TearDown removes nothing.
            GTEST_SKIP() << "C:\\PelmWin exists already; not touching it";
        }
        fs::create_directories("C:\\PelmWin\\SYSTEM");
        made = true;
    }

    void TearDown() override {
        if (made) {
            std::error_code ignored;
            fs::remove_all("C:\\PelmWin", ignored);
        }
    }

    bool made = false;
};

TEST_F(DriveInstallation, IsTheFirstPelmWinFolderOfTheDrives) {
    // The answer ends in a backslash.
    EXPECT_EQ(findInstallationFolder(), "C:\\PelmWin\\");
    _putenv_s("VANTREL_PELM_HOME", "C:\\Elsewhere");
    fs::create_directories("C:\\Elsewhere");
    // When set to an existing folder, the variable wins over the drive search, and a separator is
    // added to it.
    EXPECT_EQ(findInstallationFolder(), "C:\\Elsewhere\\");
    _putenv_s("VANTREL_PELM_HOME", "");
    fs::remove_all("C:\\Elsewhere");
}

TEST_F(DriveInstallation, DataFolderIsWhatDpTxtNames) {
    struct Case {
        const char* name;
        const char* content;
        const char* installation;
        const char* dataFolder;
    };

    const Case cases[] = {
        {"line ended CR LF", "D:\\PelmData\r\n", "C:\\PelmWin\\", "D:\\PelmData\\"},
        {"blanks around, separator kept", "  D:\\PelmData\\  ", "C:\\PelmWin", "D:\\PelmData\\"},
        {"blank file", "   \r\n", "C:\\PelmWin\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Binary mode writes CR LF exactly as given; text mode on Windows would turn each \n
            // into \r\n.
            std::ofstream file("C:\\PelmWin\\SYSTEM\\DP.txt", std::ios::binary | std::ios::trunc);
            file << c.content;
        }
        EXPECT_EQ(dataFolderOf(c.installation), c.dataFolder);
    }
    fs::remove("C:\\PelmWin\\SYSTEM\\DP.txt");
    // A missing DP.txt also gives an empty answer, not an error.
    EXPECT_EQ(dataFolderOf("C:\\PelmWin\\"), "");
}

} // namespace
} // namespace vantrel::app

#endif

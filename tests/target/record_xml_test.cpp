/*
 * Checks recordValue, which keeps markup, tabs and UTF-8 but drops control characters, and
 * rawText, which writes a node on one line with each value escaped once.
 */
#include "target/record_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::target {
namespace {

TEST(RecordXml, RecordValuesLoseOnlyWhatXmlCannotCarry) {
    struct Case {
        const char* name;
        std::string raw;
        std::string kept;
    };

    // The control-character case passes its length, 8, so the embedded zero byte stays in the
    // string, and the code-2 case splits its literal so that B is not read as part of the hex
    // escape.
    const std::vector<Case> cases = {
        {"markup stays as the data holds it", "A & B <C> &amp;", "A & B <C> &amp;"},
        {"code 2 and line feeds go",
         "A\x02"
         "B\nC",
         "ABC"},
        {"other control characters go", std::string("A\x01\x1F\rB\0C", 8), "ABC"},
        {"tab and UTF-8 stay", "A\tB \xC3\xA9", "A\tB \xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordValue(c.raw), c.kept);
    }
}

TEST(RecordXml, RawTextIsOneLineWithEveryValueEscapedOnce) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Account");
    appendText(root, "Name", "A & B <C>");
    appendText(root, "PINCode", "");
    EXPECT_EQ(rawText(root),
              "<Account><Name>A &amp; B &lt;C&gt;</Name><PINCode></PINCode></Account>");
}

} // namespace
} // namespace vantrel::target

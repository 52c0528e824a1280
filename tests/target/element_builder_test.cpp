/*
 * Checks how addElement adds one child under a parent: which values count as empty for their value
 * kind and are left out, how numbers, dates and yes/no values are written, when a date text is
 * refused, how text is escaped and where the new element goes. Results are compared as the
 * parent's raw text, so both the order and the exact form of each child matter.
 */
#include "rules/value_rules.h"
#include "target/element_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::target {
namespace {

// The parent's children as raw text, after adding one element.
std::string added(const ElementValue& value, ValueKind kind, bool always = false) {
    // A fresh document for each call keeps earlier elements out of the compared text.
    pugi::xml_document document;
    pugi::xml_node parent = document.append_child("V");
    const pugi::xml_node element = addElement(parent, "E", value, kind, always);
    const std::string text = rawText(parent);
    // The returned node must be non-null exactly when something was written, that is, when the
    // text differs from "<V/>".
    EXPECT_EQ(static_cast<bool>(element), text != "<V/>") << text;
    return text;
}

TEST(ElementBuilder, LeavesOutWhatIsEmptyForItsKind) {
    struct Case {
        const char* name;
        ElementValue value;
        ValueKind kind;
        const char* expected;
    };

    const CalendarDate firstOf1900{1900, 1, 1};
    const CalendarDate secondOf1900{1900, 1, 2};
    // Text made only of blanks is empty, but other text keeps its blanks; a number kind given as
    // text, even blank text, is never empty; zero numbers are left out; 0.1 + 0.2 is written as
    // "0.3". Dates are written as dd-mm-yyyy and are empty on or before 1 January 1900; date texts
    // in several forms are kept as given. Only true, "T" and "True" count as yes; Any never leaves
    // anything out.
    const Case cases[] = {
        {"text", "Cash", ValueKind::Text, "<V><E>Cash</E></V>"},
        {"text of blanks", "   ", ValueKind::Text, "<V/>"},
        {"empty text", "", ValueKind::Text, "<V/>"},
        {"text keeps its blanks", " A ", ValueKind::Text, "<V><E> A </E></V>"},
        {"number as text kind", 0, ValueKind::Text, "<V><E>0</E></V>"},
        {"whole number", 12, ValueKind::WholeNumber, "<V><E>12</E></V>"},
        {"whole zero", 0, ValueKind::WholeNumber, "<V/>"},
        {"whole zero, kind 3", 0, ValueKind::WholeNumber, "<V/>"},
        {"negative whole", -3, ValueKind::WholeNumber, "<V><E>-3</E></V>"},
        {"text in a number kind is never empty", "0", ValueKind::WholeNumber, "<V><E>0</E></V>"},
        {"blank text in a number kind", "", ValueKind::WholeNumber, "<V><E></E></V>"},
        {"decimal", 12.5, ValueKind::Decimal, "<V><E>12.5</E></V>"},
        {"decimal zero", 0.0, ValueKind::Decimal, "<V/>"},
        {"decimal written shortest", 0.1 + 0.2, ValueKind::Decimal, "<V><E>0.3</E></V>"},
        {"date after 1900", secondOf1900, ValueKind::Date, "<V><E>02-01-1900</E></V>"},
        {"date of 1 January 1900", firstOf1900, ValueKind::Date, "<V/>"},
        {"zero date", CalendarDate{}, ValueKind::Date, "<V/>"},
        {"date text", "31-03-2025", ValueKind::Date, "<V><E>31-03-2025</E></V>"},
        {"due-date text", "05/04/2025", ValueKind::Date, "<V><E>05/04/2025</E></V>"},
        {"store date text", "2025-04-05", ValueKind::Date, "<V><E>2025-04-05</E></V>"},
        {"date text of 1900", "01-01-1900", ValueKind::Date, "<V/>"},
        {"date text before 1900", "31-12-1899", ValueKind::Date, "<V/>"},
        {"blank date text", "  ", ValueKind::Date, "<V/>"},
        {"yes", true, ValueKind::YesNo, "<V><E>True</E></V>"},
        {"no", false, ValueKind::YesNo, "<V/>"},
        {"text T is yes", "T", ValueKind::YesNo, "<V><E>T</E></V>"},
        {"text True is yes", "True", ValueKind::YesNo, "<V><E>True</E></V>"},
        {"text F is no", "F", ValueKind::YesNo, "<V/>"},
        {"lower-case t is no", "t", ValueKind::YesNo, "<V/>"},
        {"any: blank text", "", ValueKind::Any, "<V><E></E></V>"},
        {"any: zero", 0, ValueKind::Any, "<V><E>0</E></V>"},
        {"any: no", false, ValueKind::Any, "<V><E>False</E></V>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(added(c.value, c.kind), c.expected);
    }
}

TEST(ElementBuilder, AlwaysAddsEvenAnEmptyValue) {
    EXPECT_EQ(added("", ValueKind::Text, true), "<V><E></E></V>");
    EXPECT_EQ(added(0, ValueKind::WholeNumber, true), "<V><E>0</E></V>");
    EXPECT_EQ(added(false, ValueKind::YesNo, true), "<V><E>False</E></V>");
    // Forced out, the zero date is written as "00-00-0000".
    EXPECT_EQ(added(CalendarDate{}, ValueKind::Date, true), "<V><E>00-00-0000</E></V>");
    // A text that is no date is not judged at all when the element is wanted anyway.
    EXPECT_EQ(added("soon", ValueKind::Date, true), "<V><E>soon</E></V>");
}

TEST(ElementBuilder, ADateKindRefusesATextThatIsNoDate) {
    // Each text fails in a different way: it is not a date at all, names an impossible day, has
    // too few parts, has trailing characters or names month 13.
    for (const char* text : {"soon", "31-02-2025", "1-2", "2025/04/05x", "12-13-2025"}) {
        SCOPED_TRACE(text);
        pugi::xml_document document;
        pugi::xml_node parent = document.append_child("V");
        // The refused value throws rules::ValueError before any child is added, so the parent
        // stays empty.
        EXPECT_THROW(addElement(parent, "Date", text, ValueKind::Date), rules::ValueError);
        EXPECT_FALSE(parent.first_child());
    }
}

TEST(ElementBuilder, EscapesTheValueOnceWhenSerialised) {
    // The value is stored as the data holds it; the writer escapes it, once.
    EXPECT_EQ(added("R & D <Store>", ValueKind::Text), "<V><E>R &amp; D &lt;Store&gt;</E></V>");
    // Text that already holds an entity is escaped again, because the value is taken as the data
    // holds it.
    EXPECT_EQ(added("A &amp; B", ValueKind::Text), "<V><E>A &amp;amp; B</E></V>");
    // Quotes are left as they are inside element text.
    EXPECT_EQ(added("\"quoted\" 'text'", ValueKind::Text), "<V><E>\"quoted\" 'text'</E></V>");

    pugi::xml_document reread;
    // Parsing the written text back gives the original value, which shows it was escaped exactly
    // once.
    ASSERT_TRUE(reread.load_string(added("R & D <Store>", ValueKind::Text).c_str()));
    EXPECT_STREQ(reread.child("V").child("E").text().get(), "R & D <Store>");
}

TEST(ElementBuilder, AppendsAfterTheExistingChildrenAndIgnoresAnEmptyParent) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Sale");
    // Each element is appended after those already present, in call order; the empty VchNo and the
    // zero series code leave nothing behind.
    addElement(root, "VchType", 9, ValueKind::WholeNumber);
    addElement(root, "VchNo", "", ValueKind::Text);
    addElement(root, "tmpVchSeriesCode", 0, ValueKind::WholeNumber);
    addElement(root, "VchSeriesName", "Sales", ValueKind::Text);
    EXPECT_EQ(rawText(root),
              "<Sale><VchType>9</VchType><VchSeriesName>Sales</VchSeriesName></Sale>");

    // A null parent gives a null node, even when the element is wanted anyway.
    EXPECT_FALSE(addElement(pugi::xml_node(), "E", "x", ValueKind::Text, true));
}

} // namespace
} // namespace vantrel::target

// The XML reader and XML dictionaries: the parser's subset and its errors,
// the multi-record example read from its text and its XML dictionary alike,
// record-type condition texts, and the checks that keep bad dictionaries
// (condition numbers, operands, field and key attributes) from loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dict/relation.h"
#include "dict/xfd.h"
#include "dict/xml_dictionary.h"
#include "dict/xml_parser.h"

namespace {

// Joins the example directory macro and a file name with '/', so "mixed.xml" becomes
// "<dir>/mixed.xml"; the directory must hold both the text and the XML dictionary of the example.
std::string Example(const char* name)
{
    return std::string(ORLA_MULTIRECORD_DIR) + "/" + name;
}

// Builds a dictionary reader from in-memory text; the path is what the error texts name, so the
// default gives "Error parsing T.xml: ..." messages and a "T:" prefix.
std::unique_ptr<Xmlfd> FromText(const std::string& text, const char* path = "T.xml")
{
    return std::make_unique<Xmlfd>(path, text.data(), text.size(), nullptr);
}

// Walks the reader's condition list and returns the first entry with that number, or nullptr when
// none has it; callers that dereference the result rely on the number existing.
const xfdCond* Condition(Efd& reader, std::int16_t number)
{
    for (PListItem* node = reader.conditions.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<xfdCond*>(node->object)->number == number)
            return static_cast<xfdCond*>(node->object);
    return nullptr;
}

// Collects the field attributes in list order, so two readers of the same file can be compared
// index by index.
std::vector<const Attribute*> Columns(Efd& reader)
{
    std::vector<const Attribute*> out;
    for (PListItem* node = reader.fields.FirstItem(); node != nullptr; node = node->next)
        out.push_back(static_cast<efdField*>(node->object)->getAttr());
    return out;
}

// Looks a column up by exact name through a fresh Columns() call; nullptr means the field is not
// listed at all, as with a hidden="true" field.
const Attribute* Column(Efd& reader, const char* name)
{
    for (const Attribute* a : Columns(reader))
        if (a->name == name)
            return a;
    return nullptr;
}

// Runs the parser over the accepted subset and each error it reports, checking the status and
// detail the root node carries.
TEST(XmlParser, AcceptedSubsetAndErrors)
{
    // Each case gives the text, the status the root must end with and its detail; empty text
    // succeeds with an empty detail, and an XML declaration fails because '?' cannot start a name.
    struct Case {
        const char* text;
        std::int32_t status;
        const char* detail;
    } cases[] = {
        {"<!-- before -->\n<t a='1' b=\"2\">x&amp;lt;y<!-- c --><u/></t>", XML_SUCCESS, ""},
        {"", XML_SUCCESS, ""},
        {"<?xml version=\"1.0\"?><t/>", XML_INVALID_NAME, "Expected alphabetic char"},
        {"<t>&copy;</t>", XML_SYNTAX_ERROR, "Unknown escape sequence"},
        {"<t></u>", XML_SYNTAX_ERROR, "Invalid closure tag"},
        {"<t></t x>", XML_SYNTAX_ERROR, "Missing final '>' char"},
        {"<t><!x></t>", XML_SYNTAX_ERROR, "Unknown tag type"},
        {"<t><!-- open", XML_UNCLOSED_TAG, "Missing final '>' char"},
        {"<t>text", XML_UNCLOSED_TAG, "Missing final '>' char"},
        {"<t a></t>", XML_INVALID_ATTRIBUTE, "Expected '=' char"},
        {"<t a=1></t>", XML_INVALID_ATTRIBUTE, "Expected quote"},
        {"<t a='1\n'></t>", XML_INVALID_QUOTED_STRING, "Missing final quote"},
        {"<t a='1", XML_INVALID_QUOTED_STRING, "Missing final quote"},
        {"<t a='1'", XML_INVALID_NAME, "Missing final '>'"},
        {"<t a='1'?>", XML_INVALID_NAME, "Missing final '>'"},
        {"<t/x", XML_INVALID_NAME, "Missing final '>'"},
    };
    // Each case builds its own parser from pointer and size; only the root node is checked, since
    // errors anywhere in the tree end up on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const PXmlFile file(text.data(), text.size());
        EXPECT_EQ(file.root.status, c.status);
        EXPECT_STREQ(file.root.detail.gets(), c.detail);
    }
    // Second sample: a repeated attribute name, an escape that must be decoded once only, and text
    // on both sides of a child element.
    const std::string text = "<t a='1' a='2'>\n x&amp;lt;y<u k=\"v\"/>z</t>";
    const PXmlFile file(text.data(), text.size());
    ASSERT_EQ(file.root.status, XML_SUCCESS);
    // When a name repeats, the lookup finds the first attribute with that name.
    EXPECT_STREQ(file.root.getAttribute("a"), "1") << "the first attribute of a name";
    // Attribute names match case-sensitively: "A" finds nothing.
    EXPECT_EQ(file.root.getAttribute("A"), nullptr);
    // The root value joins the text before and after the child, "\n x&lt;y" plus "z"; "&amp;lt;"
    // decodes once into the literal "&lt;", not into '<'.
    EXPECT_EQ(file.root.value, "\n x&lt;yz");
    ASSERT_EQ(file.root.children.size(), 1u);
    EXPECT_STREQ(file.root.children[0]->getAttribute("k"), "v");

    // The error line, and an error inside a child reaching the root.
    const std::string bad = "<t>\n<u>\n<v>&bad;</v></u></t>";
    // The bad escape sits in <v> on the third line; the root takes the error's status and line,
    // its message is the generic "Syntax error", and the detail holds the specific reason.
    const PXmlFile failed(bad.data(), bad.size());
    EXPECT_EQ(failed.root.status, XML_SYNTAX_ERROR);
    EXPECT_EQ(failed.root.line, 3);
    EXPECT_STREQ(failed.root.message.gets(), "Syntax error");
}

// The parser's limits on nesting depth and name length, and the effect of an embedded zero byte.
TEST(XmlParser, NestingAndNamesAreBounded)
{
    std::string deep;
    // Exactly kMaxDepth nested <a> tags is the deepest text accepted.
    for (int i = 0; i < PXmlFile::kMaxDepth; ++i)
        deep += "<a>";
    for (int i = 0; i < PXmlFile::kMaxDepth; ++i)
        deep += "</a>";
    EXPECT_EQ(PXmlFile(deep.data(), deep.size()).root.status, XML_SUCCESS);
    // Wrapping the accepted text in one more level exceeds the limit by one and is refused as a
    // syntax error.
    const std::string deeper = "<a>" + deep + "</a>";
    const PXmlFile tooDeep(deeper.data(), deeper.size());
    EXPECT_EQ(tooDeep.root.status, XML_SYNTAX_ERROR);
    EXPECT_STREQ(tooDeep.root.detail.gets(), "Tags nested too deeply");

    // A name one character longer than kMaxName is refused as an invalid name.
    const std::string longName = "<" + std::string(PXmlFile::kMaxName + 1, 'n') + "/>";
    EXPECT_EQ(PXmlFile(longName.data(), longName.size()).root.status, XML_INVALID_NAME);
    // A 0 byte ends the text.
    const std::string withNul("<t>\0</t>", 8);
    EXPECT_EQ(PXmlFile(withNul.data(), withNul.size()).root.status, XML_UNCLOSED_TAG);
}

// The text and the XML dictionary of the example describe the same file.
TEST(XmlDictionary, ExampleReadsLikeItsTextDictionary)
{
    // Loads both dictionaries of the same example; every later comparison treats the text reader's
    // values as the expected ones.
    Xfd text(Example("mixed.xfd").c_str(), nullptr, true);
    Xmlfd xml(Example("mixed.xml").c_str(), nullptr);
    ASSERT_EQ(text.error, 0) << text.errorText.gets();
    ASSERT_EQ(xml.error, 0) << xml.errorText.gets();

    EXPECT_STREQ(xml.name.gets(), "mixed");
    EXPECT_STREQ(xml.fileName.gets(), text.fileName.gets());
    EXPECT_EQ(xml.maxRecord, text.maxRecord);
    EXPECT_EQ(xml.minRecord, text.minRecord);
    EXPECT_EQ(xml.fieldsEnd, text.fieldsEnd);
    EXPECT_EQ(xml.organisation, text.organisation);
    EXPECT_EQ(xml.keyCount, text.keyCount);
    // The example has one key on REC_KEY, without duplicates, whose first segment is 5 bytes long.
    ASSERT_EQ(xml.keys.size(), 1u);
    EXPECT_FALSE(xml.keys[0]->duplicates);
    EXPECT_EQ(xml.keys[0]->parts, std::vector<std::string> {"REC_KEY"});
    EXPECT_EQ(xml.keys[0]->segments.at(0).size, 5);

    const auto textColumns = Columns(text);
    const auto xmlColumns = Columns(xml);
    ASSERT_EQ(xmlColumns.size(), textColumns.size());
    // Ten columns: two common fields followed by the fields of each record type.
    ASSERT_EQ(xmlColumns.size(), 10u);
    for (std::size_t i = 0; i < xmlColumns.size(); ++i) {
        const Attribute& a = *textColumns[i];
        const Attribute& b = *xmlColumns[i];
        SCOPED_TRACE(a.name.gets());
        EXPECT_STREQ(b.name.gets(), a.name.gets());
        EXPECT_EQ(b.offset, a.offset);
        EXPECT_EQ(b.length, a.length);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.sign, a.sign);
        EXPECT_EQ(b.digits, a.digits);
        EXPECT_EQ(b.scale, a.scale);
        EXPECT_EQ(b.condition, a.condition);
        // Only the presence of a date format is compared here, not the format text itself.
        EXPECT_EQ(b.DateFormat() == nullptr, a.DateFormat() == nullptr);
    }

    ASSERT_EQ(xml.conditionCount, 9);
    ASSERT_EQ(text.conditionCount, 9);
    // Indexed by condition number minus one; the four empty entries are the conditions without a
    // where text, and the five others carry the names the table loop below lists.
    const char* whereTexts[] = {
        "(CUSTOMERS.REC_TYPE = 'C')",
        "(ORDERS.REC_TYPE = 'O')",
        "",
        "",
        "((PAYMENTS.REC_TYPE = 'P') OR (PAYMENTS.REC_TYPE = 'Q'))",
        "",
        "",
        "(KEYS_100.REC_KEY >= 100 AND KEYS_100.REC_KEY < 200)",
        "(OTHERS.REC_TYPE != 'C' AND OTHERS.REC_TYPE != 'O' AND OTHERS.REC_TYPE != 'P' AND "
        "OTHERS.REC_TYPE != 'Q')",
    };
    // Both readers must agree on every part of each condition, and both must build the same where
    // text.
    for (std::int16_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        const xfdCond* a = Condition(text, n);
        const xfdCond* b = Condition(xml, n);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(b->kind, a->kind);
        EXPECT_STREQ(b->fieldName.gets(), a->fieldName.gets());
        EXPECT_STREQ(b->value.gets(), a->value.gets());
        EXPECT_EQ(b->operandA, a->operandA);
        EXPECT_EQ(b->operandB, a->operandB);
        EXPECT_STREQ(b->tableName.gets(), a->tableName.gets());
        EXPECT_STREQ(b->whereText.gets(), whereTexts[n - 1]);
        EXPECT_STREQ(a->whereText.gets(), whereTexts[n - 1]);
    }

    // The named conditions, in dictionary order, as the connection lists them.
    std::vector<std::string> tables;
    // Each call returns the number of the next condition that has a table name, and 0 once past
    // the last; the loop relies on that 0 to stop.
    for (std::int16_t n = xml.getNextTableCond(); n != 0; n = xml.getNextTableCond())
        tables.push_back(xml.getTableCond(n).gets());
    EXPECT_EQ(tables,
        (std::vector<std::string> {"CUSTOMERS", "ORDERS", "PAYMENTS", "KEYS_100", "OTHERS"}));

    // Each record-type table gets the common fields and its own, from either dictionary.
    const struct {
        std::int16_t n;
        std::vector<std::string> visible;
    } tablesOf[] = {
        {0,
            {"REC_KEY", "REC_TYPE", "CUS_NAME", "CUS_CITY", "ORD_AMOUNT", "ORD_STATUS", "ORD_NOTE",
                "PAY_AMOUNT", "PAY_METHOD", "OTH_TEXT"}},
        {1, {"REC_KEY", "REC_TYPE", "CUS_NAME", "CUS_CITY"}},
        {5, {"REC_KEY", "REC_TYPE", "PAY_AMOUNT", "PAY_METHOD"}},
        {9, {"REC_KEY", "REC_TYPE", "OTH_TEXT"}},
    };
    for (const auto& t : tablesOf) {
        // Each expectation is checked against both readers, so the two must produce identical
        // tables.
        for (Efd* reader : {static_cast<Efd*>(&text), static_cast<Efd*>(&xml)}) {
            SCOPED_TRACE(std::to_string(t.n) + (reader == &xml ? " xml" : " text"));
            // A fresh relation is built for every table and reader pair; ReadXfd returns 0 on
            // success.
            RelBase entry("MIXED", nullptr);
            Relation table(entry);
            ASSERT_EQ(table.ReadXfd(*reader, t.n), 0);
            std::vector<std::string> visible;
            for (Attribute* a = table.visible.GetFirst(); a != nullptr; a = table.visible.GetNext())
                visible.push_back(a->name.gets());
            EXPECT_EQ(visible, t.visible);
            ASSERT_NE(table.tableCondition, nullptr);
            // Whatever the table number, the relation's condition set holds all nine conditions of
            // the dictionary, not only the table's own.
            EXPECT_EQ(table.tableCondition->count, 9);
        }
    }
}

// Covers field types, hidden and filler fields, date formats, ignored unknown tags and nested
// occurs expansion.
TEST(XmlDictionary, FieldsGroupsOccursDatesAndHiddenFields)
{
    // A "rel" table with unequal record lengths, a hidden field, a filler, three date fields and
    // occurs nested two levels deep; the <trigger> tag must be skipped without error.
    const std::string text = R"(<table name="f.dat" maxRecLen="60" minRecLen="30" type="rel">
      <field name="ID" type="CompSigned" offset="0" size="4" digits="10"/>
      <field name="SECRET" type="Alphanumeric" offset="4" size="2" hidden="true"/>
      <field name="filler" type="Alphanumeric" offset="6" size="2"/>
      <field name="D8" type="NumUnsigned" offset="8" size="8" dbtype="date"/>
      <field name="D5" type="NumUnsigned" offset="16" size="5" dbtype="date"/>
      <field name="DM" type="NumUnsigned" offset="16" size="6" dbtype="date" format="DDMMYY"/>
      <trigger name="ignored"/>
      <occurs number="2" size="10">
        <field name="AMOUNT" type="NumSigned" offset="22" size="3"/>
        <occurs number="2" size="4">
          <field name="PART" type="Alphanumeric" offset="25" size="2"/>
        </occurs>
      </occurs>
    </table>)";
    const auto reader = FromText(text);
    ASSERT_EQ(reader->error, 0) << reader->errorText.gets();
    // type="rel" gives organisation 0.
    EXPECT_EQ(reader->organisation, 0) << "only idx files are indexed";
    EXPECT_EQ(reader->minRecord, 30);
    // The last expanded field is PART_2_2, at offset 39 with size 2, which gives 41 rather than
    // maxRecLen 60.
    EXPECT_EQ(reader->fieldsEnd, 41) << "the end of the last field when the sizes differ";
    // hidden="true" removes the field from the listing altogether, while the field named "filler"
    // is still listed but marked hidden.
    EXPECT_EQ(Column(*reader, "SECRET"), nullptr);
    EXPECT_TRUE(Column(*reader, "filler")->IsHidden());
    // A 4-byte CompSigned field maps to T_NATIVE4.
    EXPECT_EQ(Column(*reader, "ID")->type, T_NATIVE4);
    // An 8-digit date with no format gets YYYYMMDD, a 5-digit one gets none, and an explicit
    // format is kept as written.
    EXPECT_STREQ(Column(*reader, "D8")->DateFormat(), "YYYYMMDD");
    EXPECT_EQ(Column(*reader, "D5")->DateFormat(), nullptr);
    EXPECT_STREQ(Column(*reader, "DM")->DateFormat(), "DDMMYY");
    // Each occurs level appends its index, outer first, and adds its size per repetition: AMOUNT
    // 22 and 32, PART 25+4=29, then 25+10=35 and 39.
    const struct {
        const char* name;
        std::uint32_t offset;
    } expanded[] = {{"AMOUNT_1", 22}, {"PART_1_1", 25}, {"PART_1_2", 29}, {"AMOUNT_2", 32},
        {"PART_2_1", 35}, {"PART_2_2", 39}};
    for (const auto& e : expanded) {
        const Attribute* column = Column(*reader, e.name);
        ASSERT_NE(column, nullptr) << e.name;
        EXPECT_EQ(column->offset, e.offset) << e.name;
    }
}

// A dictionary without a data-file name, and how the duplicate attribute is read on keys.
TEST(XmlDictionary, MissingFileNameAndDuplicateFlags)
{
    // Without a data-file name the dictionary still loads (the data source's
    // settings may name the file); the omission is reported.
    const auto unnamed = FromText(R"(<table maxRecLen="4" keyCount="2">
      <key segCount="1" duplicate="FALSE"><segment offset="0" size="2"/><part name="A"/></key>
      <key segCount="1" duplicate="false"><segment offset="2" size="2"/><part name="B"/></key>
      <field name="A" type="Alphanumeric" offset="0" size="2"/>
      <field name="B" type="Alphanumeric" offset="2" size="2"/></table>)");
    // error stays 0 while errorText still carries the report, which names T.xml, the default path
    // FromText gives.
    EXPECT_EQ(unnamed->error, 0);
    EXPECT_STREQ(unnamed->fileName.gets(), "");
    EXPECT_STREQ(unnamed->errorText.gets(), "Error parsing T.xml: missing table name attribute");
    ASSERT_EQ(unnamed->keys.size(), 2u);
    EXPECT_TRUE(unnamed->keys[0]->duplicates) << "only \"false\" in lower case forbids them";
    EXPECT_FALSE(unnamed->keys[1]->duplicates);
}

TEST(XmlDictionary, ConditionValuesAreTakenAsWritten)
{
    // Commas, long values, large numbers and quotes need no text line: the
    // conditions are filled directly, and quotes are doubled in the text.
    const std::string longValue(300, 'L');
    // NAME is 300 bytes wide, within maxRecLen 400, so the 300-character value fits the field.
    const std::string text = R"(<table name="v.dat" maxRecLen="400" keyCount="1">
      <key segCount="1"><segment offset="0" size="4"/><part name="N"/></key>
      <conditions>
        <condition number="1" name="NAME" op="eq" table="COMMA">A,B</condition>
        <condition number="2" name="NAME" op="eq" table="QUOTE">O'BRIEN</condition>
        <condition number="3" name="NAME" op="eq" table="QUOTED">'O''HARA'</condition>
        <condition number="4" name="N" op="gt" table="BIG">123456</condition>
        <condition number="5" name="NAME" op="ne" table="LONG">)" +
        longValue + R"(</condition>
        <condition number="6" name="NAME" op="le" table="ESCAPED">&lt;&amp;&gt;</condition>
      </conditions>
      <field name="N" type="NumUnsigned" offset="0" size="7"/>
      <field name="NAME" type="Alphanumeric" offset="7" size="300"/>
    </table>)";
    const auto reader = FromText(text);
    ASSERT_EQ(reader->error, 0) << reader->errorText.gets();
    // A comma inside the value stays part of the value.
    EXPECT_STREQ(Condition(*reader, 1)->whereText.gets(), "(COMMA.NAME = 'A,B')");
    // A lone quote is doubled inside the quoted literal.
    EXPECT_STREQ(Condition(*reader, 2)->whereText.gets(), "(QUOTE.NAME = 'O''BRIEN')");
    // A value already written as a quoted literal with doubled quotes is kept as it is, not quoted
    // a second time.
    EXPECT_STREQ(Condition(*reader, 3)->whereText.gets(), "(QUOTED.NAME = 'O''HARA')");
    // The numeric field N is compared with an unquoted number.
    EXPECT_STREQ(Condition(*reader, 4)->whereText.gets(), "(BIG.N > 123456)");
    // op="ne" is written as "NOT =" and keeps the whole 300-character value.
    EXPECT_EQ(std::string(Condition(*reader, 5)->whereText.gets()),
        "(LONG.NAME NOT = '" + longValue + "')");
    // The parser decodes the entities first, so the literal holds '<', '&' and '>'.
    EXPECT_STREQ(Condition(*reader, 6)->whereText.gets(), "(ESCAPED.NAME <= '<&>')");
}

// Each malformed dictionary must fail to load with error -1 and an error text that names the
// dictionary.
TEST(XmlDictionary, BadDictionariesAreRefused)
{
    // A valid opening with one key on field K; the conditions helper places the list between the
    // key and the field K, then closes the table.
    const std::string open = R"(<table name="b.dat" maxRecLen="20" keyCount="1">
      <key segCount="1"><segment offset="0" size="4"/><part name="K"/></key>)";
    const std::string keyField = R"(<field name="K" type="NumUnsigned" offset="0" size="4"/>)";
    const std::string close = "</table>";
    auto conditions = [&](const std::string& list) {
        return open + "<conditions>" + list + "</conditions>" + keyField + close;
    };
    const std::string eq1 = R"(<condition number="1" name="K" op="eq">1</condition>)";
    const std::string eq2 = R"(<condition number="2" name="K" op="eq">2</condition>)";
    // message is a substring searched for in the full error text, not the whole text.
    struct Case {
        std::string text;
        const char* message; // the end of the error text
    } cases[] = {
        {"<?xml version='1.0'?><table/>", "Invalid name: Expected alphabetic char"},
        {"<tabel/>", "invalid first tag name tabel"},
        {R"(<table name="b" maxRecLen="0"/>)", "missing or wrong maxRecLen attribute"},
        {R"(<table name="b" maxRecLen="10" minRecLen="11" type="seq"/>)",
            "minRecLen is larger than maxRecLen"},
        {R"(<table name="b" maxRecLen="10"/>)", "missing or wrong keyCount attribute"},
        {R"(<table name="b" maxRecLen="10" keyCount="2"><key segCount="1">
            <segment offset="0" size="4"/><part name="K"/></key></table>)",
            "Invalid key number"},
        {R"(<table name="b" maxRecLen="10" keyCount="1"><key segCount="100000">
            <part name="K"/></key></table>)",
            "missing or wrong segCount attribute on <key> tag"},
        {R"(<table name="b" maxRecLen="10" keyCount="1"><key segCount="1">
            <segment offset="8" size="4"/><part name="K"/></key></table>)",
            "invalid <segment> tag"},
        {R"(<table name="b" maxRecLen="10" keyCount="1"><key segCount="1">
            <segment offset="0" size="4"/></key></table>)",
            "key with no part"},
        // Conditions: numbers, operands, cycles, kinds and values.
        {conditions(eq1 + R"(<condition number="1" name="K" op="eq">2</condition>)"),
            "condition number 1 is given twice"},
        {conditions(eq1 + R"(<condition number="3" name="K" op="eq">2</condition>)"),
            "condition number 3 is outside 1..2"},
        {conditions(eq1 + R"(<and number="2" left="1" right="3"/>)"),
            "condition 2 names condition 3, which does not exist"},
        {conditions(R"(<and number="1" left="1" right="2"/>)" + eq2),
            "condition 1 is an operand of itself through its AND or OR conditions"},
        {conditions(R"(<or number="1" left="2" right="2"/><and number="2" left="1" right="1"/>)"),
            "is an operand of itself through its AND or OR conditions"},
        {conditions(R"(<and number="1" left="2"/>)" + eq2),
            "condition 1: and needs the condition numbers left and right"},
        {conditions(R"(<condition number="1" name="K" op="xx">1</condition>)"),
            "condition 1: unknown op \"xx\""},
        {conditions(R"(<condition number="1" name="K">1</condition>)"), "unknown op \"\""},
        {conditions(R"(<condition number="1000" name="K" op="eq">1</condition>)"),
            "condition row not found"},
        {conditions(R"(<condition number="1" name="K" op="eq"></condition>)"),
            "condition 1: no value to compare"},
        {conditions(R"(<condition number="1" name="K" op="eq" table="A B">1</condition>)"),
            "condition 1: invalid table name"},
        {conditions(R"(<condition number="1" name="K;" op="eq">1</condition>)"),
            "condition 1: missing or invalid field name"},
        {conditions(R"(<when number="1"/>)"), "unknown tag <when> in <conditions> tag"},
        // Fields: attributes that would read outside the record or the field.
        {open + R"(<field name="F" type="NumUnsigned" offset="18" size="4"/>)" + close,
            "field F ends past the record"},
        {open + R"(<field name="F" type="NumUnsigned" offset="0" size="-4"/>)" + close,
            "malformed <field> tag F"},
        {open + R"(<field name="F" type="NumUnsigned" offset="0"/>)" + close,
            "malformed <field> tag F"},
        {open + R"(<field name="F" type="NumUnsigned" offset="0" size="4" digits="9"/>)" + close,
            "field F: digits do not fit its size"},
        {open + R"(<field name="F" type="PackedSigned" offset="0" size="2" digits="5"/>)" + close,
            "field F: digits do not fit its size"},
        {open + R"(<field name="F" type="NativeSigned" offset="0" size="1"/>)" + close,
            "field F: digits do not fit its size"},
        {open + R"(<field name="F" type="NumUnsigned" offset="0" size="4" scale="5"/>)" + close,
            "field F: invalid scale"},
        {open + R"(<field name="F" type="NumUnsigned" offset="0" size="4" condition="1"/>)" + close,
            "field F: unknown condition"},
        {open + R"(<occurs number="4" size="8"><field name="F" type="NumUnsigned" offset="0"
            size="4"/></occurs>)" +
                close,
            "field F_4 ends past the record"},
        {open + R"(<occurs number="999999999" size="0"/>)" + close, "malformed <occurs> tag"},
        {open + R"(<occurs number="99999" size="0"><occurs number="99999" size="0"/></occurs>)" +
                close,
            "too many fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The path's base name is "BAD", so every message must start with "BAD" or with "Error
        // parsing /dicts/BAD.xml".
        const auto reader = FromText(c.text, "/dicts/BAD.xml");
        EXPECT_EQ(reader->error, -1);
        const std::string message = reader->errorText.gets();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Every message names the dictionary.
        EXPECT_TRUE(
            message.rfind("BAD", 0) == 0 || message.rfind("Error parsing /dicts/BAD.xml", 0) == 0)
            << message;
    }
}

// The text reader checks its conditions the same way.
TEST(XmlDictionary, TextDictionaryConditionsAreChecked)
{
    // Every case shares the same first two lines and the same key and field lines; only the
    // condition count and its rows change.
    const std::string head = "XFD,02,TC,tc.dat\n00010,00010,000\n";
    struct Case {
        std::string conditions;
        const char* message;
    } cases[] = {
        {"002\n001,1,T,'A'\n001,1,T,'B'\n", "TC: condition number 1 is given twice"},
        {"001\n005,1,T,'A'\n", "TC: condition number 5 is outside 1..1"},
        {"002\n001,2,001,002\n002,1,T,'A'\n",
            "TC: condition 1 is an operand of itself through its AND or OR conditions"},
        {"002\n001,9,002,001\n002,1,T,'A'\n",
            "TC: condition 1 is an operand of itself through its AND or OR conditions"},
        {"001\n001,2,001,700\n", "TC: condition 1 names condition 700, which does not exist"},
        {"001\n001,2,001,70000\n", "TC.xfd condition row not found"},
        {"001\n001,0,T,'A'\n", "TC: condition 1 has an unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        const std::string text =
            head + c.conditions + "0001,0001\n00000,00001,00,00001,000,000,000,T\n";
        // The file is named TC.xfd, so the messages start with "TC"; it is removed after each
        // case.
        const std::string path = ::testing::TempDir() + "TC.xfd";
        {
            // Written in binary mode so the file gets exactly the bytes of the text.
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        Xfd reader(path.c_str(), nullptr, true);
        EXPECT_EQ(reader.error, -1);
        EXPECT_STREQ(reader.errorText.gets(), c.message);
        std::remove(path.c_str());
    }
}

// How AND, OR and other-kind conditions combine in the where texts of named tables.
TEST(XmlDictionary, ConditionTextsOfOrAndOther)
{
    // An OR keeps its parentheses inside an AND; an OR never hides a
    // comparison from the rest of the text; other-kind conditions do not
    // hide the comparisons they negate.
    const std::string text = R"(<table name="o.dat" maxRecLen="2" type="seq">
      <conditions>
        <condition number="1" name="T" op="eq">A</condition>
        <condition number="2" name="T" op="eq">B</condition>
        <or number="3" left="1" right="2"/>
        <condition number="4" name="F" op="eq">X</condition>
        <and number="5" left="3" right="4" table="OR_AND"/>
        <and number="6" left="3" right="1" table="OR_THEN_ONE"/>
        <condition number="7" name="T" op="other"/>
        <and number="8" left="7" right="1" table="OTHER_AND_ONE"/>
        <condition number="9" op="or" left="7" right="4" table="OTHER_OR_F"/>
      </conditions>
      <field name="T" type="Alphanumeric" offset="0" size="1"/>
      <field name="F" type="Alphanumeric" offset="1" size="1"/>
    </table>)";
    const auto reader = FromText(text);
    ASSERT_EQ(reader->error, 0) << reader->errorText.gets();
    // The OR keeps its own parentheses inside the AND, while the AND's right-hand comparison stays
    // unwrapped.
    EXPECT_STREQ(Condition(*reader, 5)->whereText.gets(),
        "(((OR_AND.T = 'A') OR (OR_AND.T = 'B')) AND OR_AND.F = 'X')");
    EXPECT_STREQ(Condition(*reader, 6)->whereText.gets(),
        "(((OR_THEN_ONE.T = 'A') OR (OR_THEN_ONE.T = 'B')) AND OR_THEN_ONE.T = 'A')");
    // Condition 7 is written as the negation of the two tests on T, 1 and 2; condition 4, on F,
    // does not appear.
    EXPECT_STREQ(Condition(*reader, 8)->whereText.gets(),
        "(OTHER_AND_ONE.T != 'A' AND OTHER_AND_ONE.T != 'B' AND OTHER_AND_ONE.T = 'A')");
    // A <condition> with op="or" and left/right works like an <or> tag, and the negated pair is
    // grouped inside it.
    EXPECT_STREQ(Condition(*reader, 9)->whereText.gets(),
        "((OTHER_OR_F.T != 'A' AND OTHER_OR_F.T != 'B') OR (OTHER_OR_F.F = 'X'))");
}

// A chain of ORs that reuse one operand grows until it is refused as too large.
TEST(XmlDictionary, SharedOrOperandsAreBounded)
{
    // Each OR repeats its operands' text; a chain of ORs over one shared
    // operand doubles it at every step and is refused once too large.
    std::string list = R"(<condition number="1" name="T" op="eq">A</condition>)";
    // Condition n is the OR of n-1 with itself, so its text holds 2^(n-1) copies of condition 1;
    // only condition 40 names a table, and its text would hold 2^39 copies.
    for (int n = 2; n <= 40; ++n)
        list += "<or number=\"" + std::to_string(n) + "\" left=\"" + std::to_string(n - 1) +
            "\" right=\"" + std::to_string(n - 1) + "\"" + (n == 40 ? " table=\"HUGE\"" : "") +
            "/>";
    const std::string text = "<table name=\"h\" maxRecLen=\"1\" type=\"seq\"><conditions>" + list +
        "</conditions><field name=\"T\" type=\"Alphanumeric\" offset=\"0\" size=\"1\"/></table>";
    const auto reader = FromText(text);
    EXPECT_EQ(reader->error, -1);
    // The "T" is the dictionary's base name from FromText's default path, not the field T.
    EXPECT_STREQ(reader->errorText.gets(), "T: condition 40 is too large");
}

} // namespace

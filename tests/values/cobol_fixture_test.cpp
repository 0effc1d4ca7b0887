// Real COBOL bytes: records written by a GnuCOBOL program (tests/values/cobol/types.cob)
// with both of its sign conventions, decoded here and compared with the values the
// program DISPLAYed for the same fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "values/decimal_field.h"
#include "values/decimal_text.h"
#include "values/machine_field.h"

namespace {

enum class Kind { Decimal, Native, Float, Double };

struct FixtureField {
    const char* name;
    Kind kind;
    values::DecimalField decimal; // for Kind::Decimal
    int length;
    bool isSigned;
};

// The record of types.cob, field by field in record order.
const std::vector<FixtureField>& Layout()
{
    using values::DecimalField;
    static const std::vector<FixtureField> layout = {
        {"Z-UNS", Kind::Decimal, DecimalField {values::kZoned, 7, 7, 2, 0}, 7, false},
        {"Z-TRL", Kind::Decimal, DecimalField {values::kZoned, 7, 7, 2, 3}, 7, true},
        {"Z-LEAD", Kind::Decimal, DecimalField {values::kZoned, 7, 7, 2, 1}, 7, true},
        {"Z-LSEP", Kind::Decimal, DecimalField {values::kZoned, 7, 8, 2, 2}, 8, true},
        {"Z-TSEP", Kind::Decimal, DecimalField {values::kZoned, 7, 8, 2, 4}, 8, true},
        {"Z-18", Kind::Decimal, DecimalField {values::kZoned, 18, 18, 0, 3}, 18, true},
        {"Z-DEC", Kind::Decimal, DecimalField {values::kZoned, 5, 5, 5, 3}, 5, true},
        {"P-SGN", Kind::Decimal, DecimalField {values::kPacked, 9, 5, 2, 3}, 5, true},
        {"P-UNS", Kind::Decimal, DecimalField {values::kPacked, 4, 3, 0, 0}, 3, false},
        {"P-18", Kind::Decimal, DecimalField {values::kPacked, 18, 10, 0, 3}, 10, true},
        {"P-DEC", Kind::Decimal, DecimalField {values::kPacked, 5, 3, 5, 3}, 3, true},
        {"P-NOS", Kind::Decimal, DecimalField {values::kPackedNoSign, 7, 4, 2, 0}, 4, false},
        {"B-4", Kind::Decimal, DecimalField {values::kBinary, 4, 2, 0, 3}, 2, true},
        {"B-9", Kind::Decimal, DecimalField {values::kBinary, 9, 4, 2, 3}, 4, true},
        {"B-18", Kind::Decimal, DecimalField {values::kBinary, 18, 8, 2, 3}, 8, true},
        {"B-U9", Kind::Decimal, DecimalField {values::kBinary, 9, 4, 0, 0}, 4, false},
        {"N-2", Kind::Native, {}, 2, true},
        {"N-4", Kind::Native, {}, 4, true},
        {"N-U4", Kind::Native, {}, 4, false},
        {"F-1", Kind::Float, {}, 4, true},
        {"F-2", Kind::Double, {}, 8, true},
    };
    return layout;
}

// The folder of the fixture files: set by the build, or taken from ORLA_SOURCE_DIR.
std::string FixtureDir()
{
#ifdef ORLA_VALUES_FIXTURE_DIR
    return ORLA_VALUES_FIXTURE_DIR;
#else
    const char* root = std::getenv("ORLA_SOURCE_DIR");
    return root != nullptr ? std::string(root) + "/tests/values/cobol" : std::string();
#endif
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps every byte as written. A file that cannot be opened yields an empty
    // string, which the size check then rejects.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A decimal text in one canonical form: "-" only for non-zero negative values, integer
// digits without leading zeros ("0" when none), fraction digits without trailing zeros.
std::string Canonical(const std::string& text)
{
    // Any '-' anywhere counts, so the trailing sign of a separate-sign display such as "12.34-" is
    // also read as negative; all characters other than digits and '.' are dropped.
    bool negative = text.find('-') != std::string::npos;
    std::string intPart, fracPart;
    bool inFraction = false;
    for (char c : text) {
        if (c == '.')
            inFraction = true;
        else if (c >= '0' && c <= '9')
            (inFraction ? fracPart : intPart).push_back(c);
    }
    // When every integer digit is 0, find_first_not_of gives npos and the whole part is erased;
    // "0" is put back just below.
    intPart.erase(0, intPart.find_first_not_of('0'));
    if (intPart.empty())
        intPart = "0";
    // With no non-zero fraction digit, npos + 1 wraps to 0 and the fraction is emptied. For
    // example "-000.50" becomes "-0.5", and "+000.00" becomes "0" with no sign.
    fracPart.erase(fracPart.find_last_not_of('0') + 1);
    if (intPart == "0" && fracPart.empty())
        negative = false;
    return (negative ? "-" : "") + intPart + (fracPart.empty() ? "" : "." + fracPart);
}

class CobolFixture : public ::testing::TestWithParam<const char*> { };

TEST_P(CobolFixture, DecodedFieldsMatchWhatCobolDisplays)
{
    ASSERT_FALSE(FixtureDir().empty());
    const std::string base = FixtureDir() + "/types-" + GetParam();
    const std::string data = ReadFile(base + ".dat");
    std::istringstream displayed(ReadFile(base + ".txt"));

    // Each field's offset is the sum of the lengths before it, in record order.
    int recordLength = 0;
    std::map<std::string, int> offsets;
    for (const FixtureField& f : Layout()) {
        offsets[f.name] = recordLength;
        recordLength += f.length;
    }
    // The field lengths add up to 7+7+7+8+8+18+5 zoned, 5+3+10+3+4 packed, 2+4+8+4 binary and
    // 2+4+4+4+8 native and float bytes, which is 125.
    ASSERT_EQ(recordLength, 125);
    ASSERT_EQ(data.size(), 5u * 125u);

    int checked = 0;
    std::string line;
    while (std::getline(displayed, line)) {
        std::istringstream fields(line);
        int record = 0;
        std::string name, shown;
        // Each displayed line holds the record number (from 1), the field name and the value as
        // shown.
        fields >> record >> name >> shown;
        SCOPED_TRACE(line);
        const FixtureField* field = nullptr;
        for (const FixtureField& f : Layout())
            if (name == f.name)
                field = &f;
        ASSERT_NE(field, nullptr);
        // For example, Z-TRL of record 2 starts at (2 - 1) × 125 + 7 = 132.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data()) +
            (record - 1) * recordLength + offsets[name];
        char text[values::kTextSize];
        switch (field->kind) {
        case Kind::Decimal: {
            // Starting from true, the check below shows that DecimalToText itself cleared the
            // flag.
            bool corrupt = true;
            const int n = values::DecimalToText(field->decimal, bytes, text, corrupt);
            EXPECT_FALSE(corrupt);
            EXPECT_EQ(Canonical(std::string(text, static_cast<std::size_t>(n))), Canonical(shown));
            break;
        }
        case Kind::Native:
            values::FormatInteger(
                values::ReadNativeInteger(bytes, field->length, field->isSigned), text);
            EXPECT_EQ(Canonical(text), Canonical(shown));
            break;
        case Kind::Float:
            // A single-precision value is compared within a relative 1e-6 of the displayed value;
            // doubles must match to within a few units in the last place.
            EXPECT_NEAR(values::ReadFloat(bytes), myAtof(shown.c_str()),
                1e-6 * std::fabs(myAtof(shown.c_str())));
            break;
        case Kind::Double:
            EXPECT_DOUBLE_EQ(values::ReadDouble(bytes), myAtof(shown.c_str()));
            break;
        }
        ++checked;
    }
    // Every field of all 5 records must have been displayed and checked: 5 × 21 lines.
    EXPECT_EQ(checked, 5 * static_cast<int>(Layout().size()));
}

INSTANTIATE_TEST_SUITE_P(SignConventions, CobolFixture, ::testing::Values("ascii", "ebcdic"));

TEST(CobolFixture, WritesTheSameBytesAsCobol)
{
    // Encoding the displayed values gives back GnuCOBOL's bytes for the forms whose
    // positive sign is the plain digit or nibble 0xC/0xF: the ASCII convention.
    ASSERT_FALSE(FixtureDir().empty());
    const std::string base = FixtureDir() + "/types-ascii";
    const std::string data = ReadFile(base + ".dat");
    std::istringstream displayed(ReadFile(base + ".txt"));
    std::map<std::string, int> offsets;
    int recordLength = 0;
    for (const FixtureField& f : Layout()) {
        offsets[f.name] = recordLength;
        recordLength += f.length;
    }
    const values::CblOptions dcm {true, true, false}; // -Dcm: "p".."y" and 0xC
    std::string line;
    int checked = 0;
    while (std::getline(displayed, line)) {
        std::istringstream fields(line);
        int record = 0;
        std::string name, shown;
        fields >> record >> name >> shown;
        const FixtureField* field = nullptr;
        // Only decimal fields are encoded, so native and floating fields are skipped.
        for (const FixtureField& f : Layout())
            if (name == f.name && f.kind == Kind::Decimal)
                field = &f;
        if (field == nullptr)
            continue;
        SCOPED_TRACE(line);
        // Trailing separate signs are displayed after the digits; move them in front.
        if (!shown.empty() && (shown.back() == '-' || shown.back() == '+'))
            shown = shown.back() + shown.substr(0, shown.size() - 1);
        // The output starts at the field's byte length, and DecimalFromText fills it in place.
        std::string out(static_cast<std::size_t>(field->length), '\0');
        ASSERT_TRUE(values::DecimalFromText(
            field->decimal, dcm, shown, reinterpret_cast<std::uint8_t*>(out.data())));
        EXPECT_EQ(out,
            data.substr(static_cast<std::size_t>((record - 1) * recordLength + offsets[name]),
                static_cast<std::size_t>(field->length)));
        ++checked;
    }
    // 16 of the 21 fields are decimal, and there are 5 records.
    EXPECT_EQ(checked, 5 * 16);
}

} // namespace

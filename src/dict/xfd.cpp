// Xfd: reading text dictionaries: header, record sizes, keys, record-type
// conditions and (in a full read) the field lines.
#include "dict/xfd.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "dates/date_mask.h"

namespace {

// Parses the digits of text[from..to]; false when any is not a digit or the
// line is too short.
bool FixedNumber(const char* text, std::int32_t length, int from, int to, std::int32_t& value)
{
    // The range is inclusive: 0 to 4 reads five digits, so "00120,..." gives 120; a line ending
    // before `to` fails instead of being read past its end.
    if (to >= length)
        return false;
    value = 0;
    for (int i = from; i <= to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Parses a whole decimal text (optional sign); false when it is not one.
bool WholeNumber(const std::string& text, std::int32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        if (v < 1000000000)
            v = v * 10 + (text[i] - '0');
    }
    value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

// Splits at commas outside quoted runs.
std::vector<std::string> SplitFields(const char* text)
{
    // Starts with one empty part, so an empty text gives one empty part and "A,,B" gives three.
    // Quote characters stay in the parts, and commas inside quotes do not split.
    std::vector<std::string> parts(1);
    char quote = '\0';
    for (const char* p = text; *p != '\0'; ++p) {
        if (quote != '\0') {
            if (*p == quote)
                quote = '\0';
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == ',') {
            parts.emplace_back();
            continue;
        }
        parts.back() += *p;
    }
    return parts;
}

std::string Underscored(std::string text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // LevaMeno works in place, so the text is copied into a terminated buffer; the result ends at
    // the first control byte.
    return LevaMeno(buffer.data());
}

PString TableNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string base = slash != nullptr ? slash + 1 : path;
    // The last four characters are dropped as the extension: "/dict/CUST.xfd" gives "CUST".
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    return PString(base.c_str());
}

} // namespace

xfdKey::~xfdKey()
{
    for (PListItem* node = parts.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    parts.RemoveAll();
}

Xfd::Xfd(const char* path, DataBase* dataBase_, bool fullRead)
{
    dataBase = dataBase_;
    name = TableNameOf(path != nullptr ? path : "");
    // Open returns 0 both on failure and for an empty file; only an unloaded file is reported as
    // not found, while an empty one goes on and fails in ReadHeader.
    if (file.Open(path, 0) == 0 && !file.IsLoaded()) {
        const int native = errno;
        const std::string text = std::string(path != nullptr ? path : "") + " not found";
        const PString keep = name;
        name.puts("");
        Fail(text.c_str(), native != 0 ? native : ENOENT);
        name = keep;
        return;
    }
    // Each step reads on from where the previous one stopped in the same file, so their order
    // follows the file's layout; && stops at the first failure, which has already called Fail.
    const bool ok = ReadHeader() && ReadRecordInfo() && ReadKeys() && ReadConditions() &&
        CheckConditions() && (!fullRead || ReadFields());
    // The loaded text is released here whether or not the read succeeded; nothing after this reads
    // lines.
    file.Close();
    if (!ok)
        return;
    if (conditionCount > 0)
        AddTabCond();
    if (fullRead && namedConditions)
        BuildWhereTexts();
    conditionCursor = 0;
}

Xfd::~Xfd()
{
    for (PListItem* node = keys.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    keys.RemoveAll();
}

std::int32_t Xfd::FgetsLines()
{
    // Flags and comment are reset on each call, so only the comment lines just before the returned
    // line count: the last of them is kept in `comment`, and each REVAVOD line naming READ-ONLY or
    // HIDDEN overwrites the flags.
    line.flags = 0;
    line.comment.puts("");
    for (;;) {
        // The buffer holds 256 characters plus the terminator; a longer line sets lineTooLong.
        line.length = file.Fgets(line.text, sizeof line.text, true, &lineTooLong);
        if (lineTooLong) {
            Fail(".xfd syntax error: line longer than 256 characters");
            return 0;
        }
        if (line.length == 0)
            return 0;
        if (line.text[0] != '#')
            return line.length;
        for (char* p = line.text + 1; *p != '\0'; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        line.comment.puts(line.text);
        // Compaction removed the blanks and the line was uppercased, so "# revavod read-only
        // table" is matched as "#REVAVODREAD-ONLYTABLE", giving flags 5.
        if (const char* directive = std::strstr(line.text, "REVAVOD")) {
            const char* after = directive + 7;
            if (std::strstr(after, "READ-ONLY") != nullptr)
                line.flags = std::strstr(after, "TABLE") != nullptr ? 5 : 1;
            else if (std::strstr(after, "HIDDEN") != nullptr)
                line.flags = 3;
        }
    }
}

bool Xfd::ReadHeader()
{
    if (FgetsLines() == 0) {
        if (error == 0)
            Fail(".xfd is empty");
        return false;
    }
    const char* text = line.text;
    if (std::strncmp(text, "XFD", 3) != 0) {
        Fail(".xfd corrupted: bad first header parameter");
        return false;
    }
    // The first line is fixed up to column 7: "XFD", a comma, two characters, a comma; e.g.
    // "XFD,02,CUST,CUSTFILE,70" gives the params CUST, CUSTFILE and 70.
    if (line.length < 7 || text[3] != ',' || text[6] != ',') {
        Fail(".xfd corrupted: bad second header parameter");
        return false;
    }
    const std::vector<std::string> params = SplitFields(text + 7);
    if (params.size() < 2) {
        Fail(".xfd corrupted: bad third header parameter");
        return false;
    }
    fileName.puts(params[1].c_str());
    organisation = 'F';
    // A missing or empty organisation counts as 70 ('F').
    if (params.size() >= 3 && !params[2].empty()) {
        std::int32_t org = 0;
        // Any number other than 70, or text that is not a number, fails the read.
        if (!WholeNumber(params[2], org) || org != 'F') {
            Fail(".xfd corrupted: bad fifth header parameter");
            return false;
        }
    }
    return true;
}

bool Xfd::ReadRecordInfo()
{
    std::int32_t count = 0;
    if (FgetsLines() < 15 || !FixedNumber(line.text, line.length, 0, 4, maxRecord) ||
        !FixedNumber(line.text, line.length, 6, 10, minRecord) ||
        !FixedNumber(line.text, line.length, 12, 14, count) || maxRecord < 1 ||
        minRecord > maxRecord) {
        if (error == 0)
            Fail(".xfd have not record informations at line 2");
        return false;
    }
    keyCount = static_cast<std::int16_t>(count);
    // For fixed-length records the fields end at the record size; otherwise fieldsEnd starts at 0
    // and AddXfdField raises it to the furthest field end.
    fieldsEnd = maxRecord == minRecord ? maxRecord : 0;
    return true;
}

bool Xfd::ReadKeys()
{
    for (std::int16_t k = 1; k <= keyCount; ++k) {
        const std::string number = std::to_string(k);
        if (FgetsLines() == 0) {
            if (error == 0)
                Fail((".xfd have not first record informations for key " + number).c_str());
            return false;
        }
        const std::vector<std::string> numbers = SplitFields(line.text);
        std::int32_t values[4] = {0, 0, 0, 0};
        bool ok = numbers.size() >= 4;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = WholeNumber(numbers[i], values[i]);
        if (!ok) {
            Fail((".xfd syntax error in first record informations for key " + number).c_str());
            return false;
        }
        // The key joins `keys` before its parts are read, so on a later failure the destructor
        // still frees it along with the parts added so far.
        auto* key = new xfdKey;
        keys.AddItem(key);
        key->keyNumber = k;
        // Of the key line's four numbers, a nonzero second one sets `duplicates`; the first is
        // only checked to be a number.
        key->duplicates = values[1] != 0;
        key->number3 = values[2];
        key->number4 = values[3];
        std::int32_t count = 0;
        // The next line gives the number of key parts, 0..999; exactly that many lines follow, one
        // field name each.
        if (FgetsLines() < 2 || !WholeNumber(line.text, count) || count < 0 || count > 999) {
            if (error == 0)
                Fail((".xfd have not number field informations for key " + number).c_str());
            key->error = true;
            return false;
        }
        key->fieldCount = static_cast<std::int16_t>(count);
        for (std::int16_t part = 1; part <= count; ++part) {
            if (FgetsLines() == 0) {
                if (error == 0)
                    Fail((".xfd have not field name " + std::to_string(part) + " for key " + number)
                             .c_str());
                key->error = true;
                return false;
            }
            auto* fieldPart = new FieldPart;
            fieldPart->partNumber = part;
            // LevaMeno rewrites line.text in place, turning '-' into '_' before the name is
            // stored.
            fieldPart->name.puts(LevaMeno(line.text));
            key->parts.AddItem(fieldPart);
        }
    }
    return true;
}

bool Xfd::ReadConditions()
{
    std::int32_t count = 0;
    // The condition count sits in columns 0..2, e.g. "002" for two condition lines to follow.
    if (FgetsLines() < 3 || !FixedNumber(line.text, line.length, 0, 2, count)) {
        if (error == 0)
            Fail(".xfd have not condition number");
        return false;
    }
    conditionCount = static_cast<std::int16_t>(count);
    for (std::int16_t i = 0; i < conditionCount; ++i)
        if (!ReadCondition(i)) {
            if (error == 0)
                Fail(".xfd condition row not found");
            return false;
        }
    return true;
}

bool Xfd::ReadCondition(std::int16_t /*index*/)
{
    std::int32_t number = 0;
    // A condition line starts "NNN,K,": a three-digit number, a comma, a one-digit kind and a
    // comma; the rest from column 6 is split at commas.
    if (FgetsLines() < 7 || line.text[3] != ',' || line.text[5] != ',' ||
        !FixedNumber(line.text, line.length, 0, 2, number) ||
        !std::isdigit(static_cast<unsigned char>(line.text[4])))
        return false;
    auto cond = std::make_unique<xfdCond>();
    cond->number = static_cast<std::int16_t>(number);
    cond->kind = static_cast<std::int16_t>(line.text[4] - '0');
    const std::vector<std::string> parts = SplitFields(line.text + 6);
    std::size_t tableAt = 0;
    if (cond->kind == COND_AND || cond->kind == COND_OR) {
        std::int32_t a = 0;
        std::int32_t b = 0;
        // AND and OR take a three-digit first operand in columns 6..8 and the second as the next
        // comma field: "003,2,001,002" gives operands 1 and 2.
        if (line.length < 10 || line.text[9] != ',' ||
            !FixedNumber(line.text, line.length, 6, 8, a) || parts.size() < 2 ||
            !WholeNumber(parts[1], b) || b < 0 || b > 999)
            return false;
        cond->operandA = static_cast<std::int16_t>(a);
        cond->operandB = static_cast<std::int16_t>(b);
        tableAt = 2;
    } else if (cond->kind == COND_OTHER) {
        if (parts[0].empty())
            return false;
        cond->fieldName.puts(Underscored(parts[0]).c_str());
        tableAt = 1;
    } else {
        // Comparisons need a field name and a value; the value keeps its quotes, since SplitFields
        // leaves them in.
        if (parts.size() < 2 || parts[0].empty())
            return false;
        cond->fieldName.puts(Underscored(parts[0]).c_str());
        cond->value.puts(parts[1].c_str());
        tableAt = 2;
    }
    // An optional table name follows the kind's own fields; any non-empty one makes the
    // constructor build the WHERE texts after a full read.
    if (parts.size() > tableAt) {
        cond->tableName.puts(Underscored(parts[tableAt]).c_str());
        if (cond->tableName.length() > 0)
            namedConditions = true;
    }
    conditions.AddItem(cond.release());
    return true;
}

bool Xfd::ReadFields()
{
    // The first field-section line must have a comma at column 4; nothing else of it is used.
    if (FgetsLines() < 8 || line.text[4] != ',') {
        if (error == 0)
            Fail(".xfd have not field number");
        return false;
    }
    while (FgetsLines() > 0) {
        if (std::strncmp(line.text, "90001,", 6) == 0) {
            std::vector<XfdString> lines;
            // A directive just before the block applies to all its fields.
            if (!MakeOccurs(line.text, line.flags, lines, 1))
                return false;
            for (XfdString& expanded : lines) {
                // NAME^_5^_2 (inner occurrence first) becomes NAME_2_5.
                const std::size_t nameStart = 33;
                std::size_t nameEnd = expanded.text.find(',', nameStart);
                if (nameEnd == std::string::npos)
                    nameEnd = expanded.text.size();
                std::string fieldName = expanded.text.substr(nameStart, nameEnd - nameStart);
                std::vector<std::string> pieces;
                // Each pass cuts the last "^" piece off the name, so for NAME^_5^_2 the pieces are
                // "_2" then "_5".
                for (std::size_t at = fieldName.rfind('^'); at != std::string::npos;
                     at = fieldName.rfind('^')) {
                    pieces.push_back(fieldName.substr(at + 1));
                    fieldName.resize(at);
                }
                // Collected from the right, so the outermost number comes first.
                for (const std::string& piece : pieces)
                    fieldName += piece;
                // Everything around the name (the offset and numbers before column 33, any mask
                // after it) is kept as it is.
                std::string text =
                    expanded.text.substr(0, nameStart) + fieldName + expanded.text.substr(nameEnd);
                if (!AddXfdField(text, expanded.flags, expanded.comment))
                    return false;
            }
            continue;
        }
        if (!AddXfdField(line.text, line.flags, line.comment.gets()))
            return false;
    }
    // FgetsLines returns 0 both at the end and on a too-long line, so the error value tells which
    // it was.
    return error == 0;
}

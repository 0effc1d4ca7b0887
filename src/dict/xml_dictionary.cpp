// Xmlfd: reading XML dictionaries into the table model.
#include "dict/xml_dictionary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dict/data_base.h"
#include "dict/text_file.h"
#include "fsclient/rfm_text_file.h"

namespace {

// A whole decimal number with an optional sign, at most nine digits.
bool Number(const char* text, std::int64_t& value)
{
    // A missing attribute arrives as null and fails here, so callers treat an absent attribute and
    // a malformed one alike.
    if (text == nullptr)
        return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // A bare sign fails because nothing is left after it; with at most nine digits the value stays
    // below 1,000,000,000, so the int32 and int16 casts callers make after their own range checks
    // cannot overflow.
    if (*p == '\0' || std::strlen(p) > 9)
        return false;
    value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Example "-42": value goes 4, then 42, and is negated below to -42.
        value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    return true;
}

// A name as the table model keeps it: "-" turned into "_"; empty when it
// has characters other than letters, digits and "_".
std::string ModelName(const char* text)
{
    // Null gives an empty string, which callers treat as an invalid name. Example: "cust-id"
    // becomes "cust_id", while "cust.id" returns empty at the '.'.
    std::string name = text != nullptr ? text : "";
    for (char& c : name) {
        if (c == '-')
            c = '_';
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return std::string();
    }
    return name;
}

// Maps a dictionary type name to its storage code by exact, case-sensitive match; any other name
// gives 0, which DigitsFit checks with the one-digit-per-byte rule.
std::int32_t TypeCode(const char* type)
{
    static const struct {
        const char* name;
        std::int32_t code;
    } codes[] = {{"NumUnsigned", 1}, {"NumSignSep", 2}, {"NumSigned", 3}, {"NumSepLead", 4},
        {"NumLeading", 5}, {"CompSigned", 6}, {"CompUnsigned", 7}, {"PackedPositive", 8},
        {"PackedSigned", 9}, {"PackedUnsigned", 10}, {"BinarySigned", 11}, {"BinaryUnsigned", 12},
        {"NativeSigned", 13}, {"NativeUnsigned", 14}, {"Float", 23}};
    for (const auto& c : codes)
        if (std::strcmp(type, c.name) == 0)
            return c.code;
    return 0;
}

// Whether `digits` fit in a field of `size` bytes stored as `code`, and the
// size suits the storage.
bool DigitsFit(std::int32_t code, std::int64_t size, std::int64_t digits)
{
    // Negative digits always fail; more than 38 fails for every known code, while code 0 is
    // bounded only by the size check below.
    if (digits < 0 || (code != 0 && digits > 38))
        return false;
    switch (code) {
    case 6:
    case 7:
    case 11:
    case 12: return size <= 8 && digits <= 18;
    case 8:
    case 9:
    // Two digits per byte: a PackedSigned field of 5 bytes accepts up to 10 digits.
    case 10: return digits <= 2 * size;
    case 13:
    // For codes 13 and 14 only the byte size is checked; digits need only lie in 0..38.
    case 14: return size == 2 || size == 4;
    case 23: return size == 4 || size == 8;
    // Codes 1 to 5 and unknown types (0): one digit per byte, so 7 bytes hold at most 7 digits.
    default: return digits <= size;
    }
}

// Example: ":dir/cust.xml" keeps "cust.xml" after the last '/', and dropping the last four
// characters gives "cust"; ":cust.xml" first loses its leading ':'. A base shorter than four
// characters is kept whole.
PString TableNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string base = slash != nullptr ? slash + 1 : path;
    if (!base.empty() && base[0] == ':')
        base.erase(0, 1);
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    return PString(base.c_str());
}

} // namespace

Xmlfd::Xmlfd(const char* path_, DataBase* dataBase_) : path(path_ != nullptr ? path_ : "")
{
    dataBase = dataBase_;
    name = TableNameOf(path.c_str());
    std::string text;
    std::int32_t native = 0;
    bool found = false;
    // A leading ':' fetches the text from the file server over dataBase's connection, asking for
    // the path without the ':'; with no dataBase the load fails as ENOENT.
    if (!path.empty() && path[0] == ':') {
        char* remote = nullptr;
        native = dataBase != nullptr
            ? rfm_get_text_file(dataBase->connection, path.c_str() + 1, &remote)
            : ENOENT;
        if (native == 0 && remote != nullptr) {
            text = remote;
            found = true;
        }
        // The server buffer is released on both outcomes, after its text has been copied into
        // `text`.
        rfm_free_text_file(&remote);
    } else {
        errno = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char block[4096];
            std::size_t n = 0;
            // Reading stops once more than kMaxText bytes are held, so PXmlFile's size check
            // rejects an oversized file without loading all of it.
            while ((n = std::fread(block, 1, sizeof block, f)) > 0 &&
                text.size() <= PXmlFile::kMaxText)
                text.append(block, n);
            // A read error discards the text and reports EIO.
            found = std::ferror(f) == 0;
            native = found ? 0 : EIO;
            std::fclose(f);
        } else {
            // fopen's errno is passed on, with ENOENT when it set none.
            native = errno != 0 ? errno : ENOENT;
        }
    }
    if (!found) {
        // The table name is blanked only for the Fail call and restored afterwards, so the reader
        // keeps its name after a failed load.
        const PString keep = name;
        name.puts("");
        Fail((path + " not found").c_str(), native != 0 ? native : ENOENT);
        name = keep;
        return;
    }
    Read(text.data(), text.size());
}

// Parses caller-supplied text with no file access; `path` feeds only the table name and error
// messages.
Xmlfd::Xmlfd(const char* path_, const char* text, std::size_t length, DataBase* dataBase_)
    : path(path_ != nullptr ? path_ : "")
{
    dataBase = dataBase_;
    name = TableNameOf(path.c_str());
    Read(text, length);
}

// Always returns false, so readers can write `return ParseFail(...)` in one step.
bool Xmlfd::ParseFail(const std::string& text, std::int32_t native)
{
    const PString keep = name;
    name.puts("");
    Fail(("Error parsing " + path + text).c_str(), native);
    name = keep;
    return false;
}

void Xmlfd::Read(const char* text, std::size_t length)
{
    // Parsing completes inside the PXmlFile constructor; root.status is nonzero after any syntax
    // error, and root.line, message and detail describe the first one.
    const PXmlFile document(text, length);
    const PXmlTag& root = document.root;
    if (root.status != XML_SUCCESS) {
        ParseFail(" at line " + std::to_string(root.line) + ": " + root.message.gets() + ": " +
                root.detail.gets(),
            root.status);
        return;
    }
    // An empty document also fails here, since its root has no name.
    if (root.name.compare("table") != 0) {
        ParseFail(std::string(": invalid first tag name ") + root.name.gets());
        return;
    }
    // Order matters: ReadRoot sets maxRecord, which bounds key segments and fields, and
    // ReadConditions sets conditionCount, which bounds each field's condition attribute. The chain
    // stops at the first failure, which has already been reported.
    const bool ok = ReadRoot(root) && ReadKeys(root) && ReadConditions(root) &&
        ReadFieldList(root, 0, "") && CheckConditions();
    if (!ok)
        return;
    // Post-processing runs only after a complete read: AddTabCond when at least one condition
    // exists, BuildWhereTexts only when some condition named a table.
    if (conditionCount > 0)
        AddTabCond();
    if (namedConditions)
        BuildWhereTexts();
    conditionCursor = 0;
}

bool Xmlfd::ReadRoot(const PXmlTag& root)
{
    if (const char* file = root.getAttribute("name"); file != nullptr && file[0] != '\0') {
        fileName.puts(file);
    } else {
        // The data-file name can still come from the data source's settings.
        const PString keep = name;
        name.puts("");
        Fail(("Error parsing " + path + ": missing table name attribute").c_str());
        name = keep;
        // Clearing error makes the missing name a reported but non-fatal problem, so reading goes
        // on.
        error = 0;
    }
    std::int64_t max = 0;
    // maxRecLen is required and must lie in 1..kMaxRecord.
    if (!Number(root.getAttribute("maxRecLen"), max) || max < 1 || max > kMaxRecord)
        return ParseFail(": missing or wrong maxRecLen attribute");
    std::int64_t min = 0;
    // An absent or non-positive minRecLen means fixed length: min equals max.
    if (!Number(root.getAttribute("minRecLen"), min) || min < 1)
        min = max;
    if (min > max)
        return ParseFail(": minRecLen is larger than maxRecLen");
    maxRecord = static_cast<std::int32_t>(max);
    minRecord = static_cast<std::int32_t>(min);
    // Fixed-length records end their fields at maxRecord; variable ones start at 0 and ReadField
    // raises fieldsEnd to the furthest field end it sees.
    fieldsEnd = maxRecord == minRecord ? maxRecord : 0;
    const char* type = root.getAttribute("type");
    // Only a missing type or "idx" gives organisation 'F', the one case ReadKeys reads keys for.
    organisation = (type == nullptr || std::strcmp(type, "idx") == 0) ? 'F' : 0;
    return true;
}

bool Xmlfd::ReadKeys(const PXmlTag& root)
{
    if (organisation != 'F')
        return true;
    std::int64_t count = 0;
    if (!Number(root.getAttribute("keyCount"), count) || count < 1 || count > kMaxKeys)
        return ParseFail(": missing or wrong keyCount attribute");
    keyCount = static_cast<std::int16_t>(count);
    std::int32_t found = 0;
    for (const auto& tag : root.children) {
        // Keys are numbered by their order among <key> children; <key> tags after the first
        // `count` are ignored, and other tag names are skipped.
        if (found == count)
            break;
        if (tag->name.compare("key") != 0)
            continue;
        auto key = std::make_unique<XmlfdKey>();
        key->keyNumber = static_cast<std::int16_t>(++found);
        std::int64_t segCount = 0;
        if (!Number(tag->getAttribute("segCount"), segCount) || segCount < 1 ||
            segCount > kMaxSegments)
            return ParseFail(": missing or wrong segCount attribute on <key> tag");
        key->segCount = static_cast<std::int16_t>(segCount);
        const char* duplicate = tag->getAttribute("duplicate");
        // Duplicates are allowed unless the attribute is exactly "false".
        key->duplicates = duplicate == nullptr || std::strcmp(duplicate, "false") != 0;
        for (const auto& child : tag->children) {
            if (child->name.compare("segment") == 0) {
                // Segments beyond segCount are skipped without error.
                if (static_cast<std::int64_t>(key->segments.size()) == segCount)
                    continue;
                std::int64_t offset = 0;
                std::int64_t size = 0;
                // Each segment must lie inside the record: offset 10 with size 5 needs maxRecord
                // of at least 15.
                if (!Number(child->getAttribute("offset"), offset) ||
                    !Number(child->getAttribute("size"), size) || offset < 0 || size <= 0 ||
                    offset + size > maxRecord)
                    return ParseFail(": invalid <segment> tag");
                key->segments.push_back(
                    {static_cast<std::int16_t>(offset), static_cast<std::int16_t>(size)});
            } else if (child->name.compare("part") == 0) {
                // Part names go through ModelName, so "cust-id" is stored as "cust_id".
                const std::string part = ModelName(child->getAttribute("name"));
                if (part.empty())
                    return ParseFail(": invalid <part> tag");
                key->parts.push_back(part);
            }
        }
        if (key->parts.empty())
            return ParseFail(": key with no part");
        keys.push_back(std::move(key));
    }
    // Fewer <key> tags than keyCount fails, with the number found passed as the native code.
    if (found < count)
        return ParseFail(": Invalid key number", found);
    return true;
}

bool Xmlfd::ReadConditions(const PXmlTag& root)
{
    // Only the first <conditions> child is read; without one the table has no conditions.
    const PXmlTag* list = root.FirstChild("conditions");
    if (list == nullptr)
        return true;
    if (list->children.size() > static_cast<std::size_t>(kMaxConditions)) {
        Fail(": more than 999 conditions");
        return false;
    }
    // conditionCount is set from the child count before any condition is read; ReadField later
    // checks field condition numbers against it.
    conditionCount = static_cast<std::int16_t>(list->children.size());
    for (const auto& tag : list->children)
        if (!ReadCondition(*tag))
            return false;
    return true;
}

bool Xmlfd::ReadCondition(const PXmlTag& tag)
{
    const std::string tagName = tag.name.gets();
    if (tagName != "condition" && tagName != "and" && tagName != "or") {
        Fail((": unknown tag <" + tagName + "> in <conditions> tag").c_str());
        return false;
    }
    std::int64_t number = 0;
    if (!Number(tag.getAttribute("number"), number) || number < 1 || number > kMaxConditions) {
        Fail(": condition row not found");
        return false;
    }
    const std::string which = ": condition " + std::to_string(number);
    auto cond = std::make_unique<xfdCond>();
    cond->number = static_cast<std::int16_t>(number);
    const char* op = tag.getAttribute("op");
    std::string opText = op != nullptr ? op : "";
    // For <and> and <or> the tag name is the op, overriding any op attribute; <condition> takes
    // its op attribute.
    if (tagName != "condition")
        opText = tagName;
    if (opText == "and" || opText == "or") {
        cond->kind = opText == "and" ? COND_AND : COND_OR;
        std::int64_t a = 0;
        std::int64_t b = 0;
        // Both operands must be condition numbers in 1..999.
        if (!Number(tag.getAttribute("left"), a) || !Number(tag.getAttribute("right"), b) ||
            a < 1 || a > kMaxConditions || b < 1 || b > kMaxConditions) {
            Fail((which + ": " + opText + " needs the condition numbers left and right").c_str());
            return false;
        }
        cond->operandA = static_cast<std::int16_t>(a);
        cond->operandB = static_cast<std::int16_t>(b);
    } else {
        static const struct {
            const char* op;
            std::int16_t kind;
        } kinds[] = {{"eq", COND_EQUAL}, {"gt", COND_GREATER}, {"ge", COND_GREATER_EQUAL},
            {"lt", COND_LESS}, {"le", COND_LESS_EQUAL}, {"ne", COND_NOT_EQUAL},
            {"other", COND_OTHER}};
        // Exact match against the table; an op matching no entry leaves kind at 0 and fails below.
        for (const auto& k : kinds)
            if (opText == k.op)
                cond->kind = k.kind;
        if (cond->kind == 0) {
            Fail((which + ": unknown op \"" + opText + "\"").c_str());
            return false;
        }
        const std::string field = ModelName(tag.getAttribute("name"));
        if (field.empty()) {
            Fail((which + ": missing or invalid field name").c_str());
            return false;
        }
        cond->fieldName.puts(field.c_str());
        // Only comparisons need a value: it must be non-empty and free of bytes below 32, such as
        // tabs or line feeds from the element text; "other" keeps no value.
        if (cond->kind != COND_OTHER) {
            if (tag.value.empty()) {
                Fail((which + ": no value to compare").c_str());
                return false;
            }
            for (const char c : tag.value)
                if (static_cast<unsigned char>(c) < 32) {
                    Fail((which + ": control character in the value").c_str());
                    return false;
                }
            cond->value.puts(tag.value.c_str());
        }
    }
    // Any condition naming a table sets namedConditions, which makes Read call BuildWhereTexts.
    if (const char* table = tag.getAttribute("table"); table != nullptr && table[0] != '\0') {
        const std::string tableName = ModelName(table);
        if (tableName.empty()) {
            Fail((which + ": invalid table name").c_str());
            return false;
        }
        cond->tableName.puts(tableName.c_str());
        namedConditions = true;
    }
    conditions.AddItem(cond.release());
    return true;
}

bool Xmlfd::ReadFieldList(const PXmlTag& parent, std::int64_t base, const std::string& suffix)
{
    // Children other than <field> and <occurs> are ignored, so <key> and <conditions> under
    // <table> do not disturb field reading; the first failure stops the walk.
    for (const auto& tag : parent.children) {
        if (tag->name.compare("field") == 0) {
            if (!ReadField(*tag, base, suffix))
                return false;
        } else if (tag->name.compare("occurs") == 0) {
            if (!ReadOccurs(*tag, base, suffix))
                return false;
        }
    }
    return true;
}

bool Xmlfd::ReadField(const PXmlTag& tag, std::int64_t base, const std::string& suffix)
{
    // Every <field>, groups included, counts toward kMaxExpandedFields, which bounds the work
    // nested OCCURS can multiply.
    if (++expandedFields > kMaxExpandedFields) {
        Fail(": too many fields");
        return false;
    }
    // A group: its fields are read in its place; it is no column itself.
    for (const auto& child : tag.children)
        if (child->name.compare("field") == 0 || child->name.compare("occurs") == 0)
            return ReadFieldList(tag, base, suffix);

    const char* rawName = tag.getAttribute("name");
    const char* type = tag.getAttribute("type");
    std::int64_t offset = 0;
    std::int64_t size = 0;
    // name, type, offset and size are required, with size in 1..kMaxRecord.
    if (rawName == nullptr || type == nullptr || !Number(tag.getAttribute("offset"), offset) ||
        !Number(tag.getAttribute("size"), size) || offset < 0 || size <= 0 || size > kMaxRecord) {
        Fail((std::string(": malformed <field> tag") + (rawName != nullptr ? " " : "") +
            (rawName != nullptr ? rawName : ""))
                 .c_str());
        return false;
    }
    // The suffix from enclosing OCCURS is appended before ModelName: "amt" in the second
    // repetition becomes "amt_2".
    const std::string fieldName = ModelName((std::string(rawName) + suffix).c_str());
    const std::string named = ": field " + std::string(rawName) + suffix;
    if (fieldName.empty()) {
        Fail((named + ": invalid name").c_str());
        return false;
    }
    const std::int32_t code = TypeCode(type);
    // digits defaults to size, so a 7-byte display field holds 7 digits unless the digits
    // attribute says otherwise.
    std::int64_t digits = size;
    std::int64_t scale = 0;
    std::int64_t condition = 0;
    if ((tag.getAttribute("digits") != nullptr && !Number(tag.getAttribute("digits"), digits)) ||
        !DigitsFit(code, size, digits)) {
        Fail((named + ": digits do not fit its size").c_str());
        return false;
    }
    if ((tag.getAttribute("scale") != nullptr && !Number(tag.getAttribute("scale"), scale)) ||
        scale < 0 || scale > digits) {
        Fail((named + ": invalid scale").c_str());
        return false;
    }
    // condition must lie in 0..conditionCount, which is known because conditions are read before
    // fields.
    if ((tag.getAttribute("condition") != nullptr &&
            !Number(tag.getAttribute("condition"), condition)) ||
        condition < 0 || condition > conditionCount) {
        Fail((named + ": unknown condition").c_str());
        return false;
    }
    // base is the start of the enclosing OCCURS repetition: offset 2 in repetition 3 of size 10
    // gives base 20 and at 22.
    const std::int64_t at = base + offset;
    if (at + size > maxRecord) {
        Fail((named + " ends past the record").c_str());
        return false;
    }
    // For variable-length records fieldsEnd tracks the furthest field end; hidden fields count
    // too, since this runs before the hidden check.
    if (maxRecord != minRecord && at + size > fieldsEnd)
        fieldsEnd = static_cast<std::int32_t>(at + size);
    // Hidden fields are fully validated and bound the record, but become no column.
    if (const char* hidden = tag.getAttribute("hidden");
        hidden != nullptr && std::strcmp(hidden, "true") == 0)
        return true;

    std::string mask;
    bool hasMask = false;
    // The format attribute gives the date mask when present; otherwise digits 6, 7 or 8 pick
    // YYMMDD, YYYMMDD or YYYYMMDD (8 picks defaults[2]), and other digit counts get no mask.
    if (const char* dbtype = tag.getAttribute("dbtype");
        dbtype != nullptr && std::strcmp(dbtype, "date") == 0) {
        if (const char* format = tag.getAttribute("format")) {
            mask = format;
            hasMask = true;
        } else if (digits >= 6 && digits <= 8) {
            static const char* const defaults[] = {"YYMMDD", "YYYMMDD", "YYYYMMDD"};
            mask = defaults[digits - 6];
            hasMask = true;
        }
    }
    auto* column = new Attribute(fieldName.c_str(), nullptr, 0);
    column->offset = static_cast<std::uint32_t>(at);
    column->InToTtype(static_cast<std::int32_t>(size), code, static_cast<std::int32_t>(digits),
        static_cast<std::int16_t>(scale));
    column->length = static_cast<std::int32_t>(size);
    column->setDateFmt(hasMask ? mask.c_str() : nullptr);
    column->condition = static_cast<std::int16_t>(condition);
    fields.AddItem(new efdField(column, column->condition, this));
    return true;
}

bool Xmlfd::ReadOccurs(const PXmlTag& tag, std::int64_t base, const std::string& suffix)
{
    // number may be 0, giving no repetitions, and size may be 0, which puts every repetition at
    // the same offset.
    std::int64_t count = 0;
    std::int64_t size = 0;
    if (!Number(tag.getAttribute("number"), count) || !Number(tag.getAttribute("size"), size) ||
        count < 0 || count > kMaxOccurs || size < 0 || size > kMaxRecord) {
        Fail(": malformed <occurs> tag");
        return false;
    }
    // Repetition i starts at base + (i-1)*size and appends "_i"; nested OCCURS stack suffixes,
    // e.g. "_2_1".
    for (std::int64_t i = 1; i <= count; ++i) {
        // Each repetition also counts toward the limit, so a huge count stops at
        // kMaxExpandedFields even when it holds no fields.
        if (++expandedFields > kMaxExpandedFields) {
            Fail(": too many fields");
            return false;
        }
        if (!ReadFieldList(tag, base + (i - 1) * size, suffix + "_" + std::to_string(i)))
            return false;
    }
    return true;
}

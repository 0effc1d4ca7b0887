// PXmlFile: parsing the XML subset of dictionaries into a tree of PXmlTag.
#include "dict/xml_parser.h"

#include <cstring>

namespace {

// Names start with an ASCII letter and continue with letters, digits and '_'; '-', ':' and '.' end
// a name.
bool IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(int c)
{
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

const char* XmlStatusText(std::int32_t status)
{
    static const char* const texts[] = {"Success", "Invalid name", "Invalid attribute",
        "Invalid quoted string", "Syntax error", "Unclosed tag"};
    // Codes outside 0..XML_UNCLOSED_TAG get a fixed text instead of indexing past the table.
    if (status < 0 || status > XML_UNCLOSED_TAG)
        return "Unknown error";
    return texts[status];
}

const char* PXmlTag::getAttribute(const char* key) const
{
    // With repeated keys the first one wins.
    for (const auto& attribute : attributes)
        if (std::strcmp(attribute->key.gets(), key) == 0)
            return attribute->value.gets();
    return nullptr;
}

const PXmlTag* PXmlTag::FirstChild(const char* childName) const
{
    for (const auto& child : children)
        if (std::strcmp(child->name.gets(), childName) == 0)
            return child.get();
    return nullptr;
}

PXmlFile::PXmlFile(const char* text, std::size_t length)
    : data(text != nullptr ? text : ""), size(text != nullptr ? length : 0)
{
    if (size > kMaxText) {
        Error(root, XML_SYNTAX_ERROR, "Document too large", 1);
        return;
    }
    ParseDocument();
}

int PXmlFile::getChar()
{
    // A 0 byte ends the text like the end of `length`; reading past the end keeps returning -1.
    if (position >= size || data[position] == '\0')
        return -1;
    const auto c = static_cast<unsigned char>(data[position++]);
    if (c == '\n')
        ++lineNumber;
    return c;
}

void PXmlFile::ungetChar(int c)
{
    // -1 is never stepped back, so the end stays the end; stepping back over '\n' undoes its line
    // count.
    if (c < 0 || position == 0)
        return;
    --position;
    if (c == '\n')
        --lineNumber;
}

bool PXmlFile::Error(PXmlTag& tag, std::int32_t status, const char* detail, std::int32_t atLine)
{
    // Marking every ancestor makes root.status nonzero whatever depth the error occurred at.
    for (PXmlTag* t = &tag; t != nullptr; t = t->parent)
        t->status = status;
    // root.line starts at 0 and lineNumber at 1, so only the first error sets line, message and
    // detail; later ones change only statuses.
    if (root.line == 0) {
        root.line = atLine != 0 ? atLine : lineNumber;
        root.message.puts(XmlStatusText(status));
        root.detail.puts(detail);
    }
    return false;
}

void PXmlFile::ParseDocument()
{
    // Up to the first "<" that does not open "<!": "<!" is skipped, and the
    // skipping goes on.
    for (;;) {
        int c = getChar();
        if (c < 0)
            return; // an empty document
        if (c != '<')
            continue;
        c = getChar();
        if (c == '!')
            continue;
        ungetChar(c);
        break;
    }
    // The root is depth 1, so kMaxDepth allows 32 nested levels.
    ParseTag(root, 1);
}

bool PXmlFile::ReadName(PXmlTag& tag, PString& out)
{
    std::string text;
    int c = getChar();
    if (!IsLetter(c))
        return Error(tag, XML_INVALID_NAME, "Expected alphabetic char");
    while (IsNameChar(c)) {
        if (text.size() >= kMaxName)
            return Error(tag, XML_INVALID_NAME, "Name too long");
        text += static_cast<char>(c);
        c = getChar();
    }
    // The character after the name is pushed back for the caller.
    ungetChar(c);
    out.puts(text.c_str());
    return true;
}

bool PXmlFile::ReadAttribute(PXmlTag& tag)
{
    auto attribute = std::make_unique<PXmlKeyValue>();
    if (!ReadName(tag, attribute->key))
        return false;
    // No spaces are accepted around '='; either quote may delimit the value, and the other one may
    // appear inside it.
    if (getChar() != '=')
        return Error(tag, XML_INVALID_ATTRIBUTE, "Expected '=' char");
    const int quote = getChar();
    if (quote != '"' && quote != '\'')
        return Error(tag, XML_INVALID_ATTRIBUTE, "Expected quote");
    std::string text;
    for (;;) {
        const int c = getChar();
        if (c == quote)
            break;
        // End of text (-1) or any control byte before the closing quote fails, so a value cannot
        // span lines; no escapes are decoded.
        if (c < 32)
            return Error(tag, XML_INVALID_QUOTED_STRING, "Missing final quote");
        text += static_cast<char>(c);
    }
    attribute->value.puts(text.c_str());
    tag.attributes.push_back(std::move(attribute));
    return true;
}

bool PXmlFile::ParseTag(PXmlTag& tag, int depth)
{
    // startLine lets an unclosed tag be reported at the line where it opened.
    tag.startLine = lineNumber;
    if (depth > kMaxDepth)
        return Error(tag, XML_SYNTAX_ERROR, "Tags nested too deeply");
    if (!ReadName(tag, tag.name))
        return false;
    for (;;) {
        int c = getChar();
        // Any byte up to 32 counts as white space; attributes are read while the next non-space
        // byte is a letter.
        while (c >= 0 && c <= 32)
            c = getChar();
        ungetChar(c);
        if (!IsLetter(c))
            break;
        if (!ReadAttribute(tag))
            return false;
    }
    int c = getChar();
    if (c == '/') {
        if (getChar() == '>')
            return true;
        return Error(tag, XML_INVALID_NAME, "Missing final '>'");
    }
    if (c != '>')
        return Error(tag, XML_INVALID_NAME, "Missing final '>'");
    return ParseContent(tag, depth);
}

bool PXmlFile::SkipComment(PXmlTag& tag)
{
    // After "<!--": up to and including "-->".
    int dashes = 0;
    for (;;) {
        const int c = getChar();
        if (c < 0)
            return Error(tag, XML_UNCLOSED_TAG, "Missing final '>' char", tag.startLine);
        if (c == '>' && dashes >= 2)
            return true;
        // dashes counts the run of '-' just read, so "-->" and "--->" end the comment while "- ->"
        // does not.
        dashes = c == '-' ? dashes + 1 : 0;
    }
}

bool PXmlFile::ParseContent(PXmlTag& tag, int depth)
{
    static const struct {
        const char* name; // without '&', with ';'
        char character;
    } escapes[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    for (;;) {
        int c = getChar();
        if (c < 0)
            return Error(tag, XML_UNCLOSED_TAG, "Missing final '>' char", tag.startLine);
        if (c == '&') {
            // At most five characters, the last one ';'.
            std::string name;
            // "&amp;" reads "amp;"; "&nbsp;" reads "nbsp;" and fails as unknown, as does text
            // ending before the ';'.
            while (name.size() < 5 && (name.empty() || name.back() != ';')) {
                c = getChar();
                if (c < 0)
                    break;
                name += static_cast<char>(c);
            }
            bool known = false;
            for (const auto& escape : escapes)
                if (name == escape.name) {
                    tag.value += escape.character;
                    known = true;
                    break;
                }
            if (!known)
                return Error(tag, XML_SYNTAX_ERROR, "Unknown escape sequence");
            continue;
        }
        if (c != '<') {
            // Character data between children is concatenated into one value, white space
            // included.
            tag.value += static_cast<char>(c);
            continue;
        }
        c = getChar();
        if (c == '/') {
            PString closing;
            if (!ReadName(tag, closing))
                return false;
            // The closing name must equal the open tag's; white space is allowed before its '>'.
            if (closing.compare(tag.name) != 0)
                return Error(tag, XML_SYNTAX_ERROR, "Invalid closure tag");
            c = getChar();
            while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                c = getChar();
            if (c != '>')
                return Error(tag, XML_SYNTAX_ERROR, "Missing final '>' char");
            return true;
        }
        if (c == '!') {
            // Only "<!--" comments are accepted inside content.
            if (getChar() != '-' || getChar() != '-')
                return Error(tag, XML_SYNTAX_ERROR, "Unknown tag type");
            if (!SkipComment(tag))
                return false;
            continue;
        }
        ungetChar(c);
        // The child links to this tag as parent so its errors reach the root.
        auto child = std::make_unique<PXmlTag>(&tag);
        if (!ParseTag(*child, depth + 1))
            return false; // the child goes; its error is already on the root
        tag.children.push_back(std::move(child));
    }
}

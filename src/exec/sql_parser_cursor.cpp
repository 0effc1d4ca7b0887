// SqlParser: the cursor name of a statement — the one SQLSetCursorName gives
// it, else a name of its own ("SQL_CUR" and a number) — and the lookup of a
// cursor by name for positioned UPDATE and DELETE (WHERE CURRENT OF) among
// the statements of the connection.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "dict/data_base.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "values/sql_lengths.h"

namespace {

// The longest cursor name a statement takes.
constexpr std::size_t kMaxCursorName = 18;

bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool startsWith(const std::string& name, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (name.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

PString SqlParser::GeneratedCursorName()
{
    static std::atomic<std::uint32_t> next {0};
    return PString("SQL_CUR") + ToPString(static_cast<std::int32_t>(++next % 100000000u));
}

std::int32_t SqlParser::SetCursorName(const char* name, std::int32_t length)
{
    if (name == nullptr || (length < 0 && length != SQL_NTS)) {
        PrintError(ERR_BUFFER_LENGTH, "");
        return -1;
    }
    const std::string wanted = length == SQL_NTS
        ? std::string(name)
        : std::string(name, strnlen(name, static_cast<std::size_t>(length)));
    // An identifier of its own: a letter, then letters, digits and '_';
    // names beginning SQLCUR or SQL_CUR are those the statements make.
    bool valid = !wanted.empty() && wanted.size() <= kMaxCursorName &&
        std::isalpha(static_cast<unsigned char>(wanted[0])) != 0 && !startsWith(wanted, "SQLCUR") &&
        !startsWith(wanted, "SQL_CUR");
    for (char c : wanted)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_');
    if (!valid) {
        PrintError(ERR_CURSOR_NAME, "Invalid cursor name <" + PString(wanted.c_str()) + ">");
        return -1;
    }
    if (FindCursor(PString(wanted.c_str())) != nullptr) {
        PrintError(ERR_CURSOR_DUPLICATE,
            "Cursor name <" + PString(wanted.c_str()) + "> is used by another statement");
        return -1;
    }
    cursorName.puts(wanted.c_str());
    return 0;
}

std::int32_t SqlParser::GetCursorName(PString& name)
{
    name = cursorName;
    return 0;
}

SqlParser* SqlParser::FindCursor(const PString& name) const
{
    if (dataBase == nullptr)
        return nullptr;
    for (PListItem* node = dataBase->statements.FirstItem(); node != nullptr; node = node->next) {
        auto* other = static_cast<SqlParser*>(node->object);
        if (other != this && sameName(other->cursorName.gets(), name.gets()))
            return other;
    }
    return nullptr;
}

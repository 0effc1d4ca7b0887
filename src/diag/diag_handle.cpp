// The handle bases of the diagnostic queue.
#include "diag/diag_handle.h"

#include "base/pstring.h"
#include "diag/error_queue.h"

DiagEnvironment::~DiagEnvironment()
{
    DelError(this, nullptr, nullptr);
}

DiagConnection::~DiagConnection()
{
    DelError(nullptr, this, nullptr);
}

DiagStatement::~DiagStatement()
{
    DelError(nullptr, nullptr, this);
}

DiagStatement* DiagStatement::Outermost()
{
    // DiagParent is followed up to the statement with no parent.
    DiagStatement* statement = this;
    // The depth bound keeps a cyclic parent chain from hanging the process.
    for (int depth = 0; depth < 10000; ++depth) {
        DiagStatement* parent = statement->DiagParent();
        if (parent == nullptr)
            break;
        statement = parent;
    }
    return statement;
}

void DiagStatement::PrintError(std::int32_t number, const char* text, std::int32_t native)
{
    PString prefixed;
    DiagStatement* statement = this;
    // "(subquery)" is added once per level of nesting: a statement two levels down gives
    // "(subquery)(subquery)" before its text. The record is raised on the outermost statement.
    for (int depth = 0; depth < 10000; ++depth) {
        DiagStatement* parent = statement->DiagParent();
        if (parent == nullptr)
            break;
        prefixed += "(subquery)";
        statement = parent;
    }
    prefixed += text;
    ::PrintError(nullptr, nullptr, statement, number, prefixed.gets(), native);
}

void DiagStatement::PrintError(std::int32_t number, const PString& text, std::int32_t native)
{
    // The text's characters are forwarded to the overload above.
    PrintError(number, text.gets(), native);
}

// SqlParser: construction on a connection, registration in its statement
// list and removal from it.
#include "exec/sql_parser.h"

#include "dict/data_base.h"

SqlParser::SqlParser(DataBase* dataBase_, SqlParser* parent_) : dataBase(dataBase_), parent(parent_)
{
    if (dataBase != nullptr && parent == nullptr)
        dataBase->statements.AddItem(this);
}

SqlParser::~SqlParser()
{
    if (dataBase == nullptr || parent != nullptr)
        return;
    for (SqlParser* s = dataBase->statements.GetFirst(); s != nullptr;
         s = dataBase->statements.GetNext())
        if (s == this) {
            dataBase->statements.DeleteCurrent();
            break;
        }
}

DiagConnection* SqlParser::DiagConnectionOf() const
{
    return dataBase;
}

std::int32_t SqlParser::ClearExec()
{
    return 0;
}

// Environment: its list of connections.
#include "odbc/environment.h"

#include "dict/data_base.h"

Environment::~Environment()
{
    // The connections outlive the environment: they must not keep pointing at it.
    for (PListItem* node = connections.FirstItem(); node != nullptr; node = node->next) {
        auto* connection = static_cast<DataBase*>(node->object);
        if (connection->environment == this)
            connection->environment = nullptr;
    }
    connections.RemoveAll();
}

void Environment::AddConnection(DataBase* connection)
{
    if (connection != nullptr)
        connections.AddItem(connection);
}

void Environment::RemoveConnection(DataBase* connection)
{
    for (PObject* o = connections.GetFirst(); o != nullptr; o = connections.GetNext())
        if (o == connection) {
            connections.DeleteCurrent();
            return;
        }
}

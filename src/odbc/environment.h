// Environment: the ODBC environment handle. It knows its ODBC version (2 or 3)
// and lists its connections without owning them.
//
// Life: made by SQLAllocEnv, connections join its list in SQLAllocConnect and
// leave it in SQLFreeConnect, deleted by SQLFreeEnv. Deleting it leaves its
// connections alive; they then have no environment.
#pragma once

#include <cstdint>

#include "base/plist.h"
#include "diag/diag_handle.h"

class DataBase;

class Environment : public DiagEnvironment {
    P_CLASS_IDENTITY(Environment, DiagEnvironment)

public:
    Environment() = default;
    ~Environment() override;

    std::int32_t OdbcVersion() const override { return odbcVersion; }

    // Adds a connection to the list; removes it (absent ones are ignored).
    void AddConnection(DataBase* connection);
    void RemoveConnection(DataBase* connection);

    std::int32_t odbcVersion = 2;
    PList connections; // DataBase objects, not owned
};

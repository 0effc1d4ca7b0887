// The seam between the diagnostic queue and the handle classes.
//
// Diagnostics sit below the dictionary, value and SQL layers, while the
// handle classes sit above them: Environment derives from DiagEnvironment,
// DataBase (the connection) from DiagConnection and SqlParser (the statement)
// from DiagStatement. The queue keeps pointers to these bases and learns what
// it needs through their virtual operations:
//   - the ODBC version of an environment (2 or 3), which picks the SQLSTATE form;
//   - the environment of a connection and the connection of a statement;
//   - the parent of a sub-statement (a subquery or UNION branch), so that its
//     diagnostics go to the outermost statement.
// Each base derives from PObject, so the handle object is still one PObject
// with a single identity chain (Environment -> DiagEnvironment -> PObject).
// Destroying a handle deletes the diagnostics still queued for it.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"

class DiagEnvironment : public PObject {
    P_CLASS_IDENTITY(DiagEnvironment, PObject)

public:
    DiagEnvironment() = default;
    DiagEnvironment(const DiagEnvironment&) = delete;
    DiagEnvironment& operator=(const DiagEnvironment&) = delete;
    ~DiagEnvironment() override;

    // 2 or 3.
    virtual std::int32_t OdbcVersion() const = 0;
};

class DiagConnection : public PObject {
    P_CLASS_IDENTITY(DiagConnection, PObject)

public:
    DiagConnection() = default;
    DiagConnection(const DiagConnection&) = delete;
    DiagConnection& operator=(const DiagConnection&) = delete;
    ~DiagConnection() override;

    // The environment the connection was made on, or null.
    virtual DiagEnvironment* DiagEnvironmentOf() const = 0;
};

class DiagStatement : public PObject {
    P_CLASS_IDENTITY(DiagStatement, PObject)

public:
    DiagStatement() = default;
    DiagStatement(const DiagStatement&) = delete;
    DiagStatement& operator=(const DiagStatement&) = delete;
    ~DiagStatement() override;

    // The connection the statement belongs to, or null.
    virtual DiagConnection* DiagConnectionOf() const = 0;
    // The statement this one is a subquery or UNION branch of, or null.
    virtual DiagStatement* DiagParent() const = 0;

    // The outermost statement: this one when it has no parent.
    DiagStatement* Outermost();

    // Queues a diagnostic for this statement. In a sub-statement the text gets
    // "(subquery)" in front once per level of nesting and the record goes to
    // the outermost statement.
    void PrintError(std::int32_t number, const char* text, std::int32_t native = 0);
    void PrintError(std::int32_t number, const PString& text, std::int32_t native = 0);
};

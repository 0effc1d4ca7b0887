// Small stand-ins for the environment, connection and statement classes,
// enough for the diagnostic queue's seam.
#pragma once

#include "diag/diag_handle.h"

// Reports whatever version it was built with, 2 unless a test passes another, through the same
// override the real environment class provides.
struct FakeEnvironment : DiagEnvironment {
    explicit FakeEnvironment(std::int32_t version_ = 2) : version(version_) { }
    std::int32_t OdbcVersion() const override { return version; }
    std::int32_t version;
};

struct FakeConnection : DiagConnection {
    // Holds the environment pointer it was given and hands it back unchanged, so a null
    // environment ends a lookup chain at the connection.
    explicit FakeConnection(FakeEnvironment* env_ = nullptr) : env(env_) { }
    DiagEnvironment* DiagEnvironmentOf() const override { return env; }
    FakeEnvironment* env;
};

// Both pointers default to null: a statement may have no connection, and one with no parent is the
// top of its parent chain.
struct FakeStatement : DiagStatement {
    explicit FakeStatement(FakeConnection* conn_ = nullptr, FakeStatement* parent_ = nullptr)
        : conn(conn_), parent(parent_)
    {
    }
    DiagConnection* DiagConnectionOf() const override { return conn; }
    DiagStatement* DiagParent() const override { return parent; }
    FakeConnection* conn;
    FakeStatement* parent;
};

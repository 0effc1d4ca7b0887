// Subquery: the seam between a search condition and the statement of an
// EXISTS test. The condition parser sits below the statement parser, so it
// reaches the statement only through these two interfaces: the statement that
// owns a condition hands a SubqueryFactory to its Where, and each EXISTS node
// owns the Subquery the factory made for it.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"

class Subquery : public PObject {
    P_CLASS_IDENTITY(Subquery, PObject)

public:
    Subquery() = default;
    Subquery(const Subquery&) = delete;
    Subquery& operator=(const Subquery&) = delete;
    ~Subquery() override = default;

    // Runs the subquery afresh (so that a correlated one sees the outer
    // statement's current values) and fetches its first row: 0 with `found` 1
    // for a row and 0 for no data; -1 after the subquery queued a diagnostic.
    virtual std::int32_t Exists(std::int32_t& found) = 0;
    // The highest join order among the outer statement's table instances whose
    // columns the subquery refers to; 0 when it refers to none. The test is not
    // decidable before the table instance of that order is current.
    virtual std::int32_t OuterOrder() = 0;
    // The subquery statement's pre-execution checks: 0, or -1 after a diagnostic.
    virtual std::int32_t Verify() = 0;
};

class SubqueryFactory {
public:
    virtual ~SubqueryFactory() = default;

    // Parses `text` (a complete SELECT) as a statement nested in this one.
    // Returns the new subquery, owned by the caller, or null after a
    // diagnostic was queued.
    virtual Subquery* ParseSubquery(const PString& text) = 0;
};

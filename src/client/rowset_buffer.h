// RowsetBuffer: the values of a rowset that came in the compact form (one
// octet sequence, layout in rpc/rowset_layout.h), checked once when taken and
// then read in place: each value as its indicator and a ValueView of its
// bytes, without an object per value.
//
// Call order: take() (or clear()), then rows()/cell()/value() until the next
// take(). Views returned by cell() stay valid until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/column_value.h"

struct Principal;

class RowsetBuffer {
public:
    struct Cell {
        std::int32_t indicator = 0; // length, or negative for NULL
        ValueView value;            // the bytes carried: none for NULL
    };

    // Takes the bytes of `octets` (left empty) as the values of `rows` rows
    // of `columns` columns. False with `error` set, and nothing held, when
    // they do not follow the layout: a wrong format octet or column count, a
    // C type the form does not carry, a count past the end, a fixed-size
    // value of another size, bytes left over.
    bool take(Principal& octets, std::size_t columns, std::size_t rows, std::string& error);
    // The same from a copy of `size` bytes.
    bool take(const unsigned char* bytes, std::size_t size, std::size_t columns, std::size_t rows,
        std::string& error);
    void clear();

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return types_.size(); }
    // The C type column `column` (0-based) is carried in.
    std::int16_t cType(std::size_t column) const { return types_[column]; }
    // Value `column` of row `row` (both 0-based, within the counts). A
    // fixed-size value that carried no bytes reads as zero.
    Cell cell(std::size_t row, std::size_t column) const;
    // A copy of the same value (its kind from the column's C type).
    ColumnValue value(std::size_t row, std::size_t column) const;

private:
    struct Free {
        void operator()(unsigned char* bytes) const;
    };
    bool check(std::size_t columns, std::size_t rows, std::string& error);

    std::unique_ptr<unsigned char, Free> bytes_;
    std::size_t size_ = 0;
    std::size_t rows_ = 0;
    std::vector<std::int16_t> types_;
    std::vector<ColumnValue::Kind> kinds_;
    std::vector<std::uint32_t> fixed_; // per column: bytes of a fixed-size value, else 0
    std::vector<std::size_t> offsets_; // rows x columns: where each value's head is
};

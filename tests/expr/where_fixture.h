// A small in-memory statement for the condition tests, the fuzz entry and the
// benchmark: two table instances T (join order 1) and U (order 2) whose
// columns are StmtAttr values bound into record buffers, a scope that resolves
// their names and records diagnostics, and a subquery factory whose subqueries
// answer from settings.
//
// T: QTY zoned S9(5) trailing sign, PRICE packed S9(5)V99, NAME alpha X(10),
//    DT alpha X(8) with the date mask YYYYMMDD, CODE alpha X(6), NOTE zoned
//    9(3). U: K zoned 9(3), KS zoned 9V99 (the bytes of K, another scale),
//    UCODE alpha X(6).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "diag/errors.h"
#include "expr/expr_scope.h"
#include "expr/subquery.h"
#include "expr/where.h"
#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace where_test {

struct Diagnostic {
    std::int32_t number;
    std::string text;
};

// A subquery whose answers are set by the test.
class FakeSubquery : public Subquery {
public:
    std::int32_t Exists(std::int32_t& found) override
    {
        ++runs;
        found = *rowFound;
        return *fails ? -1 : 0;
    }
    std::int32_t OuterOrder() override { return outerOrder; }
    std::int32_t Verify() override { return *verifyFails ? -1 : 0; }

    const std::int32_t* rowFound = nullptr;
    const bool* fails = nullptr;
    const bool* verifyFails = nullptr;
    std::int32_t outerOrder = 0;
    std::int32_t runs = 0;
};

// Makes FakeSubquery objects; every subquery made answers from the factory's
// current settings, so a test can change them between evaluations.
class FakeSubqueries : public SubqueryFactory {
public:
    Subquery* ParseSubquery(const PString& text) override
    {
        texts.emplace_back(text.gets(), static_cast<std::size_t>(text.length()));
        if (refuse)
            return nullptr;
        auto* subquery = new FakeSubquery;
        subquery->rowFound = &found;
        subquery->fails = &fails;
        subquery->verifyFails = &verifyFails;
        subquery->outerOrder = outerOrder;
        return subquery;
    }

    std::vector<std::string> texts;
    std::int32_t found = 1;
    bool fails = false;
    bool verifyFails = false;
    bool refuse = false;
    std::int32_t outerOrder = 0;
};

class Row : public ExprScope {
public:
    // Opaque table-instance handles: only the scope looks behind them.
    StmtRel* const t = reinterpret_cast<StmtRel*>(&relT);
    StmtRel* const u = reinterpret_cast<StmtRel*>(&relU);

    Row()
    {
        add("QTY", t, T_ZONED, 5, 0, SIGN_TRAILING);
        add("PRICE", t, T_PACKED, 7, 2, SIGN_TRAILING);
        add("NAME", t, T_ALPHA, 10, 0, SIGN_NONE);
        add("DT", t, T_ALPHA, 8, 0, SIGN_NONE, "YYYYMMDD");
        add("CODE", t, T_ALPHA, 6, 0, SIGN_NONE);
        add("NOTE", t, T_ZONED, 3, 0, SIGN_NONE);
        add("K", u, T_ZONED, 3, 0, SIGN_NONE);
        add("KS", u, T_ZONED, 3, 2, SIGN_NONE);
        add("UCODE", u, T_ALPHA, 6, 0, SIGN_NONE);
        for (auto& column : columns)
            column.value->setBuffer(record(column.rel).data(), recordLength(column.rel));
    }

    // Stores a value given as text into a column; null makes it NULL.
    void Set(const char* name, const char* text)
    {
        StmtAttr* value = find(name);
        if (text == nullptr)
            value->setNullBuffer();
        else
            value->FromString(text);
    }

    StmtAttr* Column(const char* name) { return find(name); }
    std::vector<std::uint8_t>& Record(StmtRel* rel) { return record(rel); }

    // ExprScope.
    void ExprError(std::int32_t number, const PString& text) override
    {
        diagnostics.push_back({number, std::string(text.gets())});
    }
    StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum) override
    {
        for (auto& c : columns) {
            if (c.name != column.gets())
                continue;
            const char* table = c.rel == t ? "T" : "U";
            if (qualifier.length() > 0 && qualifier.compare(table) != 0)
                continue;
            qualifier = table;
            if (rel != nullptr)
                *rel = c.rel;
            return c.value.get();
        }
        ExprError(ERR_COLUMN_NOT_FOUND, PString("Column not found ") + column);
        return nullptr;
    }
    StmtAttr* NewParam() override
    {
        ExprError(ERR_SYNTAX, "No parameters here");
        return nullptr;
    }
    DataBase* ScopeDataBase() const override { return const_cast<DataBase*>(&db); }
    PString StmtRelName(const StmtRel* rel) const override { return rel == t ? "T" : "U"; }
    std::int32_t StmtRelOrder(const StmtRel* rel) const override
    {
        return rel == t ? orderT : orderU;
    }
    bool FieldExists(StmtAttr& column) override { return &column != missing; }
    std::time_t StatementTime() override { return 0; }

    // Lexes, classifies and parses `text` into `where`: the Parse result, or
    // -2 when the lexer already refused the text.
    std::int32_t Parse(Where& where, const std::string& text, LexSource source = LexSource::Client)
    {
        lexers.push_back(
            std::make_unique<Lex>(text.data(), static_cast<std::int32_t>(text.size()), source));
        Lex& lex = *lexers.back();
        if (lex.Fault() != LexFault::None)
            return -2;
        ClassifyTokens(lex);
        if (lex.Fault() != LexFault::None)
            return -2;
        return where.Parse(lex, nullptr);
    }

    std::unique_ptr<Where> NewWhere(SubqueryFactory* subqueries = nullptr)
    {
        return std::make_unique<Where>(this, &ExprScope::GetTableName, 0, subqueries);
    }

    std::string LastError() const
    {
        return diagnostics.empty() ? std::string("<none>") : diagnostics.back().text;
    }

    DataBase db;
    std::vector<Diagnostic> diagnostics;
    std::int32_t orderT = 1;
    std::int32_t orderU = 2;
    StmtAttr* missing = nullptr; // a column absent from the current record type
    std::vector<std::unique_ptr<Lex>> lexers;

private:
    struct Entry {
        std::string name;
        StmtRel* rel;
        std::unique_ptr<Attribute> attribute;
        std::unique_ptr<StmtAttr> value;
    };

    void add(const char* name, StmtRel* rel, DataType type, std::int32_t digits, std::int16_t scale,
        SignType sign, const char* mask = nullptr)
    {
        auto attribute = std::make_unique<Attribute>(name);
        attribute->sign = sign;
        attribute->setType(type, digits, scale);
        if (mask != nullptr)
            attribute->setDateFmt(mask);
        std::uint32_t& end = rel == t ? endT : endU;
        attribute->offset = end;
        end += static_cast<std::uint32_t>(attribute->length);
        auto value = std::make_unique<StmtAttr>(&db, attribute.get(), rel);
        columns.push_back({name, rel, std::move(attribute), std::move(value)});
        record(rel).assign(end, ' ');
    }
    StmtAttr* find(const char* name)
    {
        for (auto& c : columns) {
            if (c.name == name)
                return c.value.get();
        }
        return nullptr;
    }
    std::vector<std::uint8_t>& record(StmtRel* rel) { return rel == t ? recordT : recordU; }
    std::int32_t recordLength(StmtRel* rel)
    {
        return static_cast<std::int32_t>(record(rel).size());
    }

    char relT = 0;
    char relU = 0;
    std::uint32_t endT = 0;
    std::uint32_t endU = 0;
    std::vector<std::uint8_t> recordT;
    std::vector<std::uint8_t> recordU;
    std::vector<Entry> columns;
};

} // namespace where_test

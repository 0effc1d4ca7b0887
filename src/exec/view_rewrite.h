// ViewRewrite: rewrites a classified statement so that every view named in a
// FROM list stands for its own tables. The view's name becomes its join
// expression, a column of the view becomes its defining expression (in
// parentheses when it is more than one token), and the view's row condition
// joins the statement's WHERE — or, for a view on the null-supplying side of
// an outer join, that join's ON condition, so that it filters the view's own
// rows and never the null row.
//
// Each view instance gets internal table aliases of its own (the view's
// aliases followed by the byte 127 and the instance number), so a view named
// twice in one FROM reads two independent sets of tables. Every SELECT of the
// statement is rewritten: UNION branches, EXISTS and IN subqueries (whose
// columns may name the views of the statements around them) and the SELECT of
// an INSERT.
//
// Use: construct on the connection, then Run once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pstring.h"

class AttrView;
class DataBase;
class Lex;
class RelView;
class Token;

// Appends a token in the form in which the lexer reads it back (quotes of a
// quoted string doubled again, a date escape with its "{"), and a blank.
void AppendTokenText(std::string& out, const Token* token);

class ViewRewrite {
public:
    explicit ViewRewrite(DataBase& dataBase_) : dataBase(dataBase_) { }

    // Reads every token of `lex` (left rewound). 0 with `changed` false when
    // the statement names no view; 0 with `changed` true and the new statement
    // text in `out`; -1 with errorNumber and errorText set.
    std::int32_t Run(Lex& lex, std::string& out, bool& changed);

    std::int32_t errorNumber = 0;
    PString errorText;

private:
    struct Instance {
        RelView* view = nullptr;
        PString alias;
        std::string suffix;        // appended to the view's internal aliases
        bool nullSupplied = false; // the inner side of an outer join
    };
    struct Block {
        std::vector<Instance> views;
        const Block* parent = nullptr;
    };
    // One table reference of a FROM list: tokens [begin, end).
    struct FromRef {
        std::size_t begin = 0;
        std::size_t end = 0;
        PString alias;
        std::int32_t instance = -1; // index into the block's views, -1 for a table
    };
    // An ON condition: the ON token and the end of its condition, and the
    // conditions of null-supplied views that join it.
    struct OnRange {
        std::size_t on = 0;
        std::size_t end = 0;
        std::string extra;
    };

    // A SELECT with its UNION branches, and one SELECT; `named` adds the view
    // column's name as the alias of a lone view column in the select list.
    bool Statement(std::size_t begin, std::size_t end, const Block* parent, bool named);
    bool Select(std::size_t begin, std::size_t end, const Block* parent, bool named);
    bool ScanFrom(std::size_t begin, std::size_t end, Block& block, std::vector<FromRef>& refs,
        std::vector<OnRange>& ons);
    bool SelectList(std::size_t begin, std::size_t end, const Block& block,
        const std::vector<FromRef>& refs, bool named);
    bool Copy(std::size_t begin, std::size_t end, const Block* scope);
    std::size_t Column(std::size_t at, std::size_t end, const Block* scope);
    void ViewColumns(const Instance& instance);
    const Instance* FindAlias(const Block* scope, const PString& alias) const;

    // Appends `text` (an SQL text of a stored view) with the instance's
    // suffix on every internal alias; returns its token count.
    std::size_t Renamed(const PString& text, const std::string& suffix);
    void Definition(const PString& text, const std::string& suffix);
    void Emit(const Token* token);
    void Emit(const char* text);
    bool Code(std::size_t at, std::int32_t code) const;
    std::size_t LevelEnd(std::size_t begin, std::size_t end) const;
    std::size_t FindAtLevel(
        std::size_t begin, std::size_t end, std::initializer_list<std::int32_t> codes) const;
    bool Fail(std::int32_t number, const PString& text);

    DataBase& dataBase;
    std::vector<const Token*> tokens;
    std::string text;
    std::int32_t instances = 0;
    const AttrView* lastColumn = nullptr; // the view column Column substituted last
    bool substituted = false;
};

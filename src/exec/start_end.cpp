// StartEnd: the bounds of one key part — conditions turned into bounds, the
// intersection of two parts, and the prefix range of a LIKE pattern.
#include "exec/start_end.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/perror.h"
#include "dict/attribute.h"
#include "expr/expression.h"
#include "values/stmt_attr.h"

namespace {

// A text value of `length` bytes holding `bytes`, the rest `pad`. Padded
// with zero bytes, which sort below every character, a prefix is not above
// any value that starts with it.
std::shared_ptr<StmtAttr> PrefixValue(const std::string& bytes, std::int32_t length, char pad = 0)
{
    Attribute shape("(like)");
    shape.setType(T_ALPHA, length, 0);
    auto value = std::make_shared<StmtAttr>(nullptr, shape, StmtAttr::kKindString);
    if (value->data == nullptr || value->bufferSize() < length)
        return nullptr;
    std::memset(value->data, pad, static_cast<std::size_t>(length));
    std::memcpy(value->data, bytes.data(), bytes.size());
    value->nullFlag = 0;
    return value;
}

} // namespace

StmtAttr* StartEnd::ColumnOf(const Expression* operand)
{
    if (operand == nullptr || operand->aggregate != K_NULL || operand->items.Count() != 1)
        return nullptr;
    StmtAttr* value = operand->value;
    if (value == nullptr || value->stmtRel == nullptr || value->column == nullptr ||
        value->column->relation == nullptr)
        return nullptr;
    return value;
}

StartEnd::BoundKind StartEnd::KindOf(const Expression* operand)
{
    if (operand == nullptr)
        return kNone;
    return ColumnOf(operand) != nullptr ? kColumn : kConstant;
}

StartEnd::BoundKind StartEnd::StartKind() const
{
    if (start != nullptr)
        return KindOf(start);
    return likeStart != nullptr ? kConstant : kNone;
}

StartEnd::BoundKind StartEnd::EndKind() const
{
    if (end != nullptr)
        return KindOf(end);
    return likeEnd != nullptr ? kConstant : kNone;
}

std::int32_t StartEnd::AddCond(Expression* left, toknum op, Expression* right)
{
    const bool onLeft = ColumnOf(left) == column;
    const bool onRight = !onLeft && ColumnOf(right) == column;
    Expression* other = onLeft ? right : left;
    if ((!onLeft && !onRight) || other == nullptr) {
        PError::InternalError("Bad Addcond");
        return -1;
    }
    auto setStart = [&](toknum o) {
        start = other;
        startOp = o;
        likePattern = nullptr;
    };
    auto setEnd = [&](toknum o) {
        end = other;
        endOp = o;
        likePattern = nullptr;
    };
    switch (static_cast<std::int32_t>(op)) {
    case '=':
    case JOIN_EQUAL:
        setStart(GREATER_EQUAL);
        setEnd(LESS_EQUAL);
        return 0;
    case '<': onLeft ? setEnd(toknum('<')) : setStart(toknum('>')); return 0;
    case '>': onLeft ? setStart(toknum('>')) : setEnd(toknum('<')); return 0;
    case GREATER_EQUAL: onLeft ? setStart(GREATER_EQUAL) : setEnd(LESS_EQUAL); return 0;
    case LESS_EQUAL: onLeft ? setEnd(LESS_EQUAL) : setStart(GREATER_EQUAL); return 0;
    case K_LIKE:
        if (!onLeft)
            break;
        start = end = nullptr;
        startOp = endOp = toknum(0);
        likePattern = right;
        return 0;
    default: break;
    }
    PError::InternalError("Bad Addcond");
    return -1;
}

StartEnd StartEnd::AndCond(const StartEnd& a, const StartEnd& b)
{
    StartEnd result(a.column != nullptr ? a.column : b.column);
    auto startClass = [](const StartEnd& p) {
        if (p.start != nullptr)
            return KindOf(p.start);
        return p.likePattern != nullptr ? KindOf(p.likePattern) : kNone;
    };
    // Which side's bound the result takes: a's, unless a has none, or a's is
    // a column and b's a constant.
    auto takeB = [](BoundKind ka, BoundKind kb) {
        if (ka == kNone)
            return kb != kNone;
        return ka == kColumn && kb == kConstant;
    };

    const BoundKind sa = startClass(a), sb = startClass(b);
    const StartEnd* startFrom = nullptr;
    if (b.likePattern != nullptr && b.start == nullptr)
        startFrom = &b;
    else if (sa != kNone || sb != kNone)
        startFrom = takeB(sa, sb) ? &b : &a;
    if (startFrom != nullptr) {
        result.start = startFrom->start;
        result.startOp = startFrom->startOp;
        result.likePattern = startFrom->likePattern;
    } else {
        result.startOp = a.startOp != 0 ? a.startOp : b.startOp;
    }

    if (result.likePattern == nullptr) {
        const BoundKind ea = KindOf(a.end), eb = KindOf(b.end);
        if (ea != kNone || eb != kNone) {
            const StartEnd& endFrom = takeB(ea, eb) ? b : a;
            result.end = endFrom.end;
            result.endOp = endFrom.endOp;
        } else {
            result.endOp = a.endOp != 0 ? a.endOp : b.endOp;
        }
    }

    // A constant on one side and a column on the other: the column goes.
    if (result.start != nullptr && result.end != nullptr) {
        const BoundKind ks = KindOf(result.start), ke = KindOf(result.end);
        if (ks == kConstant && ke == kColumn) {
            result.end = nullptr;
            result.endOp = toknum(0);
        } else if (ks == kColumn && ke == kConstant) {
            result.start = nullptr;
            result.startOp = toknum(0);
        }
    }
    return result;
}

void StartEnd::BuildLike()
{
    if (likePattern == nullptr)
        return;
    start = end = nullptr;
    startOp = endOp = toknum(0);
    likeStart.reset();
    likeEnd.reset();

    StmtAttr* pattern = likePattern->getValueUpdated();
    const char* text = nullptr;
    std::int32_t length = 0;
    if (pattern == nullptr || pattern->isNull() || pattern->ToChar(text, length) != 0 ||
        length <= 0 || text == nullptr)
        return;

    // The fixed prefix: up to the first wildcard, each "\" taken out and the
    // character after it kept; a "\" that ends the pattern is a wildcard.
    std::string prefix;
    bool wildcard = false;
    for (std::int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '%' || c == '_') {
            wildcard = true;
            break;
        }
        if (c == '\\') {
            if (i + 1 >= length) {
                wildcard = true;
                break;
            }
            prefix += text[++i];
            continue;
        }
        prefix += c;
    }
    if (prefix.empty())
        return;

    const std::int32_t width = column != nullptr && column->column->length > 0
        ? std::max<std::int32_t>(column->column->length, static_cast<std::int32_t>(prefix.size()))
        : static_cast<std::int32_t>(prefix.size());
    if (!wildcard) {
        // LIKE ignores trailing blanks: the matching values are the text
        // padded with blanks.
        likeStart = PrefixValue(prefix, width);
        likeEnd = PrefixValue(prefix, width, ' ');
        startOp = toknum('=');
        endOp = toknum('=');
        return;
    }
    likeStart = PrefixValue(prefix, width);
    startOp = GREATER_EQUAL;
    // The first text above every value with the prefix: the prefix with its
    // last character raised by one (trailing bytes 0xFF cannot be raised and
    // are dropped first); none when every byte is 0xFF.
    std::string next = prefix;
    while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF)
        next.pop_back();
    if (next.empty())
        return;
    next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
    likeEnd = PrefixValue(next, width);
    endOp = toknum('<');
}

StmtAttr* StartEnd::StartValue() const
{
    if (likeStart != nullptr)
        return likeStart.get();
    return start != nullptr ? start->getValueUpdated() : nullptr;
}

StmtAttr* StartEnd::EndValue() const
{
    if (likeEnd != nullptr)
        return likeEnd.get();
    return end != nullptr ? end->getValueUpdated() : nullptr;
}

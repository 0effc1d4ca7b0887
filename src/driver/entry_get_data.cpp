// SQLGetData: a column of the current row, from the server's cursor, from the
// rows read ahead, or from a result the driver made itself. Text, wide text
// and binary data go out in pieces; wide-character values from the server are
// fetched whole first.
#include <algorithm>
#include <string>

#include "diag/errors.h"
#include "driver/driver_handles.h"
#include "driver/entry_fetch.h"
#include "driver/value_transfer.h"

using namespace driver;
// The rpc runtime has a Connection of its own.
using DriverConnection = driver::Connection;

namespace {

// A wide-character value read with SQLGetData is fetched from the server in
// pieces of at most this many bytes, and held whole up to kMaxWholeValue.
constexpr std::int32_t kWidePiece = 65536;
constexpr std::size_t kMaxWholeValue = std::size_t {16} << 20;

// SQLGetData of a wide-character column of the server's current row: the
// whole value is fetched on the first call, then handed out in pieces that
// never split a character.
SQLRETURN getWideData(Statement& statement, DriverConnection& connection, SQLUSMALLINT column,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    Statement::Piece& piece = statement.piece;
    if (!piece.active) {
        std::string whole;
        std::int32_t ask =
            std::clamp<std::int32_t>(wireLength(SQL_C_WCHAR, bufferLength), 1024, kWidePiece);
        for (;;) {
            const Outcome<GetDataResult> got =
                connection.client().getData(statement.server, column, SQL_C_CHAR, ask);
            if (got.rc == SQL_NO_DATA_FOUND && piece.active)
                break;
            // Warnings of the pieces (the cut of each) stay out of the
            // application's diagnostics; errors are the application's.
            if (got.rc != SQL_SUCCESS && got.rc != SQL_SUCCESS_WITH_INFO)
                return connection.finish(statement, got.rc, statement.server);
            if (got.value.indicator == SQL_NULL_DATA || got.value.value.isNull()) {
                if (strLenOrInd == nullptr) {
                    statement.post("22002", "Indicator variable required but not supplied");
                    return SQL_ERROR;
                }
                *strLenOrInd = SQL_NULL_DATA;
                return SQL_SUCCESS;
            }
            piece.active = true;
            const std::string* text = got.value.value.asText();
            const std::string part = text != nullptr ? *text : got.value.value.toText();
            whole += part;
            if (whole.size() > kMaxWholeValue) {
                statement.postError(ERR_MEMORY, "a wide-character value over 16 MiB");
                piece.reset();
                return SQL_ERROR;
            }
            if (got.rc == SQL_SUCCESS)
                break;
            ask = kWidePiece;
        }
        piece.column = column;
        piece.cType = SQL_C_WCHAR;
        piece.wide = widen(whole);
    }
    return deliverWidePiece(
        piece.wide, piece.offset, piece.done, target, bufferLength, strLenOrInd, statement);
}

// SQLGetData of a column of a result made by the driver.
SQLRETURN getLocalData(Statement& statement, SQLUSMALLINT column, SQLSMALLINT appType,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    const LocalResult& local = *statement.local;
    const LocalValue* value = local.value(column);
    if (!local.onRow()) {
        statement.post("24000", "Invalid cursor state");
        return SQL_ERROR;
    }
    if (value == nullptr) {
        statement.postError(ERR_DESCRIPTOR_INDEX);
        return SQL_ERROR;
    }
    Statement::Piece& piece = statement.piece;
    const bool inPieces =
        appType == SQL_C_CHAR || appType == SQL_C_WCHAR || appType == SQL_C_BINARY;
    if (value->kind == LocalValue::Kind::Null || !inPieces) {
        if (piece.active && piece.done)
            return SQL_NO_DATA_FOUND;
        const auto wire =
            localWireValue(*value, local.column(column)->sqlType, *wireCType(appType));
        if (!wire) {
            statement.post("07006", "Restricted data type attribute violation");
            return SQL_ERROR;
        }
        piece.active = piece.done = true;
        piece.column = column;
        piece.cType = appType;
        return deliverValue(wire->value, wire->indicator, SQL_SUCCESS, appType, target,
            bufferLength, strLenOrInd, statement);
    }
    if (!piece.active) {
        piece.active = true;
        piece.column = column;
        piece.cType = appType;
        if (appType == SQL_C_WCHAR)
            piece.wide = widen(value->asText());
        else
            piece.bytes = value->asText();
        piece.view = piece.bytes;
    }
    return appType == SQL_C_WCHAR
        ? deliverWidePiece(
              piece.wide, piece.offset, piece.done, target, bufferLength, strLenOrInd, statement)
        : deliverBytePiece(piece.view, appType == SQL_C_CHAR, piece.offset, piece.done, target,
              bufferLength, strLenOrInd, statement);
}

// SQLGetData of a column of a row read ahead, from its whole value: text,
// wide text and binary data in pieces, other types at once.
SQLRETURN getHeldData(Statement& statement, const RowsetBuffer::Cell& held, SQLUSMALLINT column,
    SQLSMALLINT appType, SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    Statement::Piece& piece = statement.piece;
    piece.column = column;
    piece.cType = appType;
    const bool isNull = held.indicator == SQL_NULL_DATA || held.value.isNull();
    const bool inPieces =
        appType == SQL_C_CHAR || appType == SQL_C_WCHAR || appType == SQL_C_BINARY;
    if (isNull || !inPieces) {
        if (piece.active && piece.done)
            return SQL_NO_DATA_FOUND;
        piece.active = piece.done = true;
        return deliverValue(held.value, held.indicator, SQL_SUCCESS, appType, target, bufferLength,
            strLenOrInd, statement);
    }
    if (!piece.active) {
        piece.active = true;
        // Texts and binary data are handed out from the rows held, which stay
        // until the next fetch (it ends the pieces).
        if (held.value.kind == ColumnValue::Kind::Text ||
            held.value.kind == ColumnValue::Kind::Binary) {
            piece.view = held.value.bytes();
        } else {
            piece.bytes = held.value.toText();
            piece.view = piece.bytes;
        }
        if (appType == SQL_C_WCHAR)
            widenInto(piece.view, piece.wide);
    }
    return appType == SQL_C_WCHAR
        ? deliverWidePiece(
              piece.wide, piece.offset, piece.done, target, bufferLength, strLenOrInd, statement)
        : deliverBytePiece(piece.view, appType == SQL_C_CHAR, piece.offset, piece.done, target,
              bufferLength, strLenOrInd, statement);
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
    SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        const auto wire = wireCType(TargetType);
        if (!wire) {
            statement.postError(ERR_BUFFER_TYPE, "C type " + std::to_string(TargetType));
            return SQLRETURN(SQL_ERROR);
        }
        if (BufferLength < 0) {
            statement.postError(ERR_BUFFER_LENGTH);
            return SQLRETURN(SQL_ERROR);
        }
        if (statement.lastRowsetRows > 1) {
            statement.postError(
                ERR_NOT_IMPLEMENTED, "SQLGetData after a rowset of more than one row");
            return SQLRETURN(SQL_ERROR);
        }
        Statement::Piece& piece = statement.piece;
        if (piece.active && (piece.column != ColumnNumber || piece.cType != TargetType))
            piece.reset();
        if (statement.local)
            return getLocalData(
                statement, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
        driver::ReadAhead& ahead = statement.readAhead;
        if (ahead.fromHeld) {
            const std::ptrdiff_t k = ahead.wholeColumn(ColumnNumber, *wire);
            const bool cut = k >= 0 && ahead.cut(static_cast<std::size_t>(k));
            if (k >= 0 && !cut)
                return getHeldData(statement, ahead.value(static_cast<std::size_t>(k)),
                    ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
            // Not read ahead, or cut by the reply: the server's cursor goes
            // back to this row and reads the value anew.
            if (!stopReadingAhead(statement, connection, cut))
                return SQLRETURN(SQL_ERROR);
        } else if (!ahead.off && ahead.appRow == 0 && ahead.cameWithExecute) {
            // No row fetched yet, though rows came with the execute: the
            // server's cursor goes back before the first row and answers.
            if (!stopReadingAhead(statement, connection))
                return SQLRETURN(SQL_ERROR);
        } else if (!ahead.off && ahead.appRow == 1) {
            // What the application reads of the first row is read ahead for
            // the rows after it.
            const std::pair<SQLUSMALLINT, SQLSMALLINT> noted {ColumnNumber, *wire};
            if (std::find(ahead.noted.begin(), ahead.noted.end(), noted) == ahead.noted.end()) {
                ahead.noted.push_back(noted);
                ahead.requestStale = true;
            }
        }
        if (TargetType == SQL_C_WCHAR)
            return getWideData(
                statement, connection, ColumnNumber, TargetValue, BufferLength, StrLen_or_Ind);
        const Outcome<GetDataResult> got = connection.client().getData(
            statement.server, ColumnNumber, *wire, wireLength(TargetType, BufferLength));
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        return deliverValue(got.value.value, got.value.indicator, rc, TargetType, TargetValue,
            BufferLength, StrLen_or_Ind, statement);
    });
}

} // extern "C"

// The error table.
#include "diag/errors.h"

// Each row sits at the index equal to its number and its ErrNum value, which ErrorRowOf relies on
// by indexing directly. The two state columns are the ODBC 2 and ODBC 3 SQLSTATE and are equal
// where the state did not change between versions; for example, row 12 has 37000 and 42000. A
// state of class "01" marks a warning.
const ErrorRow Errors[ErrorCount] = {
    {0, "Unknown error", "IM000", "IM000"},
    {1, "Success with warning", "01000", "01000"},
    {2, "Data truncated column", "01004", "01004"},
    {3, "Option value changed", "01S02", "01S02"},
    {4, "Count field incorrect", "07002", "07002"},
    {5, "Invalid descriptor index", "S1002", "07009"},
    {6, "Unable to establish connection", "08001", "08001"},
    {7, "Numeric value out of range", "22003", "22003"},
    {8, "Error in assignment", "22005", "22018"},
    {9, "Cardinality violation", "21000", "21000"},
    {10, "Insert value list does not macth column list", "21S01", "21S01"},
    {11, "Integrity constraint violation", "23000", "23000"},
    {12, "Syntax error", "37000", "42000"},
    {13, "Base table or view already exists", "S0001", "42S01"},
    {14, "Base table or view not found", "S0002", "42S02"},
    {15, "Column not found", "S0022", "42S22"},
    {16, "General error", "S1000", "HY000"},
    {17, "Memory allocation error", "S1001", "HY001"},
    {18, "Invalid application buffer type", "S1003", "HY003"},
    {19, "Associated statement is not prepared", "S1010", "HY007"},
    {20, "Function sequence error", "S1010", "HY010"},
    {21, "Attribute cannot be set now", "S1011", "HY011"},
    {22, "Invalid attribute value", "HY024", "HY024"},
    {23, "Invalid string or buffer length", "S1090", "HY090"},
    {24, "Invalid descriptor field identifier", "S1091", "HY091"},
    {25, "Invalid attribute/option identifier", "S1092", "HY092"},
    {26, "Invalid information type", "S1096", "HY096"},
    {27, "Uniqueness option type out of range", "S1100", "HY100"},
    {28, "Accuracy option type out of range", "S1101", "HY101"},
    {29, "Fetch type out of range", "S1106", "HY106"},
    {30, "Invalid driver completion", "S1110", "HY110"},
    {31, "Optional feature not implemented", "S1C00", "HYC00"},
    {32, "Driver doesn't support this function", "IM001", "IM001"},
    {33, "Data source name not found and no default driver specified", "IM002", "IM002"},
    {34, "No data source or driver specified", "IM007", "IM007"},
    {35, "Duplicate cursor name", "3C000", "3C000"},
    {36, "Invalid cursor name", "34000", "34000"},
};

const ErrorRow& ErrorRowOf(std::int32_t number)
{
    // Negative and too-large numbers both fall back to row 0, so ErrorRowOf(37) and ErrorRowOf(-1)
    // both give "Unknown error" with IM000 and no caller indexes past the 37 rows.
    if (number < 0 || number >= ErrorCount)
        return Errors[0];
    return Errors[number];
}

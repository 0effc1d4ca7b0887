/* A small ODBC client for the comparison benchmark: it connects through the
 * unixODBC driver manager with the connection string of the environment
 * variable ORLA_BENCH_CONNECT (so that no password appears on a command line)
 * and measures one thing per run. The last line of its output is always
 *   # rows=N calls=C seconds=S first=F stopped=0|1 self_kib=K
 * (rows fetched, statements executed or calls made, elapsed seconds of the
 * measured part, seconds to the first row, and after the disconnect this
 * program's own peak resident set, VmHWM); with -p the rows come before it,
 * one a line, columns separated by a tab.
 *
 * usage: bench_odbc_fetch [-p] fetch SQL [LIMIT_SECONDS]
 *            SQLExecDirect, every column bound as text with SQLBindCol, then
 *            SQLFetch until no data or the time limit
 *        bench_odbc_fetch lookup SQL COUNT RANGE
 *            SQLPrepare once, then COUNT times: bind key 1 + (i * 104729) % RANGE
 *            to the one parameter, SQLExecute, fetch every row, close the cursor
 *        bench_odbc_fetch ping COUNT
 *            COUNT calls of SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT), which the
 *            driver forwards to its server: the bare round trip
 * Exit status 0 on success, 1 on an ODBC error (its diagnostics on stderr),
 * 2 on a usage error. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_COLUMNS 64
#define MAX_VALUE   256

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Prints every diagnostic record of a handle to stderr. */
static void report(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLSMALLINT record = 1;
    fprintf(stderr, "%s failed\n", what);
    while (SQL_SUCCEEDED(SQLGetDiagRec(
        type, handle, record++, state, &native, message, (SQLSMALLINT)sizeof message, &length)))
        fprintf(stderr, "  %s %d %s\n", (const char*)state, (int)native, (const char*)message);
}

/* What was measured, printed after the disconnect. */
static struct {
    long rows;
    long calls;
    double seconds;
    double first;
    int stopped;
} measured;

static void result(long rows, long calls, double seconds, double first, int stopped)
{
    measured.rows = rows;
    measured.calls = calls;
    measured.seconds = seconds;
    measured.first = first;
    measured.stopped = stopped;
}

struct Columns {
    SQLSMALLINT count;
    SQLCHAR value[MAX_COLUMNS][MAX_VALUE];
    SQLLEN indicator[MAX_COLUMNS];
};

/* Binds every result column (up to MAX_COLUMNS) as text. */
static int bindAll(SQLHSTMT stmt, struct Columns* columns)
{
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns->count))) {
        report(SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
        return 0;
    }
    if (columns->count > MAX_COLUMNS)
        columns->count = MAX_COLUMNS;
    for (SQLSMALLINT c = 0; c < columns->count; ++c) {
        if (!SQL_SUCCEEDED(SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, columns->value[c],
                MAX_VALUE, &columns->indicator[c]))) {
            report(SQL_HANDLE_STMT, stmt, "SQLBindCol");
            return 0;
        }
    }
    return 1;
}

/* This process's peak resident set in KiB (VmHWM), 0 when unknown. */
static long peakKiB(void)
{
    char line[256];
    long kib = 0;
    FILE* status = fopen("/proc/self/status", "r");
    if (status == NULL)
        return 0;
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(status);
    return kib;
}

static void printRow(const struct Columns* columns)
{
    for (SQLSMALLINT c = 0; c < columns->count; ++c) {
        if (c > 0)
            putchar('\t');
        if (columns->indicator[c] != SQL_NULL_DATA)
            fputs((const char*)columns->value[c], stdout);
    }
    putchar('\n');
}

static int runFetch(SQLHDBC dbc, const char* sql, double limit, int print)
{
    static struct Columns columns;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        report(SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)");
        return 1;
    }
    const double start = now();
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        report(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        return 1;
    }
    if (!bindAll(stmt, &columns))
        return 1;
    long rows = 0;
    double first = 0;
    int stopped = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            report(SQL_HANDLE_STMT, stmt, "SQLFetch");
            return 1;
        }
        if (rows++ == 0)
            first = now() - start;
        if (print)
            printRow(&columns);
        if (limit > 0 && (rows & 1023) == 0 && now() - start > limit) {
            stopped = 1;
            break;
        }
    }
    const double seconds = now() - start;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    result(rows, 1, seconds, first, stopped);
    return 0;
}

static int runLookups(SQLHDBC dbc, const char* sql, long count, long range)
{
    static struct Columns columns;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER key = 0;
    SQLLEN keyIndicator = 0;
    if (range < 1) {
        fputs("RANGE must be at least 1\n", stderr);
        return 2;
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        report(SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)");
        return 1;
    }
    const double start = now();
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        report(SQL_HANDLE_STMT, stmt, "SQLPrepare");
        return 1;
    }
    if (!SQL_SUCCEEDED(SQLBindParameter(
            stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 9, 0, &key, 0, &keyIndicator))) {
        report(SQL_HANDLE_STMT, stmt, "SQLBindParameter");
        return 1;
    }
    long rows = 0;
    double first = 0;
    for (long i = 0; i < count; ++i) {
        key = (SQLINTEGER)(1 + (i * 104729L) % range);
        if (!SQL_SUCCEEDED(SQLExecute(stmt))) {
            report(SQL_HANDLE_STMT, stmt, "SQLExecute");
            return 1;
        }
        if (i == 0 && !bindAll(stmt, &columns))
            return 1;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) {
                report(SQL_HANDLE_STMT, stmt, "SQLFetch");
                return 1;
            }
            ++rows;
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (i == 0)
            first = now() - start;
    }
    const double seconds = now() - start;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    result(rows, count, seconds, first, 0);
    return 0;
}

static int runPings(SQLHDBC dbc, long count)
{
    const double start = now();
    for (long i = 0; i < count; ++i) {
        SQLUINTEGER value = 0;
        if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, NULL))) {
            report(SQL_HANDLE_DBC, dbc, "SQLGetConnectAttr");
            return 1;
        }
    }
    result(0, count, now() - start, 0, 0);
    return 0;
}

static int usage(void)
{
    fputs("usage: bench_odbc_fetch [-p] fetch SQL [LIMIT_SECONDS]\n"
          "       bench_odbc_fetch lookup SQL COUNT RANGE\n"
          "       bench_odbc_fetch ping COUNT\n"
          "The connection string is read from ORLA_BENCH_CONNECT.\n",
        stderr);
    return 2;
}

int main(int argc, char** argv)
{
    int print = 0;
    int a = 1;
    if (a < argc && strcmp(argv[a], "-p") == 0) {
        print = 1;
        ++a;
    }
    if (a >= argc)
        return usage();
    const char* mode = argv[a++];
    const int rest = argc - a;
    const int fetch = strcmp(mode, "fetch") == 0 && (rest == 1 || rest == 2);
    const int lookup = strcmp(mode, "lookup") == 0 && rest == 3;
    const int ping = strcmp(mode, "ping") == 0 && rest == 1;
    const char* connect = getenv("ORLA_BENCH_CONNECT");
    if (!(fetch || lookup || ping) || connect == NULL)
        return usage();

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, completed,
            (SQLSMALLINT)sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT))) {
        report(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        return 1;
    }
    int status;
    if (fetch)
        status = runFetch(dbc, argv[a], rest == 2 ? strtod(argv[a + 1], NULL) : 0, print);
    else if (lookup)
        status =
            runLookups(dbc, argv[a], strtol(argv[a + 1], NULL, 10), strtol(argv[a + 2], NULL, 10));
    else
        status = runPings(dbc, strtol(argv[a], NULL, 10));
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (status == 0)
        printf("# rows=%ld calls=%ld seconds=%.6f first=%.6f stopped=%d self_kib=%ld\n",
            measured.rows, measured.calls, measured.seconds, measured.first, measured.stopped,
            peakKiB());
    return status;
}

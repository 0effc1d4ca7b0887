# A pyodbc session through the unixODBC driver manager and the Orla driver
# against the demo data source: connection strings, queries with and without
# parameters, column types, errors with their SQLSTATE, a server that dies,
# an application killed while connected, and the password kept out of the
# driver manager's trace and the server's command line. EXTRA is appended to
# every connection string (";Rowsets=0" turns reading ahead off).
# Usage: pyodbc_session.py SERVER_PATH USER PASSWORD TRACE_FILE [EXTRA]
import decimal
import os
import signal
import subprocess
import sys
import time

import pyodbc

server, user, password, trace = sys.argv[1:5]
extra = sys.argv[5] if len(sys.argv) > 5 else ""


def children(zombies=False):
    """Process ids of this process's children (the servers the driver started)."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        if parent == me and (zombies or state != "Z"):
            found.append(int(entry))
    return found


def expect_error(sqlstate, fn, *args):
    try:
        fn(*args)
    except pyodbc.Error as e:
        assert e.args[0] == sqlstate, e.args
        assert password not in str(e.args), e.args
        return str(e.args[1])
    raise AssertionError("no error, expected " + sqlstate)


def rows(cursor):
    return [tuple(r) for r in cursor.fetchall()]


c = pyodbc.connect("DSN=demo;UID=%s;PWD={%s}%s" % (user, password, extra))
assert c.getinfo(pyodbc.SQL_DBMS_NAME) == "Zovave"
assert c.getinfo(pyodbc.SQL_DATA_SOURCE_NAME) == "demo"
servers = children()
assert len(servers) == 1, servers
with open("/proc/%d/cmdline" % servers[0], "rb") as f:
    assert password.encode() not in f.read()

cur = c.cursor()
cur.execute("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER WHERE CUST_ID < 10030")
assert rows(cur) == [(10007, "O'Brien Trading 001", "Cork"), (10014, "Doyle Trading 002", "Galway"),
                     (10021, "Murphy Trading 003", "Limerick"),
                     (10028, "Walsh Trading 004", "Waterford")], rows
assert [(d[0], d[1], d[3]) for d in cur.description] == [
    ("CUST_ID", float, 15), ("CUST_NAME", str, 30), ("CUST_CITY", str, 20)], cur.description

# Text parameters travel as UTF-16 (SQL_C_WCHAR), numbers as numbers, long text
# as data at execution.
cur.execute("SELECT CUST_ID, CUST_NAME FROM CUSTOMER WHERE CUST_CITY = ? AND CUST_ID < ?",
            "Galway", 10100)
assert rows(cur) == [(10014, "Doyle Trading 002"), (10049, "Byrne Trading 007"),
                     (10084, "Kelly Trading 012")]
cur.execute("SELECT PROD_ID, PROD_PRICE FROM PRODUCT WHERE PROD_PRICE > ?", decimal.Decimal("400.5"))
assert rows(cur) == [("P-011", 454.74), ("P-012", 540.99)]
cur.execute("SELECT PROD_ID FROM PRODUCT WHERE PROD_DESC = ? OR PROD_ID = ?", "x" * 300, "P-004")
assert rows(cur) == [("P-004",)]

# Catalog functions: tables, the columns of one, and the type information that
# pyodbc reads to size its parameters.
assert [r[2] for r in cur.tables()] == ["CUSTOMER", "ORDERLINE", "ORDERS", "PRODUCT"]
assert [(r[3], r[5], r[6]) for r in cur.columns(table="PRODUCT")] == [
    ("PROD_ID", "CHAR", 8), ("PROD_DESC", "CHAR", 30), ("PROD_PRICE", "NUMERIC", 7),
    ("PROD_STOCK", "NUMERIC", 7)]
assert [tuple(r)[:3] for r in cur.getTypeInfo(pyodbc.SQL_VARCHAR)] == [("VARCHAR", 12, 255)]

# Fetching the ways applications do: one row, some, the rest, iterating,
# skipping; values the same whichever way they are fetched.
everyone = rows(cur.execute("SELECT CUST_ID, CUST_NAME, CUST_SINCE FROM CUSTOMER"))
assert len(everyone) == 20 and everyone[5][:2] == (10042, "Ryan Trading 006"), everyone
cur.execute("SELECT CUST_ID, CUST_NAME, CUST_SINCE FROM CUSTOMER")
assert tuple(cur.fetchone()) == everyone[0]
assert [tuple(r) for r in cur.fetchmany(3)] == everyone[1:4]
cur.skip(2)
assert [tuple(r) for r in cur] == everyone[6:]
assert cur.nextset() is False
lines = rows(cur.execute("SELECT LIN_ORDER, LIN_NO, LIN_QTY, LIN_AMOUNT FROM ORDERLINE"))
assert len(lines) == 100 and lines[-1] == (200040, 1, -2, -751.98), lines[-1]

# A NULL parameter is described before it is bound.
assert rows(cur.execute("SELECT PROD_ID FROM PRODUCT WHERE PROD_DESC = ? OR PROD_ID = 'P-001'",
                        None)) == [("P-001",)]

# Catalog functions the driver answers from what the server knows.
assert [tuple(r)[2:] for r in cur.primaryKeys("ORDERLINE")] == [
    ("ORDERLINE", "LIN_ORDER", 1, "ORDERLINE_01"), ("ORDERLINE", "LIN_NO", 2, "ORDERLINE_01")]
assert [(r[5], r[8]) for r in cur.statistics("CUSTOMER")] == [
    (None, None), ("CUSTOMER_01", "CUST_ID"), ("CUSTOMER_02", "CUST_CITY")]
assert rows(cur.foreignKeys("CUSTOMER")) == []
assert rows(cur.procedures()) == []

# Text read as wide characters comes whole, in whole characters.
c.setdecoding(pyodbc.SQL_CHAR, encoding="utf-16le", ctype=pyodbc.SQL_WCHAR)
assert rows(cur.execute("SELECT CUST_NAME FROM CUSTOMER WHERE CUST_ID < 10020")) == [
    ("O'Brien Trading 001",), ("Doyle Trading 002",)]
c.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")

message = expect_error("42S22", cur.execute, "SELECT NOPE FROM CUSTOMER")
assert "Column not found: NOPE" in message, message
c.commit()
c.rollback()
c.close()
assert children(zombies=True) == [], "the server of a closed connection is still there"

# A refused login and a data source that orla.ini does not know.
message = expect_error("08001", pyodbc.connect, "DSN=demo;UID=%s;PWD=not-%s" % (user, password))
assert "Cannot connect to Brindle File Server" in message, message
expect_error("IM002", pyodbc.connect,
             "DRIVER=Orla;DSN=nosuch;ServerPath=%s;UID=%s;PWD=%s" % (server, user, password))
assert children(zombies=True) == []

# A server that dies: the next call fails with 08S01, and closing still works.
c = pyodbc.connect("DSN=demo;UID=%s;PWD=%s" % (user, password), autocommit=True)
for pid in children():
    os.kill(pid, signal.SIGKILL)
time.sleep(0.1)
try:
    c.cursor().execute("SELECT CUST_ID FROM CUSTOMER")
    raise AssertionError("a dead server answered")
except pyodbc.Error as e:
    assert e.args[0] == "08S01", e.args
c.close()
assert children(zombies=True) == []

# An application that dies without disconnecting: its server sees the end of
# its input and exits.
child = subprocess.run([sys.executable, "-c", """
import os, signal, sys, pyodbc
c = pyodbc.connect(sys.argv[1])
me = str(os.getpid())
for entry in os.listdir("/proc"):
    if entry.isdigit():
        try:
            stat = open("/proc/%s/stat" % entry).read()
        except OSError:
            continue
        if stat[stat.rindex(")") + 2:].split()[1] == me:
            print(entry, flush=True)
os.kill(os.getpid(), signal.SIGKILL)
""", "DSN=demo;UID=%s;PWD=%s" % (user, password)], capture_output=True, text=True)
orphans = [int(p) for p in child.stdout.split()]
assert len(orphans) == 1, (child.stdout, child.stderr)


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


deadline = time.monotonic() + 20
while running(orphans[0]) and time.monotonic() < deadline:
    time.sleep(0.05)
assert not running(orphans[0]), "the server of a killed application is still running"

with open(trace, errors="replace") as f:
    logged = f.read()
assert "SQLDriverConnect" in logged
assert password not in logged, "the password is in the driver manager's trace"
print("pyodbc session: ok")

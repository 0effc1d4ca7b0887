#!/usr/bin/env python3
"""Loads the benchmark's record files (generate_orders.py) into an SQLite
database with the same rows, columns and values as the Orla data source:
each field of the COBOL record is decoded (zoned numbers, the packed signed
amount, the YYYYMMDD date, text without its trailing blanks) and stored in a
column of the same name. ORD_NO and CUS_NO are the primary keys; ORD_CUST has
an index, like the duplicate key of the orders file.

usage: load_sqlite.py DATA_DIR DATABASE
"""
import decimal
import os
import sqlite3
import sys

ORDER_SIZE = 50
CUSTOMER_SIZE = 57


def unpack(raw, scale):
    """A signed packed decimal (sign nibble D or B negative) as a Decimal."""
    digits = raw.hex()
    value = decimal.Decimal(int(digits[:-1])).scaleb(-scale)
    return -value if digits[-1] in "db" else value


def records(path, size):
    with open(path, "rb") as f:
        while True:
            record = f.read(size)
            if len(record) < size:
                return
            yield record


def orders(path):
    for r in records(path, ORDER_SIZE):
        date = r[22:30].decode()
        yield (int(r[0:9]), int(r[9:16]), float(unpack(r[16:22], 2)),
               "%s-%s-%s 00:00:00" % (date[0:4], date[4:6], date[6:8]),
               r[30:50].decode().rstrip(" "))


def customers(path):
    for r in records(path, CUSTOMER_SIZE):
        yield (int(r[0:7]), r[7:37].decode().rstrip(" "), r[37:57].decode().rstrip(" "))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data, database = sys.argv[1:]
    if os.path.exists(database):
        os.remove(database)
    db = sqlite3.connect(database)
    db.executescript("""
        PRAGMA journal_mode = OFF;
        PRAGMA synchronous = OFF;
        CREATE TABLE ORDERS (ORD_NO INTEGER PRIMARY KEY, ORD_CUST INTEGER NOT NULL,
                             ORD_AMOUNT DECIMAL(11,2), ORD_DATE TIMESTAMP, ORD_TEXT VARCHAR(20));
        CREATE TABLE CUSTOMERS (CUS_NO INTEGER PRIMARY KEY, CUS_NAME VARCHAR(30),
                                CUS_CITY VARCHAR(20));
    """)
    db.executemany("INSERT INTO ORDERS VALUES (?, ?, ?, ?, ?)",
                   orders(os.path.join(data, "orders.dat")))
    db.executemany("INSERT INTO CUSTOMERS VALUES (?, ?, ?)",
                   customers(os.path.join(data, "customers.dat")))
    db.execute("CREATE INDEX ORDERS_CUST ON ORDERS (ORD_CUST)")
    db.commit()
    count = db.execute("SELECT COUNT(*) FROM ORDERS").fetchone()[0]
    print("sqlite: %d orders, %d customers in %s" % (
        count, db.execute("SELECT COUNT(*) FROM CUSTOMERS").fetchone()[0], database))
    db.close()


if __name__ == "__main__":
    main()

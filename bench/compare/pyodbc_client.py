#!/usr/bin/env python3
"""The pyodbc client of the comparison benchmark. It connects with the
connection string of ORLA_BENCH_CONNECT (no password on a command line) and
ends its output with the same line as bench_odbc_fetch:
  # rows=N calls=C seconds=S first=F stopped=0|1 self_kib=K
(K: after the disconnect, this process's own peak resident set, VmHWM)

usage: pyodbc_client.py fetch SQL LIMIT_SECONDS
           execute, then fetchmany(1000) until no rows or the time limit
       pyodbc_client.py lookup SQL COUNT RANGE
           COUNT executions of the same statement (pyodbc prepares it once)
           with key 1 + (i * 104729) % RANGE, fetching every row
"""
import os
import sys
import time

import pyodbc


def main():
    if len(sys.argv) != 4 and len(sys.argv) != 5:
        sys.exit(__doc__)
    mode, sql = sys.argv[1], sys.argv[2]
    connection = pyodbc.connect(os.environ["ORLA_BENCH_CONNECT"])
    cursor = connection.cursor()
    rows = calls = 0
    first = 0.0
    stopped = False
    start = time.monotonic()
    if mode == "fetch":
        limit = float(sys.argv[3])
        cursor.execute(sql)
        calls = 1
        while True:
            batch = cursor.fetchmany(1000)
            if not batch:
                break
            if rows == 0:
                first = time.monotonic() - start
            rows += len(batch)
            if time.monotonic() - start > limit:
                stopped = True
                break
    elif mode == "lookup":
        count, key_range = int(sys.argv[3]), int(sys.argv[4])
        for i in range(count):
            cursor.execute(sql, 1 + (i * 104729) % key_range)
            rows += len(cursor.fetchall())
            if i == 0:
                first = time.monotonic() - start
        calls = count
    else:
        sys.exit(__doc__)
    seconds = time.monotonic() - start
    cursor.close()
    connection.close()
    with open("/proc/self/status") as status:
        peak = next((int(line.split()[1]) for line in status if line.startswith("VmHWM:")), 0)
    print("# rows=%d calls=%d seconds=%.6f first=%.6f stopped=%d self_kib=%d" % (
        rows, calls, seconds, first, 1 if stopped else 0, peak), flush=True)


if __name__ == "__main__":
    main()

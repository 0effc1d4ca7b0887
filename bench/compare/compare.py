#!/usr/bin/env python3
"""The comparison benchmark of Orla and SQLite, driven by bench/compare/run.

It loads the generated orders and customers into a fresh brindle and into an
SQLite database, registers both ODBC drivers in a temporary odbcinst.ini and
odbc.ini, measures the same queries on both in the same run (pyodbc, isql, the
C client bench_odbc_fetch, the sqlite3 shell) and prints one table with the
ratios against the aims. Every step has a time limit: a client stops fetching
after it (its rate is then that of the rows fetched so far, marked
"stopped"), and a step that does not end soon after is killed. Nothing is
asserted; the figures are what this run measured.

usage: compare.py BUILD_DIR WORK_DIR DATA_DIR ORDERS SECONDS
"""
import decimal
import os
import re
import secrets
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SQLITE_DRIVER_NAMES = ["libsqlite3odbc.so"]
SQLITE_DRIVER_DIRS = ["/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                      "/usr/lib/odbc", "/usr/local/lib/odbc"]


def log(text):
    print(text, flush=True)


class Step:
    """What one measured program run gave."""

    def __init__(self):
        self.rows = 0
        self.calls = 0
        self.seconds = 0.0
        self.first = 0.0
        self.stopped = False
        self.failure = ""
        self.output = []
        self.client_kib = 0
        self.server_kib = 0
        self.brindle_kib = 0

    def rate(self, of="rows"):
        count = self.rows if of == "rows" else self.calls
        return count / self.seconds if self.seconds > 0 else 0.0


def vm_hwm(pid):
    """Peak resident set of a live process in KiB, 0 when it is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def program_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return ""


def descendants(pid):
    """Ids of the live descendants of a process."""
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        try:
            for task in os.listdir("/proc/%d/task" % parent):
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    children = [int(child) for child in f.read().split()]
                found += children
                queue += children
        except OSError:
            pass
    return found


class Bench:
    def __init__(self, build, work, data, orders, seconds):
        self.build = os.path.abspath(build)
        self.bin = os.path.join(self.build, "bin")
        self.work = work
        self.data = data
        self.orders = orders
        self.customers = max(orders // 10, 1)
        self.limit = seconds
        self.server_program = os.path.join(self.bin, "orla-server")
        # ORLA_BENCH_SERVER_ARGS: arguments every orla-server of the run gets
        # (e.g. --no-execute-fetch, to measure the driver without it).
        server_args = os.environ.get("ORLA_BENCH_SERVER_ARGS", "").split()
        if server_args:
            wrapper = os.path.join(work, "orla-server")
            with open(wrapper, "w") as f:
                f.write('#!/bin/sh\nexec %s "$@" %s\n' % (
                    self.server_program, " ".join(server_args)))
            os.chmod(wrapper, 0o755)
            self.server_program = wrapper
        self.brindle = None
        self.brindle_port = 0
        self.relays = []
        self.password = secrets.token_hex(12)
        self.home = os.path.join(work, "home")
        self.database = os.path.join(work, "orders.sqlite")
        self.env = dict(os.environ)
        self.load_at_start = os.getloadavg()[0]

    # ---- processes ------------------------------------------------------

    def run(self, command, env=None, timeout=None, watch=False, stdin=None, line_stop=None,
            keep=lambda line: True):
        """Runs one program with its output piped, keeping the output lines that
        `keep` accepts (line_stop may end the run after any line), and with
        watch samples the peak resident sets (VmHWM) of the program, of the
        orla-server it started, and of brindle while it runs. It is killed
        after timeout seconds (then stopped is set). A client's own last line
        (see odbc_fetch.c) gives the figures it measured itself."""
        step = Step()
        timeout = timeout if timeout is not None else self.limit + 60
        if watch and self.brindle is not None:
            try:  # restart brindle's peak: the figure is that of this step
                with open("/proc/%d/clear_refs" % self.brindle.pid, "w") as f:
                    f.write("5")
            except OSError:
                pass
        start = time.monotonic()
        process = subprocess.Popen(command, env=env or self.env, stdout=subprocess.PIPE,
                                   stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, start_new_session=True)
        done = threading.Event()
        peaks = {"server": 0, "client": 0}

        def sample():
            servers = []
            while not done.wait(0.02):
                peaks["client"] = max(peaks["client"], vm_hwm(process.pid))
                if not servers:
                    servers = [pid for pid in descendants(process.pid)
                               if program_of(pid) == self.server_program]
                for pid in servers:
                    peaks["server"] = max(peaks["server"], vm_hwm(pid))
        # Daemon threads: an interrupted run must not leave the script waiting for them.
        sampler = threading.Thread(target=sample, daemon=True) if watch else None
        if sampler:
            sampler.start()
        killer = threading.Timer(timeout, lambda: self._kill(process, step))
        killer.daemon = True
        killer.start()
        errors = []
        reader = threading.Thread(target=lambda: errors.append(process.stderr.read()),
                                  daemon=True)
        reader.start()
        if stdin is not None:
            process.stdin.write(stdin.encode())
            process.stdin.close()
        last = ""
        try:
            for raw in process.stdout:
                last = raw.decode(errors="replace").rstrip("\n")
                if keep(last) and not last.startswith("# rows="):
                    step.output.append(last)
                if line_stop is not None and line_stop(step, time.monotonic() - start):
                    self._kill(process, step)
                    break
        except BaseException:
            # Interrupted: the program runs in a session of its own, so end it here.
            self._kill(process, step)
            raise
        finally:
            done.set()
        process.stdout.close()
        process.wait()
        elapsed = time.monotonic() - start
        killer.cancel()
        reader.join()
        done.set()
        if sampler:
            sampler.join()
        step.client_kib = peaks["client"]
        step.server_kib = peaks["server"]
        if watch and self.brindle is not None:
            step.brindle_kib = vm_hwm(self.brindle.pid)
        step.seconds = elapsed
        match = re.match(r"# rows=(\d+) calls=(\d+) seconds=([\d.]+) first=([\d.]+) "
                         r"stopped=(\d) self_kib=(\d+)", last)
        if match:
            step.rows, step.calls = int(match.group(1)), int(match.group(2))
            step.seconds, step.first = float(match.group(3)), float(match.group(4))
            step.stopped = step.stopped or match.group(5) == "1"
            step.client_kib = max(step.client_kib, int(match.group(6)))
        elif process.returncode != 0 and not step.stopped:
            text = (errors[0] if errors else b"").decode(errors="replace").strip()
            step.failure = "exit %d: %s" % (process.returncode, text[-300:])
        return step

    @staticmethod
    def _kill(process, step):
        step.stopped = True
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def start_brindle(self):
        root = os.path.join(self.work, "root")
        os.makedirs(root)
        brindle = os.path.join(self.bin, "brindle")
        subprocess.run([brindle, "passwd", "--users", root + "/.brindle-users", "bench"],
                       input=(self.password + "\n").encode(), check=True, timeout=60)
        for table in ("orders", "customers"):
            start = time.monotonic()
            subprocess.run([brindle, "load", "--root", root, "--xfd",
                            os.path.join(self.data, table + ".xfd"), "--data",
                            os.path.join(self.data, table + ".dat"), "--file", table],
                           check=True, timeout=1800)
            log("brindle load %-10s %8.1f s" % (table, time.monotonic() - start))
        self.brindle = subprocess.Popen([brindle, "serve", "--root", root, "--port", "0",
                                         "--idle-timeout", "0"],
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        for raw in self.brindle.stderr:
            match = re.search(rb"listening on [\d.]+:(\d+)", raw)
            if match:
                self.brindle_port = int(match.group(1))
                break
        if not self.brindle_port:
            raise RuntimeError("brindle did not start")
        # Keep reading its log so that it never blocks on a full pipe.
        threading.Thread(target=lambda: self.brindle.stderr.read(), daemon=True).start()

    def start_relay(self, *arguments):
        relay = subprocess.Popen([os.path.join(self.bin, "bench_relay"), "0"] + list(arguments),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
        port = int(relay.stdout.readline().split()[-1])
        self.relays.append(relay)
        return relay, port

    @staticmethod
    def relay_count(relay):
        relay.stdin.write(b"\n")
        relay.stdin.flush()
        # One line answers each request, so nothing is left in the buffer.
        if not select.select([relay.stdout], [], [], 30)[0]:
            raise RuntimeError("the counting relay does not answer")
        return int(relay.stdout.readline().split()[-1])

    def stop(self):
        for relay in self.relays:
            relay.stdin.close()
            relay.wait(timeout=10)
        if self.brindle is not None:
            self.brindle.terminate()
            self.brindle.wait(timeout=30)

    # ---- set-up ---------------------------------------------------------

    def sqlite_driver(self):
        for folder in SQLITE_DRIVER_DIRS:
            for name in SQLITE_DRIVER_NAMES:
                path = os.path.join(folder, name)
                if os.path.exists(path):
                    return path
        raise RuntimeError("libsqliteodbc is not installed")

    def configure(self):
        start = time.monotonic()
        subprocess.run([sys.executable, os.path.join(HERE, "load_sqlite.py"), self.data,
                        self.database], check=True, timeout=3600)
        log("sqlite load            %8.1f s" % (time.monotonic() - start))
        os.makedirs(self.home)
        self.env["HOME"] = self.home
        self.env["ODBCSYSINI"] = self.work
        self.env["ODBCINI"] = os.path.join(self.work, "odbc.ini")
        # The relays are started with this environment: the counted server
        # reads the same HOME.
        self.count_server, server_port = self.start_relay(
            "spawn", self.server_program, "10998")
        self.count_brindle, brindle_port = self.start_relay("forward", str(self.brindle_port))
        with open(os.path.join(self.work, "odbcinst.ini"), "w") as f:
            f.write("[Orla]\nDriver=%s\n\n[SQLite3]\nDriver=%s\n" % (
                os.path.join(self.build, "lib", "libodbcorla.so"), self.sqlite_driver()))
        # ORLA_BENCH_DSN_KEYS: odbc.ini lines both Orla data sources get
        # (e.g. "Pipeline=0", to measure the driver without pipelined rowsets).
        keys = "".join(k + "\n" for k in os.environ.get("ORLA_BENCH_DSN_KEYS", "").split())
        with open(self.env["ODBCINI"], "w") as f:
            f.write("[orla]\nDriver=Orla\nServerPath=%s\n%s\n" % (self.server_program, keys))
            f.write("[orla_counted]\nDriver=Orla\nServer=127.0.0.1:%d\n%s\n" % (server_port, keys))
            f.write("[sqlite]\nDriver=SQLite3\nDatabase=%s\n" % self.database)
        with open(os.path.join(self.home, ".orla.ini"), "w") as f:
            for dsn, port in (("orla", self.brindle_port), ("orla_counted", brindle_port)):
                f.write("[%s]\nEfdDirectory=%s\nHost=127.0.0.1\nPort=%d\n\n" % (
                    dsn, self.data, port))

    def connect_string(self, dsn):
        if dsn == "sqlite":
            return "DSN=sqlite"
        return "DSN=%s;UID=bench;PWD={%s}" % (dsn, self.password)

    def client_env(self, dsn):
        env = dict(self.env)
        env["ORLA_BENCH_CONNECT"] = self.connect_string(dsn)
        return env

    # ---- measures -------------------------------------------------------

    def c_client(self, dsn, *arguments, watch=False, printed=False):
        command = [os.path.join(self.bin, "bench_odbc_fetch")] + (["-p"] if printed else [])
        return self.run(command + [str(a) for a in arguments], env=self.client_env(dsn),
                        watch=watch)

    def client_library(self, *arguments):
        env = dict(self.env)
        env["ORLA_BENCH_PASSWORD"] = self.password
        return self.run([os.path.join(self.bin, "bench_client_fetch"), self.server_program,
                         "orla", "bench"] + [str(a) for a in arguments], env=env)

    def pyodbc(self, dsn, *arguments, watch=False):
        return self.run([sys.executable, os.path.join(HERE, "pyodbc_client.py")] +
                        [str(a) for a in arguments], env=self.client_env(dsn), watch=watch)

    def isql_fetch(self, dsn, sql):
        """Full fetch through isql in batch mode, rows counted from its output."""
        command = ["isql", "-b", "-d\t", dsn]
        if dsn != "sqlite":
            command += ["bench", self.password]
        stop = self.limit

        def line_stop(step, elapsed):
            return elapsed > stop
        # A row of the five columns has four tabs (no value of the data set
        # holds one); rows are counted, not kept.
        rows = [0]

        def keep(line):
            if line.count("\t") == 4:
                rows[0] += 1
            return False
        step = self.run(command, stdin=sql + "\n", watch=True, line_stop=line_stop, keep=keep)
        step.rows = rows[0]
        return step

    def shell(self, sql, first_only=False, keep_rows=False):
        """A query in the sqlite3 command-line shell; with first_only the time
        to its first output line. Its rows are counted, and kept with keep_rows."""
        rows = [0]

        def keep(line):
            rows[0] += 1
            return keep_rows

        def line_stop(step, elapsed):
            if first_only and step.first == 0:
                step.first = elapsed
                return True
            return elapsed > self.limit
        step = self.run(["sqlite3", "-batch", self.database, sql], line_stop=line_stop, keep=keep)
        if first_only:
            step.stopped = False
        step.rows = rows[0]
        return step

    def counted(self, arguments_small, arguments_large, difference, client=None):
        """File-server calls and client round trips per unit, from two runs of
        a client (the C client unless given: a function of the DSN and the
        arguments) through the counting relays that differ by `difference`
        units (so connecting and preparing cancel out)."""
        client = client or self.c_client
        counts = []
        for arguments in (arguments_small, arguments_large):
            server0 = self.relay_count(self.count_server)
            brindle0 = self.relay_count(self.count_brindle)
            step = client("orla_counted", *arguments)
            if step.failure:
                return None, None, step.failure
            counts.append((self.relay_count(self.count_server) - server0,
                           self.relay_count(self.count_brindle) - brindle0))
        return ((counts[1][0] - counts[0][0]) / difference,
                (counts[1][1] - counts[0][1]) / difference, "")

def thousands(value):
    return "{:,.0f}".format(value)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    bench = Bench(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))
    try:
        bench.start_brindle()
        bench.configure()
        report(bench)
    finally:
        bench.stop()


def report(b):
    rows = []  # (measure, orla, sqlite, ratio, aim, note)
    L = b.limit
    orders_sql = "SELECT * FROM ORDERS"
    tenth = max(b.orders // 10, 1)

    def note_failure(label, step):
        if step.failure:
            log("  %s failed: %s" % (label, step.failure))

    log("\n== full fetch of the orders (%d rows); each client stops after %.0f s" % (b.orders, L))
    memory = []
    for client, label in (("pyodbc", "pyodbc"), ("isql", "isql"), ("c", "C client")):
        pair = []
        for dsn in ("orla", "sqlite"):
            if client == "pyodbc":
                step = b.pyodbc(dsn, "fetch", orders_sql, L, watch=True)
            elif client == "isql":
                step = b.isql_fetch(dsn, orders_sql)
            else:
                step = b.c_client(dsn, "fetch", orders_sql, L, watch=True)
            note_failure("%s %s" % (label, dsn), step)
            log("  %-8s %-6s %s in %.2f s" % (label, dsn, describe(step), step.seconds))
            pair.append(step)
            memory.append((label, dsn, step))
        ratio = pair[0].rate() / pair[1].rate() if pair[1].rate() and not pair[0].failure else 0
        rows.append(("full fetch, %s (rows/s)" % label, describe(pair[0]), describe(pair[1]),
                     ratio, "> 1"))

    library_fetch = b.client_library("fetch", orders_sql, L)
    note_failure("client library fetch", library_fetch)
    log("  client library (no driver) %s in %.2f s" % (describe(library_fetch),
                                                        library_fetch.seconds))

    log("\n== what a fetched row costs (counted through relays: fetching %d rows and then %d)" % (
        min(1000, b.orders), min(3000, b.orders)))
    per_row = {}
    few, more = min(1000, b.orders), min(3000, b.orders)
    range_sql = "SELECT * FROM ORDERS WHERE ORD_NO <= %d"
    for label, client in (("pyodbc", lambda dsn, sql: b.pyodbc(dsn, "fetch", sql, L)),
                          ("isql", lambda dsn, sql: b.isql_fetch(dsn, sql)),
                          ("C client", lambda dsn, sql: b.c_client(dsn, "fetch", sql, L))):
        per_row[label] = b.counted((range_sql % few,), (range_sql % more,), max(more - few, 1),
                                   client)
        trips, calls, failure = per_row[label]
        if failure:
            log("  counting %s failed: %s" % (label, failure))
        else:
            log("  %-8s %.3f client round trips, %.3f file-server calls per row" % (
                label, trips, calls))

    if os.environ.get("ORLA_BENCH_PERF"):
        profile(b, "SELECT * FROM ORDERS WHERE ORD_NO <= %d" % min(b.orders, 100000))

    log("\n== memory: the C client fetching %d and then all %d orders" % (tenth, b.orders))
    flat = {}
    for dsn in ("orla", "sqlite"):
        small = b.c_client(dsn, "fetch", "SELECT * FROM ORDERS WHERE ORD_NO <= %d" % tenth, L,
                           watch=True)
        note_failure("memory %s" % dsn, small)
        memory.append(("C client, %d rows" % small.rows, dsn, small))
        flat[dsn] = small

    log("\n== 10,000 prepared point lookups by primary key (the best of %d runs)" % REPEATS)
    lookup_sql = "SELECT * FROM ORDERS WHERE ORD_NO = ?"
    pair = []
    for dsn in ("orla", "sqlite"):
        step = best(lambda: b.pyodbc(dsn, "lookup", lookup_sql, 10000, b.orders))
        note_failure("pyodbc lookups %s" % dsn, step)
        log("  pyodbc   %-6s %s lookups/s, %d rows in %.2f s" % (
            dsn, thousands(step.rate("calls")), step.rows, step.seconds))
        pair.append(step)
    rows.append(("point lookups, pyodbc (/s)", describe(pair[0], "calls"),
                 describe(pair[1], "calls"),
                 pair[0].rate("calls") / pair[1].rate("calls") if pair[1].rate("calls") else 0,
                 ">= 0.5"))
    c_lookups = []
    for dsn in ("orla", "sqlite"):
        step = best(lambda: b.c_client(dsn, "lookup", lookup_sql, 10000, b.orders))
        note_failure("C lookups %s" % dsn, step)
        log("  C client %-6s %s lookups/s, %d rows in %.2f s" % (
            dsn, thousands(step.rate("calls")), step.rows, step.seconds))
        c_lookups.append(step)
    rows.append(("point lookups, C client (/s)", describe(c_lookups[0], "calls"),
                 describe(c_lookups[1], "calls"),
                 c_lookups[0].rate("calls") / c_lookups[1].rate("calls")
                 if c_lookups[1].rate("calls") else 0, ">= 0.5"))

    library_lookups = best(lambda: b.client_library("lookup", lookup_sql, 10000, b.orders))
    note_failure("client library lookups", library_lookups)
    log("  client library (no driver) %s lookups/s, %d rows in %.2f s" % (
        thousands(library_lookups.rate("calls")), library_lookups.rows, library_lookups.seconds))
    c_fetch = next(step for label, dsn, step in memory if label == "C client" and dsn == "orla")
    driver = [("full fetch", c_fetch, library_fetch, "rows"),
              ("point lookups", c_lookups[0], library_lookups, "calls")]

    log("\n== GROUP BY city and ORDER BY name: Orla through the C client, SQLite in the sqlite3 shell")
    group_sql = ("SELECT C.CUS_CITY, COUNT(*), SUM(O.ORD_AMOUNT) FROM ORDERS O, CUSTOMERS C "
                 "WHERE O.ORD_CUST = C.CUS_NO GROUP BY C.CUS_CITY")
    order_sql = "SELECT CUS_NO, CUS_NAME, CUS_CITY FROM CUSTOMERS ORDER BY CUS_NAME"
    orla_group = b.c_client("orla", "fetch", group_sql, L, printed=True)
    note_failure("GROUP BY orla", orla_group)
    shell_group = b.shell(group_sql, keep_rows=True)
    if orla_group.failure or orla_group.stopped or shell_group.stopped:
        verdict = "not compared"
    else:
        verdict = "agree" if same_groups(orla_group.output, shell_group.output) else "DIFFER"
    log("  GROUP BY: orla %d groups in %.2f s, sqlite3 %d groups in %.2f s; results %s" % (
        orla_group.rows, orla_group.seconds, shell_group.rows, shell_group.seconds, verdict))
    rows.append(("GROUP BY city over %d orders (s)" % b.orders,
                 seconds_text(orla_group), seconds_text(shell_group),
                 time_ratio(orla_group, shell_group), "<= 2"))
    orla_order = b.c_client("orla", "fetch", order_sql, L)
    note_failure("ORDER BY orla", orla_order)
    shell_first = b.shell(order_sql, first_only=True)
    shell_all = b.shell(order_sql)
    log("  ORDER BY: orla first row %.3f s, all %d rows %.2f s; sqlite3 first row %.3f s, "
        "all %d rows %.2f s" % (orla_order.first, orla_order.rows, orla_order.seconds,
                                 shell_first.first, shell_all.rows, shell_all.seconds))
    first_orla = Step()
    first_orla.seconds, first_orla.failure = orla_order.first, orla_order.failure
    first_shell = Step()
    first_shell.seconds = shell_first.first
    rows.append(("ORDER BY name, first row (s)", seconds_text(first_orla),
                 seconds_text(first_shell), time_ratio(first_orla, first_shell), "<= 2"))
    rows.append(("ORDER BY name, all %d rows (s)" % b.customers, seconds_text(orla_order),
                 seconds_text(shell_all), time_ratio(orla_order, shell_all), "<= 2"))

    log("\n== lookups by key on the orders file (the best of %d runs), and what each costs "
        "(counted through relays)" % REPEATS)
    ping = best(lambda: b.c_client("orla", "ping", 20000))
    note_failure("ping", ping)
    dup_sql = "SELECT * FROM ORDERS WHERE ORD_CUST = ?"
    join_sql = ("SELECT C.CUS_NO, C.CUS_NAME, O.ORD_NO, O.ORD_AMOUNT FROM CUSTOMERS C, ORDERS O "
                "WHERE C.CUS_NO <= %d AND O.ORD_CUST = C.CUS_NO")
    dup = [best(lambda: b.c_client(dsn, "lookup", dup_sql, 1000, b.customers))
           for dsn in ("orla", "sqlite")]
    join_customers = min(1000, b.customers)
    join = [b.c_client(dsn, "fetch", join_sql % join_customers, L) for dsn in ("orla", "sqlite")]
    for label, step in (("duplicate-key lookups orla", dup[0]), ("join orla", join[0])):
        note_failure(label, step)
    small_join = min(100, join_customers)
    costs = {
        "ping": b.counted(("ping", 100), ("ping", 1100), 1000),
        "point": b.counted(("lookup", lookup_sql, 100, b.orders),
                           ("lookup", lookup_sql, 1100, b.orders), 1000),
        "pyodbc": b.counted(("lookup", lookup_sql, 100, b.orders),
                            ("lookup", lookup_sql, 1100, b.orders), 1000,
                            lambda dsn, *arguments: b.pyodbc(dsn, *arguments)),
        "dup": b.counted(("lookup", dup_sql, 100, b.customers),
                         ("lookup", dup_sql, 600, b.customers), 500),
        "join": b.counted(("fetch", join_sql % small_join), ("fetch", join_sql % join_customers),
                          max(join_customers - small_join, 1)),
    }
    for name, (trips, calls, failure) in costs.items():
        if failure:
            log("  counting %s failed: %s" % (name, failure))
        else:
            log("  %-6s %.2f client round trips, %.2f file-server calls each" % (
                name, trips, calls))
    ping_rate = ping.rate("calls")
    log("  bare round trip to orla-server (SQLGetConnectAttr): %s calls/s" % thousands(ping_rate))

    print_table(b, rows, memory, flat, c_lookups, dup, join, join_customers, costs, ping_rate)
    log("\nthe driver's overhead: the C client through the driver manager and libodbcorla.so "
        "against the client library alone (bench_client_fetch)")
    for label, through_driver, library, of in driver:
        if through_driver.failure or library.failure or not through_driver.rate(of):
            continue
        log("  %-14s driver %s/s, client library %s/s: the library is %.2f x as fast" % (
            label, thousands(through_driver.rate(of)), thousands(library.rate(of)),
            library.rate(of) / through_driver.rate(of)))


def profile(b, sql):
    """The C client's fetch under perf record, brindle watched by a second
    perf: the share of the samples per process and library, and the hottest
    symbols of each process."""
    log("\n== profile: %s" % sql)
    if shutil.which("perf") is None:
        log("  perf is not installed (Debian package linux-perf)")
        return
    client_data = os.path.join(b.work, "client.perf")
    brindle_data = os.path.join(b.work, "brindle.perf")
    watcher = subprocess.Popen(["perf", "record", "-q", "-o", brindle_data, "-p",
                                str(b.brindle.pid)], stderr=subprocess.DEVNULL)
    step = b.run(["perf", "record", "-q", "-o", client_data, "--",
                  os.path.join(b.bin, "bench_odbc_fetch"), "fetch", sql, str(b.limit)],
                 env=b.client_env("orla"))
    watcher.send_signal(signal.SIGINT)
    watcher.wait(timeout=60)
    log("  %d rows in %.2f s under perf" % (step.rows, step.seconds))
    for data, sort, comm in ((client_data, "comm,dso", None), (brindle_data, "dso", None),
                             (client_data, "sym", "orla-server"),
                             (client_data, "sym", "bench_odbc_fetc"), (brindle_data, "sym", None)):
        command = ["perf", "report", "-i", data, "--stdio", "--sort", sort]
        if comm:
            command += ["--comm", comm]
        try:
            text = subprocess.run(command, capture_output=True, timeout=120).stdout.decode()
        except subprocess.TimeoutExpired:
            continue
        lines = [line for line in text.splitlines() if line.strip() and not line.startswith("#")]
        log("  %s by %s:" % (comm or ("brindle" if data == brindle_data else "all"), sort))
        for line in lines[:10]:
            log("    " + line.strip())


REPEATS = 3


def best(measure):
    """The fastest of REPEATS runs of a short measure (lookups, round trips):
    on a shared machine the slower runs mostly measure the other work."""
    steps = [measure() for _ in range(REPEATS)]
    working = [step for step in steps if not step.failure] or steps
    return max(working, key=lambda step: step.rate("calls"))


def describe(step, of="rows"):
    if step.failure:
        return "failed"
    text = "%s/s" % thousands(step.rate(of))
    count = step.rows if of == "rows" else step.calls
    text += " (%s%s)" % (thousands(count), ", stopped" if step.stopped else "")
    return text


def seconds_text(step):
    if step.failure:
        return "failed"
    return "%.3f%s" % (step.seconds, " (stopped)" if step.stopped else "")


def time_ratio(orla, sqlite):
    if orla.failure or sqlite.failure or sqlite.seconds <= 0:
        return 0
    return orla.seconds / sqlite.seconds


def same_groups(orla_lines, shell_lines):
    """The GROUP BY results of both engines as {city: (count, sum)}, compared
    with the sums rounded to cents (SQLite adds the amounts as doubles)."""
    def parse(lines, separator):
        result = {}
        for line in lines:
            parts = line.split(separator)
            if len(parts) != 3:
                return None
            total = decimal.Decimal(parts[2] or "0").quantize(decimal.Decimal("0.01"))
            result[parts[0].rstrip()] = (int(parts[1]), total)
        return result
    orla, shell = parse(orla_lines, "\t"), parse(shell_lines, "|")
    return orla is not None and orla == shell and len(orla) > 0


def print_table(b, rows, memory, flat, point, dup, join, join_customers, costs, ping_rate):
    log("\n" + "=" * 100)
    log("Orla and SQLite side by side: %d orders, %d customers, one run; load average at the "
        "start %.1f, now %.1f on %d CPUs (other work on the machine makes the figures noisy)" % (
            b.orders, b.customers, b.load_at_start, os.getloadavg()[0], os.cpu_count()))
    log("%-38s %-28s %-28s %8s  %s" % ("measure", "Orla", "SQLite", "ratio", "aim"))
    for measure, orla, sqlite, ratio, aim in rows:
        log("%-38s %-28s %-28s %8s  %s" % (measure, orla, sqlite,
                                           "%.3f" % ratio if ratio else "-", aim))
    log("ratio: Orla / SQLite of the rate (rows/s, lookups/s) or of the time (s).")

    log("\npeak memory (MiB)                                orla-server   brindle    client")
    for label, dsn, step in memory:
        if step.failure:
            continue
        log("%-22s %-6s %-16s %11s %9s %9.1f" % (
            label, dsn, "(%d rows)" % step.rows,
            "%.1f" % (step.server_kib / 1024) if dsn != "sqlite" else "-",
            "%.1f" % (step.brindle_kib / 1024) if dsn != "sqlite" else "-",
            step.client_kib / 1024))
    full = {dsn: step for label, dsn, step in memory if label == "C client"}
    for dsn in ("orla", "sqlite"):
        small, large = flat.get(dsn), full.get(dsn)
        if small and large and not small.failure and not large.failure:
            parts = ["client %.2f" % (large.client_kib / max(small.client_kib, 1))]
            if dsn == "orla":
                parts.insert(0, "orla-server %.2f" % (large.server_kib / max(small.server_kib, 1)))
                parts.insert(1, "brindle %.2f" % (large.brindle_kib / max(small.brindle_kib, 1)))
            log("memory growth %s, %d rows against %d rows (aim: flat, about 1): %s" % (
                dsn, large.rows, small.rows, ", ".join(parts)))

    log("\nlookups by key on the orders file (C client; Orla / SQLite)")
    log("  point lookups by ORD_NO:   %s / %s lookups/s" % (
        thousands(point[0].rate("calls")), thousands(point[1].rate("calls"))))
    point = point[0]
    log("  duplicate key ORD_CUST:    %s / %s lookups" % (
        describe(dup[0], "calls"), describe(dup[1], "calls")))
    log("  join of %d customers:    %s / %s s (%d / %d rows)" % (
        join_customers, seconds_text(join[0]), seconds_text(join[1]), join[0].rows, join[1].rows))
    log("  bare round trip to orla-server: %s calls/s" % thousands(ping_rate))
    trips, calls, failure = costs["point"]
    if not failure:
        log("  per point lookup: %.2f file-server calls (aim <= 3), %.2f client round trips" % (
            calls, trips))
        if trips > 0 and ping_rate > 0:
            bound = ping_rate / trips
            log("  point lookups/s %s against 0.5 x round trips/s / round trips per lookup = %s "
                "(ratio %.3f, aim >= 0.5)" % (thousands(point.rate("calls")), thousands(0.5 * bound),
                                               point.rate("calls") / bound))
    for name, unit in (("pyodbc", "point lookup through pyodbc"),
                       ("dup", "duplicate-key lookup"), ("join", "joined customer"),
                       ("ping", "bare round trip")):
        trips, calls, failure = costs[name]
        if not failure:
            log("  per %s: %.2f file-server calls, %.2f client round trips" % (unit, calls, trips))


if __name__ == "__main__":
    main()

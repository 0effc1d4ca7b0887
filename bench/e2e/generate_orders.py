#!/usr/bin/env python3
"""Writes the end-to-end benchmark's data set: N orders and N/10 customers as
fixed-length COBOL record files (what a COBOL program writes with ORGANIZATION
RECORD SEQUENTIAL), next to their dictionaries, ready for "brindle load".

The records have exactly the layout this COBOL description gives; they are
written by this script rather than by a COBOL program so that a million
records take seconds and no COBOL compiler is needed:

  01 ORDER-REC.                          01 CUSTOMER-REC.
     05 ORD-NO      PIC 9(9).               05 CUS-NO    PIC 9(7).
     05 ORD-CUST    PIC 9(7).               05 CUS-NAME  PIC X(30).
     05 ORD-AMOUNT  PIC S9(9)V99 COMP-3.    05 CUS-CITY  PIC X(20).
     05 ORD-DATE    PIC 9(8).
     05 ORD-TEXT    PIC X(20).

The order number is the unique key, the customer number (with duplicates:
about ten orders per customer) the second key; amounts are signed packed
decimals with the sign nibble C or D, dates YYYYMMDD in 2026.

usage: generate_orders.py OUTPUT_DIR [ORDERS]   (default 1000000 orders)
"""
import os
import sys

SURNAMES = ["Byrne", "Kelly", "Murphy", "O'Brien", "Ryan", "Walsh", "Doyle", "Smith",
            "Lynch", "Nolan", "Quinn", "Burke", "Healy", "Casey", "Moran", "Power"]
CITIES = ["Dublin", "Cork", "Galway", "Limerick", "Waterford", "Sligo", "Kilkenny",
          "Athlone", "Drogheda", "Dundalk", "Tralee", "Ennis", "Carlow", "Naas",
          "Wexford", "Mallow", "Navan", "Bray", "Clonmel", "Letterkenny"]

ORDERS_XFD = """# Benchmark orders: one record of 50 bytes per order.
XFD,02,ORDERS,orders,70
00050,00050,002
1,0,0,0
01
ORD-NO
2,1,0,0
01
ORD-CUST
000
0005,0005
00000,00009,01,00009,000,000,000,ORD-NO
00009,00007,01,00007,000,001,000,ORD-CUST
00016,00006,09,00011,-02,000,000,ORD-AMOUNT
00022,00008,01,00008,000,001,000,ORD-DATE,YYYYMMDD
00030,00020,00,00020,000,000,000,ORD-TEXT
"""

CUSTOMERS_XFD = """# Benchmark customers: one record of 57 bytes per customer.
XFD,02,CUSTOMERS,customers,70
00057,00057,001
1,0,0,0
01
CUS-NO
000
0003,0003
00000,00007,01,00007,000,001,000,CUS-NO
00007,00030,00,00030,000,000,000,CUS-NAME
00037,00020,00,00020,000,000,000,CUS-CITY
"""


def packed(cents, digits=11):
    """S9(digits) COMP-3 of a scaled integer: digits then the sign nibble."""
    text = "%0*d%s" % (digits, abs(cents), "d" if cents < 0 else "c")
    if len(text) % 2:
        text = "0" + text
    return bytes.fromhex(text)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    orders = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    customers = max(orders // 10, 1)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "orders.xfd"), "w") as f:
        f.write(ORDERS_XFD)
    with open(os.path.join(out, "customers.xfd"), "w") as f:
        f.write(CUSTOMERS_XFD)
    with open(os.path.join(out, "orders.dat"), "wb") as f:
        chunk = []
        for i in range(1, orders + 1):
            customer = (i * 7919) % customers + 1
            cents = (i * 7537) % 2000000 - 200000
            date = 20260000 + (i % 12 + 1) * 100 + (i * 7) % 28 + 1
            chunk.append(b"%09d%07d" % (i, customer) + packed(cents) +
                         b"%08d%-20s" % (date, b"order %d" % i))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    with open(os.path.join(out, "customers.dat"), "wb") as f:
        for j in range(1, customers + 1):
            name = "%s %s %07d" % (SURNAMES[(j * 31) % len(SURNAMES)],
                                   SURNAMES[(j * 7) % len(SURNAMES)], (j * 104729) % 9999991)
            city = CITIES[(j * 13) % len(CITIES)]
            f.write(b"%07d%-30s%-20s" % (j, name.encode(), city.encode()))
    print("%d orders, %d customers in %s" % (orders, customers, out))


if __name__ == "__main__":
    main()

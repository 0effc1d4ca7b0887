# Record-type tables of the multi-record file MIXED (examples/multirecord):
# records with key 20 * n for n = 1..15, of type C, O, P, Q, X in turn. The
# whole file is one table; each named condition is a table of its own with
# the common fields and its own. A field of another record type's layout
# reads as NULL, wherever it is used.

-- case: whole_file_reads_fields_of_other_types_as_null
-- columns: REC_KEY | REC_TYPE | CUS_NAME | CUS_CITY | ORD_AMOUNT | ORD_STATUS | ORD_NOTE | PAY_AMOUNT | PAY_METHOD | OTH_TEXT
SELECT * FROM MIXED
rows:
00020 | C | Customer 01 | Dublin | NULL | NULL | NULL | NULL | NULL | NULL
00040 | O | NULL | NULL | 0000200.50 | S | Order 02 | NULL | NULL | NULL
00060 | P | NULL | NULL | NULL | NULL | NULL | -37.02 | CARD | NULL
00080 | Q | NULL | NULL | NULL | NULL | NULL | -49.36 | CARD | NULL
00100 | X | NULL | NULL | NULL | NULL | NULL | NULL | NULL | Free text 05
00120 | C | Customer 06 | Dublin | NULL | NULL | NULL | NULL | NULL | NULL
00140 | O | NULL | NULL | 0000701.75 | S | Order 07 | NULL | NULL | NULL
00160 | P | NULL | NULL | NULL | NULL | NULL | -98.72 | CARD | NULL
00180 | Q | NULL | NULL | NULL | NULL | NULL | -111.06 | CARD | NULL
00200 | X | NULL | NULL | NULL | NULL | NULL | NULL | NULL | Free text 10
00220 | C | Customer 11 | Dublin | NULL | NULL | NULL | NULL | NULL | NULL
00240 | O | NULL | NULL | 0001203.00 | S | Order 12 | NULL | NULL | NULL
00260 | P | NULL | NULL | NULL | NULL | NULL | -160.42 | CARD | NULL
00280 | Q | NULL | NULL | NULL | NULL | NULL | -172.76 | CARD | NULL
00300 | X | NULL | NULL | NULL | NULL | NULL | NULL | NULL | Free text 15

-- case: customers_equal_condition
-- columns: REC_KEY | REC_TYPE | CUS_NAME | CUS_CITY
SELECT * FROM CUSTOMERS
rows:
00020 | C | Customer 01 | Dublin
00120 | C | Customer 06 | Dublin
00220 | C | Customer 11 | Dublin

-- case: orders_equal_condition
-- columns: REC_KEY | REC_TYPE | ORD_AMOUNT | ORD_STATUS | ORD_NOTE
SELECT * FROM ORDERS
rows:
00040 | O | 0000200.50 | S | Order 02
00140 | O | 0000701.75 | S | Order 07
00240 | O | 0001203.00 | S | Order 12

-- case: payments_or_of_two_types
-- columns: REC_KEY | REC_TYPE | PAY_AMOUNT | PAY_METHOD
SELECT * FROM PAYMENTS
rows:
00060 | P | -37.02 | CARD
00080 | Q | -49.36 | CARD
00160 | P | -98.72 | CARD
00180 | Q | -111.06 | CARD
00260 | P | -160.42 | CARD
00280 | Q | -172.76 | CARD

-- case: keys_100_and_of_a_range
-- columns: REC_KEY | REC_TYPE
SELECT * FROM KEYS_100
rows:
00100 | X
00120 | C
00140 | O
00160 | P
00180 | Q

-- case: others_every_other_type
-- columns: REC_KEY | REC_TYPE | OTH_TEXT
SELECT * FROM OTHERS
rows:
00100 | X | Free text 05
00200 | X | Free text 10
00300 | X | Free text 15

-- case: a_record_type_table_has_no_fields_of_other_types
SELECT CUS_NAME FROM ORDERS
error: S0022

-- case: qualified_field_of_another_type_is_not_found_either
SELECT ORDERS.PAY_METHOD FROM ORDERS
error: S0022

-- case: absent_fields_are_null_in_conditions
SELECT REC_KEY FROM MIXED WHERE ORD_NOTE IS NOT NULL OR PAY_AMOUNT < -150
rows:
00040
00140
00240
00260
00280

-- case: absent_fields_are_null_for_is_null
SELECT REC_KEY FROM MIXED WHERE CUS_NAME IS NULL AND OTH_TEXT IS NULL AND REC_KEY < 100
rows:
00040
00060
00080

-- case: absent_fields_are_null_inside_expressions
SELECT REC_KEY, CONCAT(CUS_NAME, ORD_NOTE), ORD_AMOUNT * 2 FROM MIXED WHERE REC_KEY <= 60
rows:
00020 | 'Customer 01         ' | NULL
00040 | 'Order 02                ' | 401.00
00060 | NULL | NULL

-- case: absent_fields_are_not_counted
SELECT COUNT(*), COUNT(CUS_NAME), COUNT(ORD_AMOUNT), COUNT(PAY_AMOUNT), COUNT(OTH_TEXT), SUM(PAY_AMOUNT) FROM MIXED
rows:
15 | 3 | 3 | 6 | 3 | -629.34

-- case: absent_fields_per_group
SELECT REC_TYPE, COUNT(PAY_METHOD), MAX(ORD_NOTE) FROM MIXED GROUP BY REC_TYPE
rows ordered:
C | 0 | NULL
O | 0 | Order 12
P | 3 | NULL
Q | 3 | NULL
X | 0 | NULL

-- case: absent_fields_stay_null_through_a_sort
SELECT REC_KEY, ORD_NOTE, PAY_METHOD FROM MIXED WHERE REC_KEY <= 100 ORDER BY REC_KEY DESC
rows ordered:
00100 | NULL | NULL
00080 | NULL | CARD
00060 | NULL | CARD
00040 | Order 02 | NULL
00020 | NULL | NULL

-- case: absent_fields_are_one_distinct_null
SELECT DISTINCT PAY_METHOD FROM MIXED
rows:
NULL
CARD

-- case: record_type_tables_in_a_union
SELECT REC_KEY, CUS_NAME FROM CUSTOMERS UNION SELECT REC_KEY, OTH_TEXT FROM OTHERS WHERE REC_KEY > 100
rows:
00020 | Customer 01
00120 | Customer 06
00220 | Customer 11
00200 | Free text 10
00300 | Free text 15

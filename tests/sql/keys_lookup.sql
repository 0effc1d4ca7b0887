# Lookups by one value of every field of a unique key, each read by its key:
# ACC_ID is the unique key of ACCOUNTS (101..112), TXN_NO that of TXNS, and
# REC_KEY that of the multi-record file MIXED (20, 40, ... 300, of record
# types C, O, P, Q, X in turn) under each of its record-type tables. Rows are
# those of a full scan, whatever the value or the table.

-- case: unique_key_found
-- params: 105
SELECT ACC_ID, ACC_NAME FROM ACCOUNTS WHERE ACC_ID = ?
rows:
0105 | Elm

-- case: unique_key_missing
-- params: 113
SELECT ACC_ID, ACC_NAME FROM ACCOUNTS WHERE ACC_ID = ?
rows:

-- case: unique_key_null_parameter
-- params: NULL
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID = ?
rows:

-- case: value_that_no_key_image_holds
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID = 105.5 OR ACC_ID IN (104.5, 106)
rows:
0106

-- case: in_list_with_repeats_and_missing_keys_descending
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID IN (103, 110, 999, 103, 100) ORDER BY ACC_ID DESC
rows ordered:
Juniper
Cedar

-- case: lookups_inside_other_conditions
SELECT ACC_NAME FROM ACCOUNTS WHERE (ACC_ID = 101 OR ACC_ID = 108) AND ACC_REGION <> 'NORT'
rows:
Hazel

-- case: record_type_table_by_its_key
SELECT REC_KEY, ORD_NOTE FROM ORDERS WHERE REC_KEY = 140
rows:
00140 | Order 07

-- case: record_type_table_by_a_key_of_another_type
SELECT REC_KEY FROM ORDERS WHERE REC_KEY = 120
rows:

-- case: record_type_table_by_keys_of_several_types
SELECT REC_KEY, CUS_NAME FROM CUSTOMERS WHERE REC_KEY IN (20, 40, 220, 230)
rows:
00020 | Customer 01
00220 | Customer 11

-- case: whole_multi_record_file_by_its_key
SELECT REC_KEY, CUS_NAME, ORD_NOTE FROM MIXED WHERE REC_KEY = 40
rows:
00040 | NULL | Order 02

-- case: inner_table_read_by_key_for_each_outer_row
SELECT C.REC_KEY, O.ORD_NOTE FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O ON O.REC_KEY = C.REC_KEY + 20
rows:
00020 | Order 02
00120 | Order 07
00220 | Order 12

# Writes into the multi-record file MIXED (REC-TYPE C: CUS-NAME at 6-26 and
# CUS-CITY at 26-40; O: ORD-AMOUNT 6-15, ORD-STATUS 15, ORD-NOTE 16-40; P/Q:
# PAY-AMOUNT 6-10, PAY-METHOD 10-20). A value for a field that does not
# exist in the new record's type is not written, so it cannot overwrite the
# bytes of the fields that do; a record-type table takes only records of its
# type. The cases run in order on records with keys from 900, and the last
# one removes them again.

-- case: insert_skips_fields_of_other_types
INSERT INTO MIXED (REC_KEY, REC_TYPE, CUS_NAME, CUS_CITY, ORD_NOTE, PAY_METHOD) VALUES (900, 'C', 'Zed Zimmermann', 'Cork', 'not an order', 'CASH')
rows:

-- case: inserted_record_reads_back
SELECT * FROM MIXED WHERE REC_KEY = 900
rows:
00900 | C | Zed Zimmermann | Cork | NULL | NULL | NULL | NULL | NULL | NULL

-- case: insert_of_another_type
INSERT INTO MIXED (REC_KEY, REC_TYPE, PAY_AMOUNT, PAY_METHOD, CUS_NAME) VALUES (920, 'P', -5.5, 'CASH', 'not a customer')
rows:

-- case: update_skips_a_field_the_record_does_not_have
UPDATE MIXED SET CUS_NAME = 'Nobody at all', PAY_METHOD = 'CHEQUE' WHERE REC_KEY = 920
rows:

-- case: payment_kept_its_bytes
SELECT REC_KEY, REC_TYPE, CUS_NAME, PAY_AMOUNT, PAY_METHOD FROM MIXED WHERE REC_KEY = 920
rows:
00920 | P | NULL | -5.50 | CHEQUE

-- case: update_changes_the_type_and_writes_the_new_types_fields
UPDATE MIXED SET REC_TYPE = 'O', ORD_NOTE = 'Now an order', ORD_AMOUNT = 5, CUS_CITY = 'Galway' WHERE REC_KEY = 900
rows:

# ORD_STATUS was no field of the old record: it is blank, not a letter of
# the old name.
-- case: changed_record_has_only_the_new_types_fields
SELECT * FROM MIXED WHERE REC_KEY = 900
rows:
00900 | O | NULL | NULL | 0000005.00 | NULL | Now an order | NULL | NULL | NULL

-- case: record_type_table_updates_its_own_records
UPDATE ORDERS SET ORD_STATUS = 'N' WHERE REC_KEY >= 900
rows:

-- case: record_type_table_sees_the_changes
SELECT * FROM ORDERS WHERE REC_KEY >= 900
rows:
00900 | O | 0000005.00 | N | Now an order

-- case: insert_of_another_type_into_a_record_type_table
INSERT INTO ORDERS (REC_KEY, REC_TYPE, ORD_AMOUNT) VALUES (940, 'C', 1)
error: 23000

-- case: insert_without_the_type_into_a_record_type_table
INSERT INTO ORDERS (REC_KEY, ORD_AMOUNT) VALUES (940, 1)
error: 23000

-- case: update_to_another_type_through_a_record_type_table
UPDATE ORDERS SET REC_TYPE = 'C' WHERE REC_KEY = 900
error: 23000

-- case: insert_select_skips_fields_of_other_types
INSERT INTO MIXED (REC_KEY, REC_TYPE, CUS_NAME, ORD_NOTE) SELECT REC_KEY + 900, 'C', ORD_NOTE, ORD_NOTE FROM ORDERS WHERE REC_KEY < 900
rows:

-- case: inserted_customers
SELECT * FROM CUSTOMERS WHERE REC_KEY >= 900
rows:
00940 | C | Order 02 | NULL
01040 | C | Order 07 | NULL
01140 | C | Order 12 | NULL

-- case: insert_into_a_record_type_table
INSERT INTO PAYMENTS (REC_KEY, REC_TYPE, PAY_AMOUNT, PAY_METHOD) VALUES (960, 'Q', 12.25, 'CARD')
rows:

-- case: delete_through_a_record_type_table_takes_its_type_only
DELETE FROM CUSTOMERS WHERE REC_KEY >= 900
rows:

-- case: records_left_after_the_delete
SELECT REC_KEY, REC_TYPE, PAY_AMOUNT FROM MIXED WHERE REC_KEY >= 900
rows:
00900 | O | NULL
00920 | P | -5.50
00960 | Q | 12.25

-- case: cleanup
DELETE FROM MIXED WHERE REC_KEY >= 900
rows:

-- case: the_file_is_as_it_was
SELECT COUNT(*), COUNT(CUS_NAME), COUNT(ORD_NOTE), COUNT(PAY_METHOD) FROM MIXED
rows:
15 | 3 | 3 | 6

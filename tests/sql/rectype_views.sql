# Views over record-type tables: the record-type condition is bound to each
# instance the view brings in, also when a view is used twice in one FROM,
# and it never filters the null-extended row of an outer join. (Data: see
# rectype_tables.sql.)

-- case: view_over_a_record_type_table
-- before: CREATE VIEW RT_BIG_ORDERS AS SELECT REC_KEY, ORD_NOTE, ORD_AMOUNT FROM ORDERS WHERE ORD_AMOUNT > 500
SELECT REC_KEY, ORD_NOTE FROM RT_BIG_ORDERS
rows:
00140 | Order 07
00240 | Order 12

-- case: view_with_an_alias_inside
-- before: CREATE VIEW RT_PAY AS SELECT P.REC_KEY, P.PAY_AMOUNT FROM PAYMENTS P WHERE P.REC_TYPE = 'Q'
SELECT * FROM RT_PAY
rows:
00080 | -49.36
00180 | -111.06
00280 | -172.76

-- case: view_used_twice_in_one_from
-- before: CREATE VIEW RT_ORD AS SELECT REC_KEY, ORD_NOTE FROM ORDERS
SELECT A.REC_KEY, B.REC_KEY FROM RT_ORD A, RT_ORD B WHERE A.REC_KEY + 100 = B.REC_KEY
rows:
00040 | 00140
00140 | 00240

-- case: view_on_the_inner_side_of_an_outer_join
-- before: CREATE VIEW RT_ORD2 AS SELECT REC_KEY, ORD_NOTE FROM ORDERS
SELECT C.REC_KEY, O.ORD_NOTE FROM CUSTOMERS C LEFT OUTER JOIN RT_ORD2 O ON O.REC_KEY = C.REC_KEY + 40
rows:
00020 | NULL
00120 | NULL
00220 | NULL

-- case: view_over_the_whole_file_keeps_absent_fields_null
-- before: CREATE VIEW RT_MIX AS SELECT REC_KEY, CUS_NAME, ORD_NOTE FROM MIXED WHERE REC_KEY < 100
SELECT * FROM RT_MIX
rows:
00020 | Customer 01 | NULL
00040 | NULL | Order 02
00060 | NULL | NULL
00080 | NULL | NULL

# Record-type tables under any name: aliases, several instances of one file
# in a FROM (self-joins), outer joins with a record-type table on the inner
# side, and subqueries. Each instance keeps to its own record type, and its
# condition decides its own rows only, never the null-extended row of an
# outer join. (Data: see rectype_tables.sql.)

-- case: alias
SELECT X.REC_KEY, X.CUS_NAME FROM CUSTOMERS X WHERE X.CUS_NAME LIKE '%06'
rows:
00120 | Customer 06

-- case: alias_with_as_and_unqualified_columns
SELECT REC_KEY, ORD_NOTE FROM ORDERS AS O WHERE ORD_AMOUNT > 500
rows:
00140 | Order 07
00240 | Order 12

-- case: self_join_of_one_record_type
SELECT X.REC_KEY, Y.REC_KEY FROM ORDERS X, ORDERS Y WHERE X.REC_KEY < Y.REC_KEY
rows:
00040 | 00140
00040 | 00240
00140 | 00240

-- case: two_record_types_of_one_file
SELECT C.CUS_NAME, O.ORD_NOTE, O.ORD_AMOUNT FROM CUSTOMERS C, ORDERS O WHERE O.REC_KEY = C.REC_KEY + 20
rows:
Customer 01 | Order 02 | 0000200.50
Customer 06 | Order 07 | 0000701.75
Customer 11 | Order 12 | 0001203.00

-- case: record_type_table_with_the_whole_file
SELECT P.REC_KEY, M.REC_TYPE, M.CUS_NAME, M.ORD_NOTE FROM PAYMENTS P, MIXED M WHERE M.REC_KEY = P.REC_KEY - 20
rows:
00060 | O | NULL | Order 02
00080 | P | NULL | NULL
00160 | O | NULL | Order 07
00180 | P | NULL | NULL
00260 | O | NULL | Order 12
00280 | P | NULL | NULL

-- case: explicit_inner_join_with_aliases
SELECT C.REC_KEY, O.ORD_NOTE FROM CUSTOMERS C INNER JOIN ORDERS O ON O.REC_KEY = C.REC_KEY + 20 WHERE O.ORD_AMOUNT < 1000
rows:
00020 | Order 02
00120 | Order 07

-- case: outer_join_keeps_rows_whose_match_is_of_another_type
SELECT C.REC_KEY, P.REC_KEY, P.PAY_AMOUNT FROM CUSTOMERS C LEFT OUTER JOIN PAYMENTS P ON P.REC_KEY = C.REC_KEY + 20
rows:
00020 | NULL | NULL
00120 | NULL | NULL
00220 | NULL | NULL

-- case: outer_join_matches_its_own_type
SELECT C.REC_KEY, P.REC_KEY, P.PAY_AMOUNT FROM CUSTOMERS C LEFT OUTER JOIN PAYMENTS P ON P.REC_KEY = C.REC_KEY + 40
rows:
00020 | 00060 | -37.02
00120 | 00160 | -98.72
00220 | 00260 | -160.42

-- case: outer_join_with_a_condition_on_the_inner_side
SELECT C.REC_KEY, O.ORD_NOTE FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O ON O.REC_KEY = C.REC_KEY + 20 AND O.ORD_AMOUNT > 500
rows:
00020 | NULL
00120 | Order 07
00220 | Order 12

-- case: outer_join_rows_without_match
SELECT C.CUS_NAME FROM CUSTOMERS C LEFT JOIN ORDERS O ON O.REC_KEY = C.REC_KEY + 20 AND O.ORD_AMOUNT > 500 WHERE O.REC_KEY IS NULL
rows:
Customer 01

-- case: outer_join_escape_with_a_self_join
SELECT X.REC_KEY, Y.REC_KEY FROM {oj ORDERS X LEFT OUTER JOIN ORDERS Y ON Y.REC_KEY = X.REC_KEY + 100}
rows:
00040 | 00140
00140 | 00240
00240 | NULL

-- case: right_join_keeps_rows_whose_match_is_of_another_type
SELECT O.REC_KEY, C.CUS_NAME FROM CUSTOMERS C RIGHT OUTER JOIN ORDERS O ON C.REC_KEY = O.REC_KEY - 40
rows:
00040 | NULL
00140 | NULL
00240 | NULL

-- case: right_join_with_the_record_type_table_on_the_inner_side
SELECT O.REC_KEY, C.CUS_NAME FROM CUSTOMERS C RIGHT OUTER JOIN ORDERS O ON C.REC_KEY = O.REC_KEY - 20 AND C.CUS_NAME > 'Customer 05'
rows:
00040 | NULL
00140 | Customer 06
00240 | Customer 11

-- case: outer_join_of_the_whole_file_keeps_absent_fields_null
SELECT O.REC_KEY, M.REC_TYPE, M.CUS_NAME, M.PAY_METHOD FROM ORDERS O LEFT OUTER JOIN MIXED M ON M.REC_KEY = O.REC_KEY + 20
rows:
00040 | P | NULL | CARD
00140 | P | NULL | CARD
00240 | P | NULL | CARD

-- case: correlated_subquery_over_the_same_file
SELECT C.CUS_NAME FROM CUSTOMERS C WHERE EXISTS (SELECT * FROM ORDERS O WHERE O.REC_KEY = C.REC_KEY + 20 AND O.ORD_AMOUNT > 500)
rows:
Customer 06
Customer 11

-- case: in_subquery_of_another_record_type
SELECT REC_KEY FROM MIXED WHERE REC_KEY + 20 IN (SELECT REC_KEY FROM ORDERS)
rows:
00020
00120
00220

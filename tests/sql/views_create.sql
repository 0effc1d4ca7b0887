# Views created by the application: the definition, its checks, and what a
# stored definition keeps of expressions and conditions. Each case creates
# views of its own names first (-- before:), on the shared connection.

-- case: create_view_returns_no_rows
CREATE VIEW C_EMPTY AS SELECT REG_CODE FROM REGIONS
rows:

-- case: created_view_is_queried
-- before: CREATE VIEW C_BIG AS SELECT TXN_NO, TXN_ACC FROM TXNS WHERE TXN_KIND = 'BIG'
-- columns: TXN_NO | TXN_ACC
SELECT * FROM C_BIG
rows:
0001 | 0101
0002 | 0103
0003 | 0107

-- case: column_list_names_the_columns
-- before: CREATE VIEW C_NAMED (CODE, TITLE) AS SELECT REG_CODE, REG_NAME FROM REGIONS
-- columns: CODE | TITLE
SELECT CODE, TITLE FROM C_NAMED WHERE CODE = 'WEST'
rows:
WEST | Western

-- case: view_over_a_view
-- before: CREATE VIEW C_NORTH_UP AS SELECT ACC_NAME, ACC_ZT FROM NORTHERN WHERE ACC_ZT > 0
SELECT ACC_NAME FROM C_NORTH_UP
rows:
Cedar
Ginkgo

-- case: view_holding_an_outer_join
-- before: CREATE VIEW C_ACC_TXN AS SELECT A.ACC_NAME, T.TXN_NO FROM ACCOUNTS A LEFT OUTER JOIN TXNS T ON A.ACC_ID = T.TXN_ACC
SELECT ACC_NAME FROM C_ACC_TXN WHERE TXN_NO IS NULL
rows:
Dogwood
Fir
Hazel
Juniper
Kapok
Larch

-- case: view_over_a_right_join_of_two_tables
-- before: CREATE VIEW C_TXN_ACC AS SELECT T.TXN_NO, A.ACC_NAME FROM ACCOUNTS A RIGHT OUTER JOIN TXNS T ON A.ACC_ID = T.TXN_ACC
SELECT TXN_NO, ACC_NAME FROM C_TXN_ACC WHERE TXN_NO > 8
rows:
0009 | NULL
0010 | NULL
0011 | Ivy
0012 | Cedar

# The inner side of the outer join is itself a join: the stored definition
# keeps it nested, so regions without a matching pair keep their null row.
-- case: view_over_an_outer_join_of_a_nested_join
-- before: CREATE VIEW C_NESTED AS SELECT R.REG_NAME, A.ACC_NAME, T.TXN_NO FROM REGIONS R LEFT OUTER JOIN (ACCOUNTS A INNER JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION
SELECT REG_NAME, ACC_NAME, TXN_NO FROM C_NESTED
rows:
Northern | Alder | 0001
Northern | Alder | 0004
Northern | Alder | 0005
Northern | Cedar | 0002
Northern | Cedar | 0012
Northern | Ginkgo | 0003
Southern | Birch | 0006
Southern | Ivy | 0011
Eastern | NULL | NULL
Western | Elm | 0007
Western | Elm | 0008
Central | NULL | NULL

# A / (B * C) keeps its parentheses: 100 / (4 * 2) is 12.5, 100 / 4 * 2 would be 50.
-- case: stored_expression_keeps_its_parentheses
-- before: CREATE VIEW C_RATIO AS SELECT TXN_NO, TXN_AMT / (TXN_NO * 2) AS RATIO FROM TXNS
SELECT RATIO FROM C_RATIO WHERE TXN_NO = 4
rows:
12.5

# The definition of a view column stands in parentheses where it is used:
# 100 / DOUBLED is 100 / (TXN_NO * 2) = 10, not 100 / TXN_NO * 2 = 40; NET * 2
# is (TXN_AMT - TXN_NO) * 2 = -61.00, not TXN_AMT - TXN_NO * 2 = -35.50.
-- case: substituted_definition_is_parenthesised
-- before: CREATE VIEW C_DOUBLED AS SELECT TXN_NO, TXN_NO * 2 AS DOUBLED, TXN_AMT - TXN_NO AS NET FROM TXNS
SELECT 100 / DOUBLED, NET * 2 FROM C_DOUBLED WHERE TXN_NO = 5
rows:
10 | -61.00

# IN lists and functions of several arguments are kept whole in the view's
# condition and columns.
-- case: in_list_and_functions_in_the_definition
-- before: CREATE VIEW C_KINDS AS SELECT TXN_NO, SUBSTRING(TXN_KIND, 1, 3) AS K3 FROM TXNS WHERE TXN_KIND IN ('REFUND', 'VOID') AND SUBSTRING(TXN_KIND, 2, 2) <> 'EF'
SELECT TXN_NO, K3 FROM C_KINDS
rows:
0012 | VOI

-- case: or_like_between_and_quotes_in_the_condition
-- before: CREATE VIEW C_MIXED AS SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NAME = 'O''Brien' OR ACC_NOTE LIKE '%payer%' OR ACC_ID BETWEEN 111 AND 112
SELECT ACC_NAME FROM C_MIXED
rows:
Cedar
Kapok
Larch

-- case: date_escape_in_the_condition
-- before: CREATE VIEW C_LATE AS SELECT TXN_NO FROM TXNS WHERE TXN_DATE >= {d '2024-03-20'}
SELECT TXN_NO FROM C_LATE
rows:
0010
0011
0012

# Errors of CREATE VIEW are syntax errors and define nothing.
-- case: too_many_names_in_the_column_list
CREATE VIEW C_E1 (X, Y, Z) AS SELECT REG_CODE, REG_NAME FROM REGIONS
error: 37000

-- case: tables_not_joined_with_on
CREATE VIEW C_E2 AS SELECT ACC_NAME FROM ACCOUNTS, REGIONS
error: 37000

-- case: duplicated_field_name
CREATE VIEW C_E3 AS SELECT REG_CODE, REG_CODE FROM REGIONS
error: 37000

-- case: aggregate_in_a_view
CREATE VIEW C_E4 AS SELECT COUNT(*) FROM REGIONS
error: 37000

-- case: distinct_view
CREATE VIEW C_E5 AS SELECT DISTINCT ACC_REGION FROM ACCOUNTS
error: 37000

-- case: nothing_after_the_view_name
CREATE VIEW C_E6
error: 37000

-- case: name_of_a_table
CREATE VIEW REGIONS AS SELECT REG_CODE FROM REGIONS
error: 37000

-- case: name_of_a_view
CREATE VIEW NORTHERN AS SELECT REG_CODE FROM REGIONS
error: 37000

-- case: parameter_in_a_view
CREATE VIEW C_E7 AS SELECT REG_CODE FROM REGIONS WHERE REG_NAME = ?
error: 37000

-- case: order_by_in_a_view
CREATE VIEW C_E8 AS SELECT REG_CODE FROM REGIONS ORDER BY REG_CODE
error: 37000

-- case: union_in_a_view
CREATE VIEW C_E9 AS SELECT REG_CODE FROM REGIONS UNION SELECT ACC_REGION FROM ACCOUNTS
error: 37000

-- case: exists_in_a_view
CREATE VIEW C_E10 AS SELECT ACC_NAME FROM ACCOUNTS A WHERE EXISTS (SELECT * FROM TXNS T WHERE T.TXN_ACC = A.ACC_ID)
error: 37000

-- case: in_subquery_in_a_view
CREATE VIEW C_E11 AS SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID IN (SELECT TXN_ACC FROM TXNS)
error: 37000

-- case: missing_as
CREATE VIEW C_E12 (X) SELECT REG_CODE FROM REGIONS
error: 37000

-- case: create_table_is_unsupported
CREATE TABLE C_E13 (X INTEGER)
error: 37000

-- case: failed_create_defines_nothing
-- before: CREATE VIEW C_ONE AS SELECT REG_CODE FROM REGIONS
SELECT * FROM C_E2
error: S0002

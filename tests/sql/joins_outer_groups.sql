# Outer joins whose null-supplying side is several tables: a parenthesised
# join, joins nested to the right, RIGHT joins of a joined left side, and the
# {oj ...} escape. The side gets one row of NULLs only when no combination of
# its tables matched, and WHERE is applied after the match is decided.

-- case: left_join_of_inner_join
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM REGIONS R LEFT JOIN (ACCOUNTS A JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION
rows:
Central | NULL | NULL
Eastern | NULL | NULL
Northern | Alder | BIG
Northern | Alder | REFUND
Northern | Alder | SALE
Northern | Cedar | BIG
Northern | Cedar | VOID
Northern | Ginkgo | BIG
Southern | Birch | SALE
Southern | Ivy | SALE
Western | Elm | SALE
Western | Elm | SALE

-- case: left_join_of_inner_join_without_any_match_gives_one_null_row
SELECT A.ACC_NAME, T.TXN_NO, R.REG_NAME FROM ACCOUNTS A LEFT JOIN (TXNS T JOIN REGIONS R ON T.TXN_KIND = R.REG_CODE) ON A.ACC_ID = T.TXN_ACC WHERE A.ACC_ID < 104
rows:
Alder | NULL | NULL
Birch | NULL | NULL
Cedar | NULL | NULL

-- case: where_is_null_after_the_match_is_decided
SELECT R.REG_NAME FROM REGIONS R LEFT JOIN (ACCOUNTS A JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION WHERE A.ACC_ID IS NULL
rows:
Central
Eastern

-- case: on_condition_over_the_last_null_supplying_table
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_NO FROM REGIONS R LEFT JOIN (ACCOUNTS A JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION AND T.TXN_KIND = 'REFUND'
rows:
Central | NULL | NULL
Eastern | NULL | NULL
Northern | Alder | 0005
Southern | NULL | NULL
Western | NULL | NULL

-- case: left_join_of_left_join
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM REGIONS R LEFT JOIN (ACCOUNTS A LEFT JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'CENT', 'WEST')
rows:
Central | NULL | NULL
Eastern | Dogwood | NULL
Eastern | Hazel | NULL
Western | Elm | SALE
Western | Elm | SALE
Western | Kapok | NULL

-- case: left_joins_nested_to_the_right
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM REGIONS R LEFT OUTER JOIN ACCOUNTS A LEFT OUTER JOIN TXNS T ON A.ACC_ID = T.TXN_ACC ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'CENT', 'WEST')
rows:
Central | NULL | NULL
Eastern | Dogwood | NULL
Eastern | Hazel | NULL
Western | Elm | SALE
Western | Elm | SALE
Western | Kapok | NULL

-- case: oj_escape_of_a_nested_join
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM {oj REGIONS R LEFT OUTER JOIN (ACCOUNTS A INNER JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION} WHERE R.REG_CODE IN ('EAST', 'SOUT')
rows:
Eastern | NULL | NULL
Southern | Birch | SALE
Southern | Ivy | SALE

-- case: right_join_of_a_joined_left_side
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM (ACCOUNTS A JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) RIGHT OUTER JOIN REGIONS R ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'CENT', 'WEST')
rows:
Central | NULL | NULL
Eastern | NULL | NULL
Western | Elm | SALE
Western | Elm | SALE

-- case: right_joins_in_a_chain
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_NO FROM ACCOUNTS A RIGHT JOIN TXNS T ON A.ACC_ID = T.TXN_ACC RIGHT JOIN REGIONS R ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'SOUT', 'WEST')
rows:
Southern | Birch | 0006
Western | Elm | 0007
Western | Elm | 0008
Southern | Ivy | 0011
Eastern | NULL | NULL

-- case: inner_join_of_a_left_join_checks_the_null_row
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_KIND FROM REGIONS R JOIN (ACCOUNTS A LEFT JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'CENT')
rows:
Eastern | Dogwood | NULL
Eastern | Hazel | NULL

-- case: second_left_join_conditioned_on_the_first
SELECT A.ACC_NAME, R.REG_NAME, T.TXN_NO FROM ACCOUNTS A LEFT JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE LEFT JOIN TXNS T ON T.TXN_ACC = A.ACC_ID AND R.REG_CODE = 'SOUT' WHERE A.ACC_ID > 105
rows:
Fir | Southern | NULL
Ginkgo | Northern | NULL
Hazel | Eastern | NULL
Ivy | Southern | 0011
Juniper | NULL | NULL
Kapok | Western | NULL
Larch | Northern | NULL

-- case: outer_join_of_several_tables_in_order
SELECT R.REG_NAME, A.ACC_NAME, T.TXN_NO FROM REGIONS R LEFT JOIN (ACCOUNTS A JOIN TXNS T ON A.ACC_ID = T.TXN_ACC) ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'SOUT') ORDER BY 1, 3
rows ordered:
Eastern | NULL | NULL
Southern | Birch | 0006
Southern | Ivy | 0011

-- case: full_outer_join_is_refused
SELECT R.REG_NAME FROM REGIONS R FULL OUTER JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION
error: IM001

# Outer joins: LEFT and RIGHT, the ODBC {oj ...} escape, rows without a
# match, an empty inner table, and an outer join nested inside an inner join.

-- case: left_join_keeps_region_without_accounts
SELECT R.REG_NAME, A.ACC_NAME FROM REGIONS R LEFT OUTER JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION
rows:
Northern | Alder
Northern | Cedar
Northern | Ginkgo
Northern | Larch
Southern | Birch
Southern | Fir
Southern | Ivy
Eastern | Dogwood
Eastern | Hazel
Western | Elm
Western | Kapok
Central | NULL

-- case: left_join_without_outer
SELECT R.REG_NAME, A.ACC_NAME FROM REGIONS R LEFT JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE IN ('EAST', 'CENT')
rows:
Eastern | Dogwood
Eastern | Hazel
Central | NULL

-- case: oj_escape
SELECT R.REG_NAME, A.ACC_NAME FROM {oj REGIONS R LEFT OUTER JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION} WHERE R.REG_CODE IN ('EAST', 'CENT')
rows:
Eastern | Dogwood
Eastern | Hazel
Central | NULL

-- case: right_join
SELECT A.ACC_NAME, R.REG_NAME FROM REGIONS R RIGHT OUTER JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION WHERE A.ACC_ZT < 0
rows:
Alder | Northern
Dogwood | Eastern
Fir | Southern
Hazel | Eastern
Juniper | NULL
Larch | Northern

-- case: left_join_finds_rows_without_match
SELECT A.ACC_NAME FROM ACCOUNTS A LEFT JOIN TXNS T ON A.ACC_ID = T.TXN_ACC WHERE T.TXN_NO IS NULL
rows:
Dogwood
Fir
Hazel
Juniper
Kapok
Larch

-- case: left_join_from_the_many_side
SELECT T.TXN_KIND, A.ACC_NAME FROM TXNS T LEFT JOIN ACCOUNTS A ON T.TXN_ACC = A.ACC_ID WHERE T.TXN_AMT < 0
rows:
BIG | Cedar
REFUND | Alder
REFUND | NULL

-- case: left_join_to_empty_table
SELECT R.REG_CODE, X.ARC_NAME FROM REGIONS R LEFT JOIN ARCHIVE X ON R.REG_CODE = X.ARC_NAME
rows:
NORT | NULL
SOUT | NULL
EAST | NULL
WEST | NULL
CENT | NULL

-- case: count_with_left_join
SELECT R.REG_NAME, COUNT(A.ACC_ID) FROM REGIONS R LEFT JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION GROUP BY R.REG_NAME
rows:
Central | 0
Eastern | 2
Northern | 4
Southern | 3
Western | 2

-- case: left_join_nested_in_inner_join
SELECT A.ACC_NAME, R.REG_NAME, T.TXN_KIND FROM (ACCOUNTS A LEFT JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE) JOIN TXNS T ON A.ACC_ID = T.TXN_ACC WHERE T.TXN_KIND = 'SALE'
rows:
Alder | Northern | SALE
Birch | Southern | SALE
Elm | Western | SALE
Elm | Western | SALE
Ivy | Southern | SALE

-- case: left_join_nested_keeps_unmatched_rows
SELECT A.ACC_NAME, R.REG_NAME, B.ACC_REGION FROM (ACCOUNTS A LEFT JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE) JOIN ACCOUNTS B ON A.ACC_ID = B.ACC_ID WHERE A.ACC_ZT < 0
rows:
Alder | Northern | NORT
Dogwood | Eastern | EAST
Fir | Southern | SOUT
Hazel | Eastern | EAST
Juniper | NULL | ISLE
Larch | Northern | NORT

-- case: two_left_joins
SELECT A.ACC_NAME, R.REG_NAME, T.TXN_KIND FROM ACCOUNTS A LEFT JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE LEFT JOIN TXNS T ON T.TXN_ACC = A.ACC_ID WHERE A.ACC_REGION IN ('ISLE', 'EAST')
rows:
Dogwood | Eastern | NULL
Hazel | Eastern | NULL
Juniper | NULL | NULL

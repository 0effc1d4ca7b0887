# Inner joins: comma lists with a WHERE, JOIN ... ON, aliases with and
# without AS, three tables, self joins, keys with duplicates, no match.

-- case: comma_join
SELECT A.ACC_NAME, T.TXN_KIND FROM ACCOUNTS A, TXNS T WHERE A.ACC_ID = T.TXN_ACC AND T.TXN_AMT > 0
rows:
Alder | BIG
Ginkgo | BIG
Alder | SALE
Birch | SALE
Elm | SALE
Elm | SALE
Ivy | SALE

-- case: comma_join_with_as_keeps_both_tables
SELECT A.ACC_NAME, T.TXN_KIND FROM ACCOUNTS AS A, TXNS AS T WHERE A.ACC_ID = T.TXN_ACC AND T.TXN_KIND = 'REFUND'
rows:
Alder | REFUND

-- case: join_on
SELECT A.ACC_NAME, R.REG_NAME FROM ACCOUNTS A JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE WHERE A.ACC_ZT > 50
rows:
Cedar | Northern
Ginkgo | Northern
Kapok | Western

-- case: inner_join_on
SELECT A.ACC_NAME, R.REG_NAME FROM ACCOUNTS A INNER JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE WHERE A.ACC_ZT > 50
rows:
Cedar | Northern
Ginkgo | Northern
Kapok | Western

-- case: inner_join_drops_rows_without_match
SELECT A.ACC_NAME, R.REG_NAME FROM ACCOUNTS A, REGIONS R WHERE A.ACC_REGION = R.REG_CODE AND A.ACC_REGION = 'ISLE'
rows:

-- case: unqualified_columns_of_two_tables
SELECT ACC_NAME, REG_NAME FROM ACCOUNTS, REGIONS WHERE ACC_REGION = REG_CODE AND ACC_ID = 105
rows:
Elm | Western

-- case: three_tables
SELECT A.ACC_NAME, R.REG_NAME, T.TXN_KIND FROM ACCOUNTS A, REGIONS R, TXNS T WHERE A.ACC_REGION = R.REG_CODE AND T.TXN_ACC = A.ACC_ID AND T.TXN_KIND = 'BIG'
rows:
Alder | Northern | BIG
Cedar | Northern | BIG
Ginkgo | Northern | BIG

-- case: three_tables_with_join_on
SELECT A.ACC_NAME, R.REG_NAME, T.TXN_KIND FROM ACCOUNTS A JOIN REGIONS R ON A.ACC_REGION = R.REG_CODE JOIN TXNS T ON T.TXN_ACC = A.ACC_ID WHERE T.TXN_KIND = 'BIG'
rows:
Alder | Northern | BIG
Cedar | Northern | BIG
Ginkgo | Northern | BIG

-- case: cross_product_count
SELECT COUNT(*) FROM REGIONS R1, REGIONS R2
rows:
25

-- case: cross_product_with_empty_table
SELECT COUNT(*) FROM REGIONS, ARCHIVE
rows:
0

-- case: self_join
SELECT A.ACC_NAME, B.ACC_NAME FROM ACCOUNTS A, ACCOUNTS B WHERE A.ACC_REGION = B.ACC_REGION AND A.ACC_ID < B.ACC_ID AND A.ACC_REGION = 'EAST'
rows:
Dogwood | Hazel

-- case: join_on_duplicate_keys
SELECT A.ACC_NAME, T.TXN_KIND FROM ACCOUNTS A, TXNS T WHERE A.ACC_ID = T.TXN_ACC AND A.ACC_ID = 101
rows:
Alder | BIG
Alder | SALE
Alder | REFUND

-- case: join_with_non_equal_condition
SELECT A.ACC_NAME, B.ACC_NAME FROM ACCOUNTS A, ACCOUNTS B WHERE A.ACC_REGION = 'WEST' AND B.ACC_REGION = 'EAST' AND A.ACC_PU > B.ACC_PU
rows:
Elm | Dogwood
Elm | Hazel
Kapok | Dogwood
Kapok | Hazel

-- case: join_on_equal_columns_alone
SELECT A.ACC_NAME, T.TXN_NO FROM ACCOUNTS A, TXNS T WHERE T.TXN_ACC = A.ACC_ID
rows:
Alder | 0001
Cedar | 0002
Ginkgo | 0003
Alder | 0004
Alder | 0005
Birch | 0006
Elm | 0007
Elm | 0008
Ivy | 0011
Cedar | 0012

-- case: join_on_text_columns_alone
SELECT A.ACC_NAME, R.REG_NAME FROM ACCOUNTS A, REGIONS R WHERE R.REG_CODE = A.ACC_REGION AND A.ACC_REGION = R.REG_CODE
rows:
Alder | Northern
Birch | Southern
Cedar | Northern
Dogwood | Eastern
Elm | Western
Fir | Southern
Ginkgo | Northern
Hazel | Eastern
Ivy | Southern
Kapok | Western
Larch | Northern

-- case: join_on_columns_of_two_definitions
SELECT A.ACC_NAME, B.ACC_NAME FROM ACCOUNTS A, ACCOUNTS B WHERE A.ACC_ZS = B.ACC_ZT
rows:
Dogwood | Dogwood
Ivy | Ivy
Kapok | Larch
Larch | Kapok

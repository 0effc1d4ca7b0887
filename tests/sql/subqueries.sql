# EXISTS and IN subqueries, correlated with the outer row.

-- case: exists
SELECT A.ACC_NAME FROM ACCOUNTS A WHERE EXISTS (SELECT * FROM TXNS T WHERE T.TXN_ACC = A.ACC_ID)
rows:
Alder
Birch
Cedar
Elm
Ginkgo
Ivy

-- case: not_exists
SELECT A.ACC_NAME FROM ACCOUNTS A WHERE NOT EXISTS (SELECT * FROM TXNS T WHERE T.TXN_ACC = A.ACC_ID)
rows:
Dogwood
Fir
Hazel
Juniper
Kapok
Larch

-- case: not_exists_region_without_accounts
SELECT R.REG_NAME FROM REGIONS R WHERE NOT EXISTS (SELECT * FROM ACCOUNTS A WHERE A.ACC_REGION = R.REG_CODE)
rows:
Central

-- case: exists_over_empty_table
SELECT REG_CODE FROM REGIONS WHERE EXISTS (SELECT * FROM ARCHIVE)
rows:

-- case: exists_with_further_condition
SELECT A.ACC_NAME FROM ACCOUNTS A WHERE A.ACC_REGION = 'NORT' AND EXISTS (SELECT * FROM TXNS T WHERE T.TXN_ACC = A.ACC_ID AND T.TXN_KIND = 'BIG')
rows:
Alder
Cedar
Ginkgo

-- case: in_subquery
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID IN (SELECT TXN_ACC FROM TXNS WHERE TXN_KIND = 'BIG')
rows:
Alder
Cedar
Ginkgo

-- case: in_subquery_correlated_through_aliases
SELECT A.ACC_NAME FROM ACCOUNTS A WHERE A.ACC_ID IN (SELECT DISTINCT T.TXN_ACC FROM TXNS T WHERE T.TXN_KIND = 'BIG' ORDER BY T.TXN_ACC) AND A.ACC_NAME <> 'Cedar'
rows:
Alder
Ginkgo

-- case: not_in_subquery
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID NOT IN (SELECT TXN_ACC FROM TXNS)
rows:
Dogwood
Fir
Hazel
Juniper
Kapok
Larch

-- case: in_subquery_of_two_columns
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID IN (SELECT TXN_ACC, TXN_NO FROM TXNS)
error: 37000

# A NULL among the subquery's values leaves NOT IN unknown for every row.
-- case: not_in_subquery_with_a_null
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE NOT IN (SELECT B.ACC_NOTE FROM ACCOUNTS B)
rows:

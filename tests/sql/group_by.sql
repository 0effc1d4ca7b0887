# GROUP BY, HAVING, aggregates (also over no rows), COUNT(DISTINCT).

-- case: count_per_group
SELECT ACC_REGION, COUNT(*) FROM ACCOUNTS GROUP BY ACC_REGION
rows:
NORT | 4
SOUT | 3
EAST | 2
WEST | 2
ISLE | 1

-- case: min_max_text_per_group
SELECT ACC_REGION, MIN(ACC_NAME), MAX(ACC_NAME) FROM ACCOUNTS GROUP BY ACC_REGION
rows:
NORT | Alder | Larch
SOUT | Birch | Ivy
EAST | Dogwood | Hazel
WEST | Elm | Kapok
ISLE | Juniper | Juniper

-- case: sum_packed_per_group
SELECT ACC_REGION, SUM(ACC_PS) FROM ACCOUNTS GROUP BY ACC_REGION
rows:
NORT | 1230844.64
SOUT | 57.58
EAST | -10000776.99
WEST | 3042.42
ISLE | 0.10

-- case: sum_binary_and_native
SELECT SUM(ACC_B2), SUM(ACC_B4), SUM(ACC_N4) FROM ACCOUNTS WHERE ACC_REGION = 'EAST'
rows:
-10000 | -1000077776 | -1000

# AVG goes through a double; its text carries a run of zero decimals.
-- case: avg
SELECT AVG(ACC_PU), AVG(ACC_PS) FROM ACCOUNTS WHERE ACC_REGION = 'WEST'
rows:
1710.000000 | 1521.21000000

-- case: group_by_ordered
SELECT TXN_KIND, COUNT(*) FROM TXNS GROUP BY TXN_KIND ORDER BY TXN_KIND
rows ordered:
BIG | 3
REFUND | 2
SALE | 6
VOID | 1

-- case: group_by_two_columns
SELECT ACC_REGION, ACC_NOTE, COUNT(*) FROM ACCOUNTS WHERE ACC_REGION IN ('NORT', 'SOUT') GROUP BY ACC_REGION, ACC_NOTE
rows:
NORT | VIP | 1
NORT | slow payer | 1
NORT | new | 1
NORT | NULL | 1
SOUT | NULL | 2
SOUT | VIP | 1

-- case: having
SELECT ACC_REGION, COUNT(*) FROM ACCOUNTS GROUP BY ACC_REGION HAVING COUNT(*) > 2
rows:
NORT | 4
SOUT | 3

-- case: having_on_sum
SELECT TXN_KIND FROM TXNS GROUP BY TXN_KIND HAVING SUM(TXN_AMT) < 0
rows:
REFUND

-- case: having_without_group_by_keeps_the_row
SELECT COUNT(*) FROM ACCOUNTS HAVING COUNT(*) > 9
rows:
12

-- case: having_without_group_by_drops_the_row
SELECT COUNT(*) FROM ACCOUNTS HAVING COUNT(*) > 99
rows:

-- case: aggregates_of_empty_table
SELECT COUNT(*), COUNT(ARC_NAME), SUM(ARC_AMT), MIN(ARC_AMT), MAX(ARC_NAME), AVG(ARC_AMT) FROM ARCHIVE
rows:
0 | 0 | NULL | NULL | NULL | NULL

-- case: aggregates_of_no_matching_row
SELECT COUNT(*), COUNT(ACC_NOTE), SUM(ACC_PU), MAX(ACC_ZT) FROM ACCOUNTS WHERE ACC_ID > 999
rows:
0 | 0 | NULL | NULL

-- case: group_by_over_no_row_gives_no_group
SELECT ACC_REGION, COUNT(*) FROM ACCOUNTS WHERE ACC_ID > 999 GROUP BY ACC_REGION
rows:

-- case: count_distinct
SELECT COUNT(DISTINCT ACC_REGION), COUNT(*) FROM ACCOUNTS
rows:
5 | 12

-- case: count_distinct_skips_null
SELECT COUNT(DISTINCT ACC_NOTE) FROM ACCOUNTS
rows:
4

-- case: count_distinct_per_group
SELECT ACC_REGION, COUNT(DISTINCT ACC_NOTE) FROM ACCOUNTS GROUP BY ACC_REGION
rows:
NORT | 3
SOUT | 1
EAST | 0
WEST | 2
ISLE | 0

-- case: two_distinct_aggregates_over_different_columns
SELECT COUNT(DISTINCT ACC_REGION), COUNT(DISTINCT ACC_NOTE) FROM ACCOUNTS
rows:
5 | 4

-- case: count_distinct_amounts
SELECT COUNT(DISTINCT TXN_AMT), COUNT(TXN_AMT) FROM TXNS
rows:
11 | 12

-- case: count_over_a_join_per_group
SELECT R.REG_NAME, COUNT(*) FROM REGIONS R, ACCOUNTS A WHERE R.REG_CODE = A.ACC_REGION GROUP BY R.REG_NAME
rows:
Northern | 4
Southern | 3
Eastern | 2
Western | 2

-- case: aggregate_column_names
-- columns: ACC_REGION | count(*) | sum(ACC_PS)
SELECT ACC_REGION, COUNT(*), SUM(ACC_PS) FROM ACCOUNTS WHERE ACC_REGION = 'ISLE' GROUP BY ACC_REGION
rows:
ISLE | 1 | 0.10

# The second DISTINCT column counts its own values once per group.
-- case: two_distinct_aggregates_per_group
SELECT ACC_REGION, COUNT(DISTINCT ACC_ZS), COUNT(DISTINCT ACC_NOTE), COUNT(ACC_NOTE) FROM ACCOUNTS GROUP BY ACC_REGION
rows:
EAST | 2 | 0 | 0
ISLE | 1 | 0 | 0
NORT | 4 | 3 | 3
SOUT | 3 | 1 | 1
WEST | 2 | 2 | 2

-- case: second_distinct_aggregate_over_repeated_values
SELECT COUNT(DISTINCT TXN_AMT), COUNT(DISTINCT TXN_KIND), COUNT(TXN_KIND) FROM TXNS
rows:
11 | 4 | 12

# ORDER BY on the leading columns of a key is read along that key (backwards
# for DESC) instead of sorted; the rows and their order stay those of a sort.
# ACC_ID is the unique key of ACCOUNTS, ACC_REGION a key with duplicates;
# TXN_NO and TXN_ACC the same for TXNS.

-- case: unique_key_descending
SELECT ACC_ID, ACC_NAME FROM ACCOUNTS ORDER BY ACC_ID DESC
rows ordered:
0112 | Larch
0111 | Kapok
0110 | Juniper
0109 | Ivy
0108 | Hazel
0107 | Ginkgo
0106 | Fir
0105 | Elm
0104 | Dogwood
0103 | Cedar
0102 | Birch
0101 | Alder

-- case: unique_key_ascending_by_ordinal
SELECT ACC_NAME, ACC_ID FROM ACCOUNTS WHERE ACC_ID > 108 ORDER BY 2 ASC
rows ordered:
Ivy | 0109
Juniper | 0110
Kapok | 0111
Larch | 0112

-- case: range_descending
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID BETWEEN 103 AND 106 ORDER BY ACC_ID DESC
rows ordered:
Fir
Elm
Dogwood
Cedar

-- case: range_past_the_last_record_descending
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID >= 111 AND ACC_ID < 500 ORDER BY ACC_ID DESC
rows ordered:
Larch
Kapok

-- case: in_list_descending
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID IN (110, 102, 105, 300) ORDER BY ACC_ID DESC
rows ordered:
0110
0105
0102

-- case: or_of_ranges_descending
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID < 103 OR ACC_ID > 110 OR ACC_ID = 106 ORDER BY ACC_ID DESC
rows ordered:
0112
0111
0106
0102
0101

-- case: parameter_bound_descending
-- params: 109
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID >= ? ORDER BY ACC_ID DESC
rows ordered:
0112
0111
0110
0109

-- case: duplicate_key_descending
SELECT ACC_REGION FROM ACCOUNTS ORDER BY ACC_REGION DESC
rows ordered:
WEST
WEST
SOUT
SOUT
SOUT
NORT
NORT
NORT
NORT
ISLE
EAST
EAST

-- case: duplicate_key_equality_descending
SELECT ACC_REGION, ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'SOUT' ORDER BY ACC_REGION DESC
rows:
SOUT | Birch
SOUT | Fir
SOUT | Ivy

-- case: like_prefix_descending
SELECT ACC_REGION FROM ACCOUNTS WHERE ACC_REGION LIKE 'S%' OR ACC_REGION LIKE 'E%' ORDER BY ACC_REGION DESC
rows ordered:
SOUT
SOUT
SOUT
EAST
EAST

# The WHERE reads another key: the rows are sorted.
-- case: other_key_chosen_still_sorted
SELECT ACC_REGION, ACC_ID FROM ACCOUNTS WHERE ACC_ID BETWEEN 104 AND 109 ORDER BY ACC_REGION DESC, ACC_ID
rows ordered:
WEST | 0105
SOUT | 0106
SOUT | 0109
NORT | 0107
EAST | 0104
EAST | 0108

# Mixed directions, an expression, or a column that is no key part: sorted.
-- case: mixed_directions_sorted
SELECT ACC_REGION, ACC_ID FROM ACCOUNTS WHERE ACC_REGION < 'NORT' ORDER BY ACC_REGION DESC, ACC_ID DESC
rows ordered:
ISLE | 0110
EAST | 0108
EAST | 0104

-- case: expression_on_key_sorted
SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID < 104 ORDER BY ACC_ID + 0 DESC
rows ordered:
0103
0102
0101

-- case: signed_column_sorted
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID > 108 ORDER BY ACC_ZT DESC
rows ordered:
Kapok
Ivy
Juniper
Larch

# The first table of a join is read along its key; the inner one by the join.
-- case: join_outer_table_descending
SELECT T.TXN_NO, A.ACC_NAME FROM TXNS T JOIN ACCOUNTS A ON A.ACC_ID = T.TXN_ACC ORDER BY T.TXN_NO DESC
rows ordered:
0012 | Cedar
0011 | Ivy
0008 | Elm
0007 | Elm
0006 | Birch
0005 | Alder
0004 | Alder
0003 | Ginkgo
0002 | Cedar
0001 | Alder

-- case: left_join_descending
SELECT A.ACC_ID, T.TXN_ACC FROM ACCOUNTS A LEFT OUTER JOIN TXNS T ON T.TXN_ACC = A.ACC_ID WHERE A.ACC_ID > 104 ORDER BY A.ACC_ID DESC
rows ordered:
0112 | NULL
0111 | NULL
0110 | NULL
0109 | 0109
0108 | NULL
0107 | 0107
0106 | NULL
0105 | 0105
0105 | 0105

-- case: empty_table_descending
SELECT ARC_ID FROM ARCHIVE ORDER BY ARC_ID DESC
rows:

# DISTINCT and grouping sort their rows themselves.
-- case: distinct_descending
SELECT DISTINCT ACC_REGION FROM ACCOUNTS ORDER BY ACC_REGION DESC
rows ordered:
WEST
SOUT
NORT
ISLE
EAST

-- case: group_descending
SELECT TXN_ACC, COUNT(*) FROM TXNS GROUP BY TXN_ACC ORDER BY TXN_ACC DESC
rows ordered:
0199 | 1
0198 | 1
0109 | 1
0107 | 1
0105 | 2
0103 | 2
0102 | 1
0101 | 3

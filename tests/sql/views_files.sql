# Views defined by the data source's view files (examples/fixture/*.vfd) and
# read when the connection connects: NORTHERN (the accounts of region NORT,
# with a row condition) and ACC_REGION_V (accounts joined to their region,
# columns named by a list). Queries over them are rewritten onto their tables.

-- case: view_file_defines_the_view
-- columns: ACC_ID | ACC_NAME | ACC_ZT
SELECT * FROM NORTHERN
rows:
0101 | Alder | -012.34
0103 | Cedar | +999.99
0107 | Ginkgo | +077.70
0112 | Larch | -300.00

-- case: condition_on_a_view_column
SELECT ACC_NAME FROM NORTHERN WHERE ACC_ZT < 0
rows:
Alder
Larch

-- case: join_view_with_its_column_list
-- columns: NAME | REGION
SELECT NAME, REGION FROM ACC_REGION_V WHERE REGION = 'Eastern'
rows:
Dogwood | Eastern
Hazel | Eastern

-- case: join_view_keeps_only_joined_rows
SELECT ID FROM ACC_REGION_V WHERE NAME = 'Juniper'
rows:

-- case: view_twice_in_from_reads_two_instances
SELECT A.ACC_NAME, B.ACC_NAME FROM NORTHERN A, NORTHERN B WHERE A.ACC_ZT < 0 AND B.ACC_ZT > 100
rows:
Alder | Cedar
Larch | Cedar

-- case: join_view_twice_joined_to_itself
SELECT A.NAME, B.REGION FROM ACC_REGION_V A INNER JOIN ACC_REGION_V B ON A.ID = B.ID WHERE A.REGION = 'Western'
rows:
Elm | Western
Kapok | Western

-- case: view_with_a_table
SELECT N.ACC_NAME, T.TXN_NO FROM NORTHERN N, TXNS T WHERE N.ACC_ID = T.TXN_ACC AND T.TXN_KIND = 'SALE'
rows:
Alder | 0004

# The view's own condition filters the view's rows; it never removes the
# null-extended rows of an outer join.
-- case: view_on_the_inner_side_of_a_left_join
SELECT T.TXN_NO, N.ACC_NAME FROM TXNS T LEFT OUTER JOIN NORTHERN N ON T.TXN_ACC = N.ACC_ID WHERE T.TXN_KIND <> 'BIG'
rows:
0004 | Alder
0005 | Alder
0006 | NULL
0007 | NULL
0008 | NULL
0009 | NULL
0010 | NULL
0011 | NULL
0012 | Cedar

-- case: view_on_the_inner_side_of_a_right_join
SELECT T.TXN_NO, N.ACC_NAME FROM NORTHERN N RIGHT OUTER JOIN TXNS T ON N.ACC_ID = T.TXN_ACC WHERE T.TXN_KIND = 'SALE'
rows:
0004 | Alder
0006 | NULL
0007 | NULL
0008 | NULL
0009 | NULL
0011 | NULL

-- case: view_on_the_preserved_side_of_a_left_join
SELECT N.ACC_NAME, T.TXN_NO FROM NORTHERN N LEFT OUTER JOIN TXNS T ON N.ACC_ID = T.TXN_ACC AND T.TXN_KIND <> 'BIG'
rows:
Alder | 0004
Alder | 0005
Cedar | 0012
Ginkgo | NULL
Larch | NULL

-- case: group_by_a_view_column
SELECT REGION, COUNT(*) FROM ACC_REGION_V GROUP BY REGION
rows:
Eastern | 2
Northern | 4
Southern | 3
Western | 2

-- case: order_by_a_view_column
SELECT ACC_NAME FROM NORTHERN ORDER BY ACC_ZT DESC
rows ordered:
Cedar
Ginkgo
Alder
Larch

-- case: correlated_exists_names_the_outer_view
SELECT N.ACC_NAME FROM NORTHERN N WHERE EXISTS (SELECT * FROM TXNS T WHERE T.TXN_ACC = N.ACC_ID)
rows:
Alder
Cedar
Ginkgo

-- case: view_inside_an_in_subquery
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID IN (SELECT ID FROM ACC_REGION_V WHERE REGION = 'Southern')
rows:
Birch
Fir
Ivy

-- case: views_in_both_union_branches
SELECT ACC_NAME FROM NORTHERN WHERE ACC_ZT > 0 UNION SELECT NAME FROM ACC_REGION_V WHERE REGION = 'Western'
rows:
Cedar
Ginkgo
Elm
Kapok

-- case: star_over_a_view_and_a_table
-- columns: ACC_ID | ACC_NAME | ACC_ZT | REG_CODE | REG_NAME
SELECT * FROM NORTHERN N, REGIONS R WHERE N.ACC_ID = 101 AND R.REG_CODE = 'NORT'
rows:
0101 | Alder | -012.34 | NORT | Northern

-- case: view_star_and_a_column
-- columns: ACC_ID | ACC_NAME | ACC_ZT | REG_NAME
SELECT N.*, R.REG_NAME FROM NORTHERN N, REGIONS R WHERE N.ACC_ID = 112 AND R.REG_CODE = 'NORT'
rows:
0112 | Larch | -300.00 | Northern

-- case: parameter_over_a_view
-- params: 103
SELECT ACC_NAME FROM NORTHERN WHERE ACC_ID = ?
rows:
Cedar

-- case: expression_over_view_columns
SELECT ACC_NAME, ACC_ZT * 2 FROM NORTHERN WHERE ACC_ID = 101
rows:
Alder | -24.68

# The view's tables are reached only through the view's columns.
-- case: column_the_view_does_not_show
SELECT ACC_REGION FROM NORTHERN
error: S0022

-- case: qualified_column_the_view_does_not_show
SELECT N.ACC_NOTE FROM NORTHERN N
error: S0022

-- case: insert_into_a_view
INSERT INTO NORTHERN (ACC_ID) VALUES (150)
error: 37000

-- case: update_of_a_view
UPDATE NORTHERN SET ACC_NAME = 'Oak'
error: 37000

-- case: delete_from_a_view
DELETE FROM NORTHERN WHERE ACC_ID = 101
error: 37000

# Statements that fail: syntax errors (37000), unknown columns (S0022),
# unknown tables (S0002).

-- case: misspelt_where_is_a_leftover
SELECT ACC_NAME FROM ACCOUNTS WHRE ACC_ID = 1
error: 37000

-- case: leftover_after_order_by
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_NAME ACC_ID
error: 37000

-- case: no_table_after_from
SELECT ACC_NAME FROM
error: 37000

-- case: no_select_list
SELECT FROM ACCOUNTS
error: 37000

-- case: unbalanced_parenthesis
SELECT ACC_NAME FROM ACCOUNTS WHERE (ACC_ID = 1
error: 37000

-- case: dangling_and
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID = 1 AND
error: 37000

-- case: unknown_column_in_select_list
SELECT NO_SUCH_COLUMN FROM ACCOUNTS
error: S0022

-- case: unknown_column_in_where
SELECT ACC_NAME FROM ACCOUNTS WHERE NO_SUCH_COLUMN = 1
error: S0022

-- case: unknown_column_in_order_by
SELECT ACC_NAME FROM ACCOUNTS ORDER BY NO_SUCH_COLUMN
error: S0022

-- case: column_of_another_table
SELECT REG_NAME FROM ACCOUNTS
error: S0022

-- case: unknown_table
SELECT * FROM NO_SUCH_TABLE
error: S0002

-- case: unknown_table_in_join
SELECT A.ACC_NAME FROM ACCOUNTS A, NO_SUCH_TABLE B WHERE A.ACC_ID = 1
error: S0002

-- case: session_still_works_after_errors
SELECT REG_NAME FROM REGIONS WHERE REG_CODE = 'NORT'
rows:
Northern

# NULL: blank text and a date of 0 are NULL; comparisons with NULL are false;
# ORDER BY puts NULL lowest; aggregates skip NULL.

-- case: null_is_no_comparison_operand
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE = NULL
error: 37000

-- case: not_equal_skips_null
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE <> 'VIP'
rows:
Cedar
Ginkgo
Kapok

-- case: less_than_skips_null_dates
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REVIEW < '2023-01-01'
rows:
Fir

-- case: null_date_equals_nothing
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REVIEW = ACC_OPENED
rows:
Larch

-- case: order_by_null_lowest
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_NOTE, ACC_NAME
rows ordered:
Birch
Dogwood
Fir
Hazel
Juniper
Larch
Alder
Elm
Ivy
Kapok
Ginkgo
Cedar

-- case: order_by_desc_null_last
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_NOTE DESC, ACC_NAME
rows ordered:
Cedar
Ginkgo
Kapok
Alder
Elm
Ivy
Birch
Dogwood
Fir
Hazel
Juniper
Larch

-- case: count_skips_null
SELECT COUNT(*), COUNT(ACC_NOTE), COUNT(ACC_REVIEW) FROM ACCOUNTS
rows:
12 | 6 | 8

-- case: min_max_skip_null
SELECT MIN(ACC_NOTE), MAX(ACC_NOTE) FROM ACCOUNTS
rows:
VIP | slow payer

-- case: null_from_outer_join_is_null
SELECT R.REG_CODE, A.ACC_NAME, A.ACC_PS FROM REGIONS R LEFT OUTER JOIN ACCOUNTS A ON R.REG_CODE = A.ACC_REGION WHERE R.REG_CODE = 'CENT'
rows:
CENT | NULL | NULL

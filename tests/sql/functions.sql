# Scalar functions in the select list and in conditions. Numeric results are
# doubles, shown with 36 significant digits, so the cases use values that a
# double holds exactly.

-- case: case_functions
SELECT UCASE(ACC_NAME), LCASE(ACC_REGION), UPPER(ACC_NOTE), LOWER(ACC_NAME) FROM ACCOUNTS WHERE ACC_ID = 101
rows:
ALDER | nort | VIP | alder

-- case: length_counts_padding_of_a_column
SELECT LENGTH(ACC_NAME), LENGTH(RTRIM(ACC_NAME)) FROM ACCOUNTS WHERE ACC_ID = 104
rows:
16 | 7

-- case: substring
SELECT SUBSTRING(ACC_NAME, 2, 3) FROM ACCOUNTS WHERE ACC_ID = 104
rows:
ogw

-- case: concat_of_trimmed_text
SELECT CONCAT(RTRIM(ACC_NAME), ACC_REGION) FROM ACCOUNTS WHERE ACC_ID = 104
rows:
DogwoodEAST

-- case: locate
SELECT LOCATE('wo', ACC_NAME, 1) FROM ACCOUNTS WHERE ACC_ID = 104
rows:
4

-- case: ascii
SELECT ASCII(ACC_NAME) FROM ACCOUNTS WHERE ACC_ID = 101
rows:
65

-- case: abs_sign_floor_ceiling
SELECT ABS(ACC_PS), SIGN(ACC_PS), FLOOR(ACC_PS), CEILING(ACC_PS) FROM ACCOUNTS WHERE ACC_ID = 101
rows:
1500.25 | -1 | -1501 | -1500

# ROUND takes halves towards positive infinity; TRUNCATE cuts towards zero.
-- case: round_and_truncate_a_half
SELECT ROUND(ACC_ZS, 0), TRUNCATE(ACC_ZS, 0), TRUNCATE(ACC_ZS, 1) FROM ACCOUNTS WHERE ACC_ID = 102
rows:
-10 | -10 | -10.5

-- case: round_up_to_the_next_integer
SELECT ROUND(ACC_ZT, 0), ROUND(ACC_ZS, 0), TRUNCATE(ACC_ZS, 0) FROM ACCOUNTS WHERE ACC_ID = 103
rows:
1000 | 100 | 99

-- case: function_in_condition
SELECT ACC_NAME FROM ACCOUNTS WHERE UCASE(ACC_NOTE) = 'NEW'
rows:
Ginkgo

-- case: function_over_null_is_null
SELECT UCASE(ACC_NOTE) FROM ACCOUNTS WHERE ACC_ID = 102
rows:
NULL

# Scalar functions in the select list and in conditions.

-- case: case_functions
SELECT UCASE(ACC_NAME), LCASE(ACC_REGION), UPPER(ACC_NOTE), LOWER(ACC_NAME) FROM ACCOUNTS WHERE ACC_ID = 101
rows:
ALDER | nort | VIP | alder

-- case: length_ignores_padding
SELECT LENGTH(ACC_NAME) FROM ACCOUNTS WHERE ACC_ID = 104
rows:
7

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
SELECT ABS(ACC_ZT), SIGN(ACC_ZT), FLOOR(ACC_ZT), CEILING(ACC_ZT) FROM ACCOUNTS WHERE ACC_ID = 101
rows:
12.34 | -1 | -13 | -12

-- case: round_and_truncate
SELECT ROUND(ACC_ZT, 0), TRUNCATE(ACC_ZT, 1) FROM ACCOUNTS WHERE ACC_ID = 103
rows:
1000 | 999.9

-- case: function_in_condition
SELECT ACC_NAME FROM ACCOUNTS WHERE UCASE(ACC_NOTE) = 'NEW'
rows:
Ginkgo

-- case: function_over_null_is_null
SELECT UCASE(ACC_NOTE) FROM ACCOUNTS WHERE ACC_ID = 102
rows:
NULL

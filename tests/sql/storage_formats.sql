# How each storage format of the fixture reads as text (SQLGetData into
# SQL_C_CHAR): zoned and packed decimals with their scale, binary and native
# integers, dates as timestamps, and NULL for blank text and a date of 0.

-- case: negative_values
SELECT ACC_ZT, ACC_ZS, ACC_PS, ACC_B2, ACC_B4, ACC_B8, ACC_N4 FROM ACCOUNTS WHERE ACC_ID = 104
rows:
-999.99 | -999.99 | -9999999.99 | -9999 | -999999999 | -9000000000 | -999

-- case: positive_values
SELECT ACC_ZT, ACC_ZS, ACC_PS, ACC_PU, ACC_PN, ACC_B2, ACC_B4, ACC_B8, ACC_N4 FROM ACCOUNTS WHERE ACC_ID = 103
rows:
999.99 | 99.99 | 1234567.89 | 99999 | 9999 | 9999 | 999999999 | 9000000000 | 999

-- case: small_fractions
SELECT ACC_ZT, ACC_ZS, ACC_PS FROM ACCOUNTS WHERE ACC_ID = 106
rows:
-0.05 | 0.01 | -42.42

-- case: dates
SELECT ACC_NAME, ACC_OPENED, ACC_REVIEW FROM ACCOUNTS WHERE ACC_ID <= 102
rows:
Alder | 2019-03-15 00:00:00.0 | 2024-01-01 00:00:00.0
Birch | 2020-01-01 00:00:00.0 | NULL

-- case: blank_text_is_null
SELECT ACC_NAME, ACC_NOTE FROM ACCOUNTS WHERE ACC_ID IN (101, 102)
rows:
Alder | VIP
Birch | NULL

-- case: exact_eighteen_digits
SELECT TXN_AMT FROM TXNS WHERE TXN_KIND = 'BIG'
rows:
9999999999999999.99
-9999999999999999.99
1234567890123456.78

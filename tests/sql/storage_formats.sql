# How each storage format of the fixture reads as text (SQLGetData into
# SQL_C_CHAR): signed zoned decimals keep their leading zeros and show the
# sign, packed decimals lose leading zeros, binary integers are right-aligned
# to their digit count (the blanks are not compared here), dates read as
# timestamps; a blank text and a date of 0 are NULL.

-- case: negative_values
SELECT ACC_ZT, ACC_ZS, ACC_PS, ACC_B2, ACC_B4, ACC_B8, ACC_N4 FROM ACCOUNTS WHERE ACC_ID = 104
rows:
-999.99 | -999.99 | -9999999.99 | -9999 | -999999999 | -9000000000 | -999

-- case: positive_values
SELECT ACC_ZT, ACC_ZS, ACC_PS, ACC_PU, ACC_PN, ACC_B2, ACC_B4, ACC_B8, ACC_N4 FROM ACCOUNTS WHERE ACC_ID = 103
rows:
+999.99 | +099.99 | 1234567.89 | 99999 | 9999 | 9999 | 999999999 | 9000000000 | 999

-- case: small_fractions
SELECT ACC_ZT, ACC_ZS, ACC_PS FROM ACCOUNTS WHERE ACC_ID = 106
rows:
-000.05 | +000.01 | -42.42

-- case: dates
SELECT ACC_NAME, ACC_OPENED, ACC_REVIEW FROM ACCOUNTS WHERE ACC_ID <= 102
rows:
Alder | 2019-03-15 00:00:00.000 | 2024-01-01 00:00:00.000
Birch | 2020-01-01 00:00:00.000 | NULL

-- case: blank_text_is_null
SELECT ACC_NAME, ACC_NOTE FROM ACCOUNTS WHERE ACC_ID IN (101, 102)
rows:
Alder | VIP
Birch | NULL

-- case: unsigned_zoned_keeps_leading_zeros
SELECT ACC_ID, TXN_NO FROM ACCOUNTS, TXNS WHERE ACC_ID = TXN_ACC AND TXN_NO = 3
rows:
0107 | 0003

-- case: exact_eighteen_digits
SELECT TXN_AMT FROM TXNS WHERE TXN_KIND = 'BIG'
rows:
9999999999999999.99
-9999999999999999.99
1234567890123456.78

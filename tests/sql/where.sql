# WHERE: comparisons on every storage format, AND/OR/NOT, BETWEEN, IN, LIKE,
# IS NULL.

-- case: and
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'NORT' AND ACC_ZT > 0
rows:
Cedar
Ginkgo

-- case: or
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'ISLE' OR ACC_PU = 0
rows:
Juniper
Birch

-- case: and_binds_tighter_than_or
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'NORT' OR ACC_REGION = 'SOUT' AND ACC_ZT > 0
rows:
Alder
Cedar
Ginkgo
Larch
Ivy

-- case: parentheses
SELECT ACC_NAME FROM ACCOUNTS WHERE (ACC_REGION = 'NORT' OR ACC_REGION = 'SOUT') AND ACC_ZT > 0
rows:
Cedar
Ginkgo
Ivy

-- case: not
SELECT ACC_NAME FROM ACCOUNTS WHERE NOT (ACC_REGION = 'NORT' OR ACC_REGION = 'SOUT')
rows:
Dogwood
Hazel
Elm
Kapok
Juniper

-- case: not_equal
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION <> 'NORT' AND ACC_REGION <> 'SOUT' AND ACC_REGION <> 'EAST'
rows:
Elm
Kapok
Juniper

-- case: between_packed
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PS BETWEEN -100 AND 100
rows:
Birch
Elm
Fir
Ivy
Juniper

-- case: not_between
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PS NOT BETWEEN -100 AND 100
rows:
Alder
Cedar
Dogwood
Ginkgo
Hazel
Kapok
Larch

-- case: in_numbers
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_B2 IN (7, 42, -1, 5)
rows:
Birch
Elm
Hazel

-- case: in_texts
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION IN ('EAST', 'ISLE')
rows:
Dogwood
Hazel
Juniper

-- case: not_in
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION NOT IN ('NORT', 'SOUT', 'EAST')
rows:
Elm
Kapok
Juniper

-- case: like_prefix
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NAME LIKE 'C%'
rows:
Cedar

-- case: like_one_character
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NAME LIKE '_i%'
rows:
Birch
Fir
Ginkgo

-- case: like_suffix_ignores_padding
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NAME LIKE '%r'
rows:
Alder
Cedar
Fir
Juniper

-- case: not_like
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NAME NOT LIKE '%e%' AND ACC_REGION = 'NORT'
rows:
Ginkgo
Larch

-- case: is_null_text
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE IS NULL
rows:
Birch
Dogwood
Fir
Hazel
Juniper
Larch

-- case: is_not_null_text
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE IS NOT NULL
rows:
Alder
Cedar
Elm
Ginkgo
Ivy
Kapok

-- case: is_null_date
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REVIEW IS NULL
rows:
Birch
Elm
Hazel
Kapok

-- case: zoned_trailing_sign_equal
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ZT = -0.05
rows:
Fir

-- case: zoned_separate_sign_negative
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ZS < 0
rows:
Birch
Dogwood
Elm
Hazel
Kapok

-- case: packed_unsigned
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PU >= 3000
rows:
Cedar
Ivy
Kapok

-- case: packed_without_sign
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PN = 5555
rows:
Hazel

-- case: binary_eight_bytes
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_B8 > 4000000000
rows:
Cedar
Ginkgo
Ivy

-- case: native_negative
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_N4 < 0
rows:
Alder
Dogwood
Fir
Hazel
Kapok

-- case: two_columns_compared
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ZT = ACC_ZS
rows:
Dogwood
Ivy

-- case: arithmetic_in_condition
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PU * 2 = 600
rows:
Alder

-- case: zoned_date_after_text
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_OPENED >= '2022-01-01'
rows:
Elm
Ginkgo
Juniper
Larch

-- case: zoned_date_after_escape
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_OPENED >= {d '2022-01-01'}
rows:
Elm
Ginkgo
Juniper
Larch

-- case: packed_date_range
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REVIEW BETWEEN '2023-01-01' AND '2024-12-31'
rows:
Alder
Cedar
Ginkgo
Ivy
Juniper

-- case: text_key_with_duplicates
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'SOUT'
rows:
Birch
Fir
Ivy

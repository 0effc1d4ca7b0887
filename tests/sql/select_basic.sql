# Projections: columns, *, qualified names, aliases, literals and expressions.
-- case: one_column
SELECT ACC_NAME FROM ACCOUNTS
rows:
Alder
Birch
Cedar
Dogwood
Elm
Fir
Ginkgo
Hazel
Ivy
Juniper
Kapok
Larch

-- case: star
-- columns: REG_CODE | REG_NAME
SELECT * FROM REGIONS
rows:
NORT | Northern
SOUT | Southern
EAST | Eastern
WEST | Western
CENT | Central

-- case: star_then_function
SELECT *, UCASE(REG_NAME) FROM REGIONS WHERE REG_CODE = 'EAST'
rows:
EAST | Eastern | EASTERN

-- case: table_star_and_column
SELECT R.*, R.REG_CODE FROM REGIONS R WHERE R.REG_CODE = 'WEST'
rows:
WEST | Western | WEST

-- case: qualified_by_table_name
SELECT REGIONS.REG_NAME FROM REGIONS WHERE REGIONS.REG_CODE = 'CENT'
rows:
Central

-- case: column_alias
-- columns: CODE | NAME
SELECT REG_CODE AS CODE, REG_NAME NAME FROM REGIONS WHERE REG_CODE = 'SOUT'
rows:
SOUT | Southern

-- case: empty_table
SELECT * FROM ARCHIVE
rows:

-- case: no_row_matches
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_ID = 999
rows:

-- case: text_values_lose_their_padding
SELECT ACC_NAME, ACC_REGION, ACC_NOTE FROM ACCOUNTS WHERE ACC_ID = 103
rows:
'Cedar' | 'NORT' | 'slow payer'

-- case: string_literal
SELECT REG_CODE, 'x' FROM REGIONS WHERE REG_CODE = 'NORT'
rows:
NORT | x

-- case: numeric_literal_and_arithmetic
SELECT ACC_NAME, ACC_PU + 1, ACC_B2 * 2, ACC_N4 - 2 FROM ACCOUNTS WHERE ACC_ID = 109
rows:
Ivy | 10001 | 200 | 99998

-- case: arithmetic_precedence
SELECT ACC_NAME, 2 + ACC_PU * 3, (2 + ACC_PU) * 3 FROM ACCOUNTS WHERE ACC_ID = 110
rows:
Juniper | 8 | 12

-- case: division
SELECT ACC_PU / 4 FROM ACCOUNTS WHERE ACC_ID = 101
rows:
75

-- case: distinct
SELECT DISTINCT ACC_REGION FROM ACCOUNTS
rows:
NORT
SOUT
EAST
WEST
ISLE

-- case: distinct_keeps_one_null
SELECT DISTINCT ACC_NOTE FROM ACCOUNTS
rows:
VIP
slow payer
new
dormant
NULL

-- case: distinct_over_a_join
SELECT DISTINCT R.REG_NAME FROM REGIONS R, ACCOUNTS A WHERE R.REG_CODE = A.ACC_REGION
rows:
Northern
Southern
Eastern
Western

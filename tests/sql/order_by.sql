# ORDER BY over every storage format of the fixture, ascending and descending.
# The values of each column are distinct, so the order of the names is fixed;
# NULL dates sort lowest, and ACC_ID breaks their ties.

# zoned with a trailing combined sign
-- case: zt_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_ZT
rows ordered:
Dogwood
Larch
Alder
Hazel
Juniper
Fir
Birch
Elm
Ivy
Ginkgo
Kapok
Cedar

-- case: zt_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_ZT DESC
rows ordered:
Cedar
Kapok
Ginkgo
Ivy
Elm
Birch
Fir
Juniper
Hazel
Alder
Larch
Dogwood

# zoned with a trailing separate sign
-- case: zs_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_ZS
rows ordered:
Dogwood
Kapok
Hazel
Birch
Elm
Fir
Juniper
Ivy
Cedar
Ginkgo
Alder
Larch

-- case: zs_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_ZS DESC
rows ordered:
Larch
Alder
Ginkgo
Cedar
Ivy
Juniper
Fir
Elm
Birch
Hazel
Kapok
Dogwood

# signed packed
-- case: ps_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PS
rows ordered:
Dogwood
Larch
Alder
Hazel
Fir
Birch
Juniper
Elm
Ivy
Ginkgo
Kapok
Cedar

-- case: ps_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PS DESC
rows ordered:
Cedar
Kapok
Ginkgo
Ivy
Elm
Juniper
Birch
Fir
Hazel
Alder
Larch
Dogwood

# unsigned packed (sign nibble F)
-- case: pu_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PU
rows ordered:
Birch
Dogwood
Juniper
Hazel
Fir
Larch
Alder
Elm
Ginkgo
Kapok
Ivy
Cedar

-- case: pu_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PU DESC
rows ordered:
Cedar
Ivy
Kapok
Ginkgo
Elm
Alder
Larch
Fir
Hazel
Juniper
Dogwood
Birch

# packed without sign nibble
-- case: pn_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PN
rows ordered:
Dogwood
Juniper
Alder
Fir
Larch
Elm
Birch
Ivy
Kapok
Hazel
Ginkgo
Cedar

-- case: pn_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_PN DESC
rows ordered:
Cedar
Ginkgo
Hazel
Kapok
Ivy
Birch
Elm
Larch
Fir
Alder
Juniper
Dogwood

# 2-byte big-endian binary
-- case: b2_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B2
rows ordered:
Dogwood
Larch
Alder
Fir
Hazel
Juniper
Birch
Elm
Ivy
Ginkgo
Kapok
Cedar

-- case: b2_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B2 DESC
rows ordered:
Cedar
Kapok
Ginkgo
Ivy
Elm
Birch
Juniper
Hazel
Fir
Alder
Larch
Dogwood

# 4-byte big-endian binary
-- case: b4_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B4
rows ordered:
Dogwood
Larch
Hazel
Alder
Fir
Birch
Juniper
Elm
Ginkgo
Ivy
Kapok
Cedar

-- case: b4_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B4 DESC
rows ordered:
Cedar
Kapok
Ivy
Ginkgo
Elm
Juniper
Birch
Fir
Alder
Hazel
Larch
Dogwood

# 8-byte big-endian binary
-- case: b8_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B8
rows ordered:
Hazel
Dogwood
Alder
Larch
Fir
Birch
Juniper
Elm
Kapok
Cedar
Ivy
Ginkgo

-- case: b8_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_B8 DESC
rows ordered:
Ginkgo
Ivy
Cedar
Kapok
Elm
Juniper
Birch
Fir
Larch
Alder
Dogwood
Hazel

# 4-byte native binary
-- case: n4_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_N4
rows ordered:
Kapok
Dogwood
Alder
Fir
Hazel
Birch
Juniper
Elm
Ginkgo
Cedar
Ivy
Larch

-- case: n4_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_N4 DESC
rows ordered:
Larch
Ivy
Cedar
Ginkgo
Elm
Juniper
Birch
Hazel
Fir
Alder
Dogwood
Kapok

# zoned date YYYYMMDD
-- case: opened_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_OPENED
rows ordered:
Kapok
Hazel
Fir
Cedar
Alder
Ivy
Birch
Dogwood
Elm
Ginkgo
Juniper
Larch

-- case: opened_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_OPENED DESC
rows ordered:
Larch
Juniper
Ginkgo
Elm
Dogwood
Birch
Ivy
Alder
Cedar
Fir
Hazel
Kapok

# packed date YYYYMMDD, 0 is NULL
-- case: review_ascending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_REVIEW, ACC_ID
rows ordered:
Birch
Elm
Hazel
Kapok
Fir
Cedar
Ginkgo
Alder
Ivy
Juniper
Dogwood
Larch

-- case: review_descending
SELECT ACC_NAME FROM ACCOUNTS ORDER BY ACC_REVIEW DESC, ACC_ID
rows ordered:
Larch
Dogwood
Juniper
Ivy
Alder
Ginkgo
Cedar
Fir
Birch
Elm
Hazel
Kapok

# Text, several keys, positions.
-- case: text_descending
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = 'NORT' ORDER BY ACC_NAME DESC
rows ordered:
Larch
Ginkgo
Cedar
Alder

-- case: two_keys
SELECT ACC_REGION, ACC_NAME FROM ACCOUNTS ORDER BY ACC_REGION DESC, ACC_NAME
rows ordered:
WEST | Elm
WEST | Kapok
SOUT | Birch
SOUT | Fir
SOUT | Ivy
NORT | Alder
NORT | Cedar
NORT | Ginkgo
NORT | Larch
ISLE | Juniper
EAST | Dogwood
EAST | Hazel

-- case: by_position
SELECT ACC_NAME, ACC_REGION FROM ACCOUNTS WHERE ACC_PU < 20 ORDER BY 2, 1 DESC
rows ordered:
Hazel | EAST
Dogwood | EAST
Juniper | ISLE
Fir | SOUT
Birch | SOUT

-- case: joined_column
SELECT R.REG_NAME, A.ACC_NAME FROM ACCOUNTS A, REGIONS R WHERE A.ACC_REGION = R.REG_CODE AND A.ACC_B4 > 0 ORDER BY R.REG_NAME, A.ACC_B4 DESC
rows ordered:
Northern | Cedar
Northern | Ginkgo
Southern | Ivy
Western | Kapok
Western | Elm

-- case: exact_amounts
SELECT TXN_KIND FROM TXNS WHERE TXN_KIND = 'BIG' ORDER BY TXN_AMT, TXN_KIND
rows ordered:
BIG
BIG
BIG

# Parameter markers, bound as character data (SQLExecDirectParams).

-- case: text_parameter
-- params: NORT
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_REGION = ?
rows:
Alder
Cedar
Ginkgo
Larch

-- case: numeric_parameter
-- params: 1000
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PS > ?
rows:
Cedar
Kapok

-- case: two_parameters
-- params: -100 | 100
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_PS BETWEEN ? AND ?
rows:
Birch
Elm
Fir
Ivy
Juniper

-- case: null_parameter_matches_nothing
-- params: NULL
SELECT ACC_NAME FROM ACCOUNTS WHERE ACC_NOTE = ?
rows:

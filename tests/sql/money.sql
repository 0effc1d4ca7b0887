# Exact money: 18-digit packed amounts sum without rounding through a double.

-- case: sum_of_extremes
SELECT SUM(TXN_AMT) FROM TXNS WHERE TXN_KIND = 'BIG'
rows:
1234567890123456.78

-- case: sum_of_all
SELECT SUM(TXN_AMT) FROM TXNS
rows:
1234567890123971.53

-- case: sum_per_kind
SELECT TXN_KIND, SUM(TXN_AMT) FROM TXNS GROUP BY TXN_KIND
rows:
BIG | 1234567890123456.78
SALE | 545.25
REFUND | -30.50
VOID | 0.00

-- case: min_and_max
SELECT MIN(TXN_AMT), MAX(TXN_AMT) FROM TXNS
rows:
-9999999999999999.99 | 9999999999999999.99

-- case: comparison_at_the_last_cent
SELECT TXN_DATE FROM TXNS WHERE TXN_AMT > 9999999999999999.98
rows:
2024-01-05 00:00:00.000

-- case: equality_at_full_precision
SELECT TXN_KIND FROM TXNS WHERE TXN_AMT = 1234567890123456.78
rows:
BIG

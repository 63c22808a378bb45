SELECT t.symbol, t.ts, t.price, q.bid, q.ask
FROM market.trades t
ASOF JOIN market.quotes q MATCH_CONDITION(t.ts >= q.ts) ON t.symbol = q.symbol
WHERE t.ts BETWEEN '2024-03-01' AND '2024-03-02'
SELECT * FROM trades t ASOF JOIN quotes q MATCH_CONDITION(t.ts >= q.ts) ON t.sym = q.sym
JOIN marks m ON m.id = q.id
ASOF JOIN fx MATCH_CONDITION(m.ts >= fx.ts)

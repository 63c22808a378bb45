WITH x AS (SELECT * FROM a WHERE a.id IN (SELECT id FROM b) OR a.k IN (SELECT k FROM a)),
     y AS (SELECT * FROM x, orders o)
SELECT * FROM y JOIN c ON y.id = c.id

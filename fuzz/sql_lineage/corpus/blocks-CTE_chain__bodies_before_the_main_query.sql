WITH x AS (SELECT * FROM a JOIN b ON a.id = b.id),
     y AS (SELECT * FROM x, c WHERE x.id = c.id)
SELECT * FROM y JOIN d ON y.id = d.id

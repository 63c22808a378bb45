WITH x AS (SELECT * FROM a)
SELECT * FROM (WITH x AS (SELECT * FROM b) SELECT * FROM x JOIN c ON x.id = c.id) d
JOIN x ON d.id = x.id

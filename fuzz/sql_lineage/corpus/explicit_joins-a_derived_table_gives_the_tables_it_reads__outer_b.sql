SELECT * FROM a
JOIN (SELECT * FROM b JOIN c ON b.id = c.id) d ON a.id = d.id

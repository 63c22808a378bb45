SELECT * FROM TABLE(GENERATOR(ROWCOUNT => 10)) g
JOIN a ON a.id = g.seq
JOIN (VALUES (1), (2)) v (n) ON v.n = a.n

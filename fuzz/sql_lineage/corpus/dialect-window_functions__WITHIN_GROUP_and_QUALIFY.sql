SELECT a.id, ROW_NUMBER() OVER (PARTITION BY a.k ORDER BY b.t DESC) AS rn,
       LISTAGG(b.n, ',') WITHIN GROUP (ORDER BY b.n) AS names
FROM a JOIN b ON a.id = b.id
GROUP BY a.id, a.k, b.t
QUALIFY rn = 1

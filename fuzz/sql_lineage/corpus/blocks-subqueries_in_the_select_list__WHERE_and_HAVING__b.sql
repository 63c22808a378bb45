SELECT (SELECT max(p.v) FROM p JOIN q ON p.id = q.id) AS m
FROM a JOIN b ON a.id = b.id
WHERE a.x IN (SELECT r.x FROM r JOIN s ON r.id = s.id)
GROUP BY 1
HAVING count(*) > (SELECT count(*) FROM u, v WHERE u.id = v.id)

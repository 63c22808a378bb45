SELECT * FROM a, b
WHERE a.d BETWEEN b.lo AND b.hi
  AND CASE WHEN a.f = 1 AND b.g = 2 THEN 1 ELSE 0 END = 1
  AND a.id = b.id

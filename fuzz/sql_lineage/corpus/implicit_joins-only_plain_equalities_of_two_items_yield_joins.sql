SELECT * FROM a, b
WHERE a.x > b.y AND (a.p = b.p OR a.q = b.q) AND lower(a.n) = b.n AND a.k = 5
  AND a.u = a.v AND a.m = b.m + 1 AND NOT a.z = b.z AND a.id = b.id

SELECT * FROM a JOIN b ON a.id = b.id, c CROSS JOIN e
WHERE b.k = c.k AND a.z = b.z AND e.id = a.id

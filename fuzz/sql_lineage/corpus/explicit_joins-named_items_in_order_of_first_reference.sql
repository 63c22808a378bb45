SELECT * FROM a JOIN b ON a.id = b.id
JOIN c ON c.x = b.x AND c.y = a.y AND c.z = b.z

SELECT * FROM o
WHERE EXISTS (SELECT 1 FROM a JOIN z ON a.k = 1 JOIN b ON b.id = o.id AND b.z = z.z)
AND EXISTS (SELECT 1 FROM c JOIN d ON d.id = o.id)

UPDATE t SET v = s.v FROM s JOIN u ON s.id = u.id
WHERE t.id = s.id AND t.k IN (SELECT a.k FROM a JOIN b ON a.id = b.id)

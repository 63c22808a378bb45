SELECT * FROM a JOIN x ON a.k = x.k
JOIN b ON b.t = (SELECT max(c.t) FROM c JOIN d ON c.id = d.id WHERE c.k = a.k)

SELECT * FROM orders o JOIN x ON x.k = o.k
JOIN items i ON orders.id = i.oid

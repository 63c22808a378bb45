SELECT * FROM a, b, c, d
WHERE (a.id = b.id) AND ((b.k = d.k AND a.n = 1))
  AND a.v:customer.id::number = c.cust_id::varchar(10)
  AND c.arr[0]:"Key" = d.key

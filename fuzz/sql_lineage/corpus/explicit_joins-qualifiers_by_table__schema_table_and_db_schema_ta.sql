SELECT * FROM sales.orders
JOIN db.crm.customers ON sales.orders.cid = db.crm.customers.id
JOIN s2.t ON customers.id = t.cid
JOIN u ON db.sch.u.k = db.sales.orders.k

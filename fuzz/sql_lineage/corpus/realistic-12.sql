SELECT c.id, c.name,
  (SELECT COUNT(*) FROM crm.tickets tk WHERE tk.customer_id = c.id AND tk.status = 'open') AS open_tickets,
  (SELECT MAX(o.created_at) FROM sales.orders o WHERE o.customer_id = c.id) AS last_order
FROM crm.customers c
WHERE EXISTS (SELECT 1 FROM sales.orders o2 JOIN sales.payments pm ON pm.order_id = o2.id WHERE o2.customer_id = c.id)
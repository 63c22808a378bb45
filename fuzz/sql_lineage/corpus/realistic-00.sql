SELECT o.order_id, o.order_date, c.customer_name, SUM(li.quantity * li.unit_price) AS revenue
FROM analytics.sales.orders o
JOIN analytics.crm.customers c ON o.customer_id = c.customer_id
LEFT JOIN analytics.sales.line_items li ON li.order_id = o.order_id
WHERE o.order_date >= DATEADD(day, -30, CURRENT_DATE()) AND c.region ILIKE 'emea%'
GROUP BY 1, 2, 3
ORDER BY revenue DESC
LIMIT 100
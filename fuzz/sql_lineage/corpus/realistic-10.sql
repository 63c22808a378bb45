SELECT region, product, SUM(amount) AS total
FROM (
  SELECT r.name AS region, p.name AS product, s.amount
  FROM sales.fact s
  JOIN sales.dim_region r ON r.id = s.region_id
  JOIN sales.dim_product p ON p.id = s.product_id
  UNION ALL
  SELECT r.name, p.name, -rf.amount
  FROM sales.refunds rf, sales.dim_region r, sales.dim_product p
  WHERE rf.region_id = r.id AND rf.product_id = p.id
) x
GROUP BY ROLLUP (region, product)
HAVING SUM(amount) > 0
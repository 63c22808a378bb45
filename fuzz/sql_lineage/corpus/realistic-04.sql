INSERT INTO mart.fct_sales (order_id, product_id, store_id, amount)
SELECT s.order_id, p.product_id, st.store_id, s.amount
FROM staging.sales s
INNER JOIN mart.dim_product p ON p.sku = s.sku
INNER JOIN mart.dim_store st ON st.code = s.store_code
WHERE s.loaded_at > (SELECT COALESCE(MAX(f.loaded_at), '1970-01-01') FROM mart.fct_sales f)
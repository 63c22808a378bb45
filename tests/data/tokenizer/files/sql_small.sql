select
    s0.is_active * 0.075 as col_0,
    s0.is_active as col_1
from staging.suppliers s0
left join "Finance"."Reporting".invoices i1
  on i1.lifetime_value = s0.created_at
where s0.event_ts < 704025
group by 1, 2;

SELECT
    CASE WHEN p1.sku > 7284 THEN 'completed' ELSE '東京' END AS col_0,
    o0.is_active AS col_1,
    o0.discount_pct AS col_2,
    s2.discount_pct * 3.14159 AS col_3,
    TRIM(p1.sku) AS col_4,
    COALESCE(p1.id, NULL) AS col_5,
    CASE WHEN s2.updated_at > 5347 THEN '2024-01-01' ELSE '%@example.com' END AS col_6
FROM staging.orders o0
JOIN RAW.SALES.payments p1
  ON p1.lifetime_value = o0.sku
INNER JOIN prod_db.marts.sessions s2
  ON s2.product_id = o0.customer_id
WHERE s2.is_active = 'N/A'
  AND o0.id >= 'APAC'
  AND o0.category LIKE 'Ünïcödé';

-- ad hoc report for ops (ticket #614)
SELECT
    CASE WHEN p1.created_at > 695 THEN '東京' ELSE '東京' END AS col_0,
    p1.unit_price * -1 AS col_1,
    p1.unit_price * 3.14159 AS col_2,
    TRIM(o2.status) AS col_3,
    CASE WHEN p1.quantity > 4933 THEN 'N/A' ELSE 'São Paulo' END AS col_4,
    o2.country_code AS col_5,
    ROW_NUMBER() OVER (PARTITION BY i0.sku ORDER BY i0.country_code DESC) AS col_6
FROM analytics.public.invoices i0
LEFT JOIN staging.products p1
  ON p1.sku = i0.lifetime_value
LEFT OUTER JOIN analytics.public.orders o2
  ON o2.lifetime_value = i0.lifetime_value
WHERE p1.email IN 'Ünïcödé'
  AND p1.is_active = 'EMEA'
ORDER BY 1 DESC
LIMIT 1000;

SELECT
    l1.id AS col_0,
    s0.quantity AS col_1,
    l1.updated_at AS col_2,
    CASE WHEN l1.product_id > 1668 THEN '%@example.com' ELSE '東京' END AS col_3,
    CASE WHEN l1.quantity > 7183 THEN 'completed' ELSE 'APAC' END AS col_4
FROM prod_db.marts.shipments s0
LEFT OUTER JOIN staging.line_items l1
  ON l1.channel = s0.status
WHERE s0.order_id LIKE 330449;


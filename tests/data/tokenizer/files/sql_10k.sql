-- ad hoc report for growth (ticket #3150)
WITH recent AS (
  SELECT * FROM prod_db.marts.line_items
  WHERE created_at >= DATEADD(day, -12, CURRENT_DATE())
)
SELECT
    m3.lifetime_value * 3.14159 AS col_0
FROM RAW.SALES.invoices i0
JOIN staging.sessions s1
  ON s1.customer_id = i0.order_id
JOIN RAW.SALES.inventory_snapshots i2
  ON i2.quantity = i0.category
JOIN "Finance"."Reporting".marketing_touches m3
  ON m3.country_code = i0.channel
WHERE s1.event_ts <> 'EMEA'
  AND i0.channel IN ('2024-01-01', 'APAC', 'São Paulo')
  AND i2.quantity LIKE ('APAC', '%@example.com', 'Ünïcödé')
  AND m3.product_id >= '🚀 launch'
GROUP BY 1
ORDER BY 1 ASC;

-- daily report for growth (ticket #5549)
WITH recent AS (
  SELECT * FROM "Finance"."Reporting".customers
  WHERE created_at >= DATEADD(day, -18, CURRENT_DATE())
)
SELECT
    w0.channel AS col_0,
    p3.session_id AS col_1,
    MAX(c1.created_at) AS col_2,
    CASE WHEN p3.product_id > 6469 THEN 'N/A' ELSE 'Zürich' END AS col_3
FROM analytics.public.web_events w0
INNER JOIN staging.customers c1
  ON c1.region = w0.id
LEFT OUTER JOIN RAW.SALES.suppliers s2
  ON s2.unit_price = w0.category
JOIN analytics.public.products p3
  ON p3.created_at = w0.amount
WHERE s2.id LIKE 'N/A'
  AND w0.customer_id = ('🚀 launch', 'Zürich', 'EMEA')
  AND s2.email LIKE 'it''s'
ORDER BY 1 DESC
LIMIT 100;

-- ad hoc report for ops (ticket #3320)
SELECT
    CASE WHEN s1.discount_pct > 776 THEN 'APAC' ELSE 'APAC' END AS col_0,
    MIN(p0.quantity) AS col_1,
    CASE WHEN m2.status > 6894 THEN '%@example.com' ELSE 'it''s' END AS col_2,
    COUNT(s1.created_at) AS col_3,
    COUNT(p0.status) AS col_4,
    p0.amount * 1.0 AS col_5,
    p0.channel AS col_6
FROM RAW.SALES.products p0
JOIN analytics.public.suppliers s1
  ON s1.updated_at = p0.region
INNER JOIN staging.marketing_touches m2
  ON m2.sku = p0.created_at
GROUP BY 1, 2, 3, 4, 5, 6, 7;

SELECT
    s0.lifetime_value AS col_0,
    MIN(s0.country_code) AS col_1,
    s0.customer_id * -1 AS col_2,
    CASE WHEN o1.created_at > 5597 THEN '東京' ELSE 'APAC' END AS col_3,
    o1.discount_pct * 1.0 AS col_4
FROM "Finance"."Reporting".suppliers s0
JOIN staging.orders o1
  ON o1.unit_price = s0.unit_price
WHERE s0.category = ('🚀 launch', 'APAC', 'São Paulo')
  AND o1.country_code < '%@example.com'
  AND o1.channel < '2024-01-01'
  AND s0.region LIKE ('EMEA', 'Zürich', 'APAC')
GROUP BY 1, 2, 3, 4, 5;

select
    p2.is_active * 100 as col_0,
    MIN(s1.amount) as col_1,
    MAX(p2.amount) as col_2,
    s1.country_code as col_3,
    o0.is_active as col_4,
    ROW_NUMBER() OVER (PARTITION BY s1.order_id ORDER BY s1.customer_id DESC) as col_5
from prod_db.marts.orders o0
left outer join analytics.public.shipments s1
  on s1.channel = o0.is_active
inner join RAW.SALES.payments p2
  on p2.discount_pct = o0.unit_price
where s1.country_code IN 'it''s'
  and s1.customer_id = ('%@example.com', 'EMEA', 'São Paulo')
  and p2.email >= 'EMEA'
  and p2.created_at < 25927
order by 1 asc;

select
    CASE WHEN s0.amount > 7784 THEN 'São Paulo' ELSE 'completed' END as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.session_id ORDER BY s0.order_id DESC) as col_1,
    s0.email as col_2,
    s0.quantity as col_3,
    DATE_TRUNC('day', s0.channel) as col_4,
    s0.id as col_5
from "Finance"."Reporting".sessions s0
where s0.channel >= 'APAC'
  and s0.amount <> 'São Paulo'
  and s0.status IN '2024-01-01'
  and s0.order_id < 441887
group by 1, 2, 3, 4, 5, 6
limit 10;

SELECT
    COUNT(s3.quantity) AS col_0,
    MIN(s3.session_id) AS col_1,
    TRIM(l1.status) AS col_2,
    CASE WHEN i2.category > 3411 THEN 'São Paulo' ELSE 'completed' END AS col_3,
    MAX(i2.discount_pct) AS col_4,
    DATE_TRUNC('day', o0.session_id) AS col_5,
    DATE_TRUNC('month', o0.sku) AS col_6,
    AVG(o0.customer_id) AS col_7
FROM staging.orders o0
LEFT JOIN "Finance"."Reporting".line_items l1
  ON l1.unit_price = o0.status
LEFT OUTER JOIN "Finance"."Reporting".invoices i2
  ON i2.is_active = o0.created_at
INNER JOIN "Finance"."Reporting".shipments s3
  ON s3.is_active = o0.event_ts
WHERE o0.amount < 'São Paulo'
  AND l1.id = ('Zürich', 'EMEA', 'São Paulo')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 DESC
LIMIT 10;

-- ad hoc report for growth (ticket #8772)
SELECT
    MAX(i2.event_ts) AS col_0,
    m0.category * 3.14159 AS col_1,
    m0.lifetime_value AS col_2,
    p1.country_code * 3.14159 AS col_3
FROM prod_db.marts.marketing_touches m0
LEFT OUTER JOIN RAW.SALES.products p1
  ON p1.amount = m0.product_id
LEFT OUTER JOIN RAW.SALES.invoices i2
  ON i2.created_at = m0.customer_id
WHERE p1.product_id < '2024-01-01'
  AND i2.created_at <> 718499
GROUP BY 1, 2, 3, 4
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM analytics.public.sessions
  WHERE created_at >= DATEADD(day, -14, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY c0.category ORDER BY c0.event_ts DESC) AS col_0
FROM staging.customers c0
LEFT JOIN RAW.SALES.invoices i1
  ON i1.amount = c0.updated_at
JOIN RAW.SALES.shipments s2
  ON s2.updated_at = c0.updated_at
WHERE s2.product_id LIKE ('🚀 launch', 'it''s', 'APAC')
  AND c0.country_code < '東京'
GROUP BY 1
LIMIT 10;

SELECT
    l0.id AS col_0,
    w1.lifetime_value * -1 AS col_1,
    COALESCE(l0.status, NULL) AS col_2,
    CASE WHEN l0.updated_at > 6645 THEN 'completed' ELSE '東京' END AS col_3
FROM staging.line_items l0
INNER JOIN "Finance"."Reporting".web_events w1
  ON w1.updated_at = l0.unit_price
WHERE l0.customer_id >= 'EMEA';

select
    TRIM(p0.customer_id) as col_0,
    LOWER(p0.lifetime_value) as col_1,
    CASE WHEN p0.unit_price > 9419 THEN 'EMEA' ELSE 'APAC' END as col_2,
    CASE WHEN p0.status > 7268 THEN 'N/A' ELSE '2024-01-01' END as col_3
from analytics.public.products p0
where p0.id = ('São Paulo', '東京', '2024-01-01');

SELECT
    i0.updated_at * -1 AS col_0
FROM "Finance"."Reporting".inventory_snapshots i0
WHERE i0.session_id LIKE 'it''s'
GROUP BY 1;

SELECT
    i0.quantity AS col_0,
    s2.updated_at AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p1.unit_price ORDER BY p1.order_id DESC) AS col_2,
    CASE WHEN p1.order_id > 9531 THEN 'Ünïcödé' ELSE '東京' END AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i0.quantity ORDER BY i0.discount_pct DESC) AS col_4
FROM "Finance"."Reporting".invoices i0
INNER JOIN RAW.SALES.payments p1
  ON p1.order_id = i0.event_ts
JOIN "Finance"."Reporting".sessions s2
  ON s2.created_at = i0.quantity
WHERE s2.product_id = 'APAC'
  AND i0.order_id >= '東京'
  AND p1.created_at IN 'São Paulo'
  AND s2.sku IN 'Ünïcödé';

select
    s1.sku as col_0,
    CASE WHEN p0.quantity > 3109 THEN 'Zürich' ELSE '2024-01-01' END as col_1,
    p0.order_id * 1.0 as col_2,
    p0.discount_pct as col_3,
    CASE WHEN p0.product_id > 3646 THEN '2024-01-01' ELSE 'São Paulo' END as col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.updated_at ORDER BY p0.session_id DESC) as col_5
from RAW.SALES.products p0
inner join "Finance"."Reporting".sessions s1
  on s1.is_active = p0.email
where s1.country_code < 'APAC';

WITH recent AS (
  SELECT * FROM RAW.SALES.inventory_snapshots
  WHERE created_at >= DATEADD(day, -77, CURRENT_DATE())
)
SELECT
    AVG(w1.discount_pct) AS col_0,
    LOWER(w1.country_code) AS col_1,
    DATE_TRUNC('month', s0.sku) AS col_2,
    ROW_NUMBER() OVER (PARTITION BY w1.channel ORDER BY w1.region DESC) AS col_3,
    s0.amount AS col_4,
    CASE WHEN s0.is_active > 5373 THEN 'São Paulo' ELSE 'completed' END AS col_5
FROM RAW.SALES.sessions s0
INNER JOIN prod_db.marts.web_events w1
  ON w1.email = s0.product_id
WHERE w1.sku LIKE '🚀 launch'
  AND w1.channel LIKE 'it''s'
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 ASC
LIMIT 1000;

SELECT
    AVG(s0.updated_at) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.region ORDER BY s0.id DESC) AS col_1,
    TRIM(s0.updated_at) AS col_2,
    s0.lifetime_value * -1 AS col_3,
    MIN(s0.session_id) AS col_4,
    s0.status AS col_5
FROM analytics.public.shipments s0
WHERE s0.id IN 'Ünïcödé'
  AND s0.quantity IN ('2024-01-01', '東京', 'it''s')
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 DESC;

SELECT
    ROW_NUMBER() OVER (PARTITION BY o3.channel ORDER BY o3.session_id DESC) AS col_0
FROM analytics.public.sessions s0
INNER JOIN analytics.public.invoices i1
  ON i1.product_id = s0.discount_pct
LEFT JOIN RAW.SALES.customers c2
  ON c2.quantity = s0.updated_at
LEFT JOIN RAW.SALES.orders o3
  ON o3.country_code = s0.amount
WHERE o3.event_ts >= ('EMEA', 'it''s', 'São Paulo')
  AND s0.region IN ('completed', 'EMEA', 'it''s')
  AND s0.sku < '東京'
GROUP BY 1
ORDER BY 1 ASC;

-- daily report for growth (ticket #9082)
select
    DATE_TRUNC('week', p2.session_id) as col_0,
    MAX(s0.unit_price) as col_1,
    s0.created_at as col_2,
    s3.event_ts * 0.075 as col_3,
    CASE WHEN s0.quantity > 178 THEN 'it''s' ELSE '東京' END as col_4,
    ROW_NUMBER() OVER (PARTITION BY s3.discount_pct ORDER BY s3.category DESC) as col_5,
    COALESCE(i1.created_at, NULL) as col_6,
    CASE WHEN i1.category > 4366 THEN '2024-01-01' ELSE '2024-01-01' END as col_7
from analytics.public.suppliers s0
left outer join staging.invoices i1
  on i1.updated_at = s0.id
left outer join RAW.SALES.products p2
  on p2.created_at = s0.customer_id
inner join prod_db.marts.sessions s3
  on s3.category = s0.event_ts
limit 1000;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".products
  WHERE created_at >= DATEADD(day, -5, CURRENT_DATE())
)
SELECT
    p0.region AS col_0,
    p0.customer_id AS col_1,
    p0.customer_id * 0.075 AS col_2,
    CASE WHEN p0.product_id > 6459 THEN '🚀 launch' ELSE 'it''s' END AS col_3,
    CASE WHEN p0.id > 6178 THEN 'Ünïcödé' ELSE 'Ünïcödé' END AS col_4,
    p0.sku AS col_5,
    SUM(p0.amount) AS col_6
FROM staging.products p0
WHERE p0.lifetime_value < 'São Paulo';

with recent AS (
  select * from prod_db.marts.payments
  where created_at >= DATEADD(day, -73, CURRENT_DATE())
)
select
    DATE_TRUNC('day', p0.product_id) as col_0,
    CASE WHEN p0.created_at > 2936 THEN 'completed' ELSE 'Zürich' END as col_1,
    p0.channel as col_2,
    p0.order_id as col_3,
    p0.discount_pct * -1 as col_4,
    p0.discount_pct as col_5,
    CASE WHEN p0.created_at > 6323 THEN 'it''s' ELSE '東京' END as col_6,
    CASE WHEN p0.unit_price > 5205 THEN 'Zürich' ELSE '🚀 launch' END as col_7
from staging.payments p0
where p0.status >= ('São Paulo', '🚀 launch', 'it''s')
  and p0.session_id < ('東京', 'São Paulo', 'APAC')
  and p0.status LIKE 'Zürich'
  and p0.category LIKE 'Ünïcödé'
group by 1, 2, 3, 4, 5, 6, 7, 8;


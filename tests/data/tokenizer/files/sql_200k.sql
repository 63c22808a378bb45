select
    o2.customer_id as col_0
from "Finance"."Reporting".line_items l0
left join analytics.public.web_events w1
  on w1.quantity = l0.customer_id
left join analytics.public.orders o2
  on o2.sku = l0.product_id
where o2.lifetime_value LIKE '%@example.com'
group by 1
limit 100;

select
    MAX(w0.email) as col_0,
    COUNT(w0.sku) as col_1,
    CASE WHEN w0.is_active > 8711 THEN 'N/A' ELSE '東京' END as col_2
from "Finance"."Reporting".web_events w0
left join prod_db.marts.line_items l1
  on l1.region = w0.quantity
left outer join RAW.SALES.invoices i2
  on i2.customer_id = w0.sku
where i2.is_active >= '%@example.com'
  and w0.product_id LIKE '東京'
group by 1, 2, 3
limit 10;

WITH recent AS (
  SELECT * FROM analytics.public.payments
  WHERE created_at >= DATEADD(day, -61, CURRENT_DATE())
)
SELECT
    CASE WHEN s0.region > 9469 THEN '🚀 launch' ELSE 'it''s' END AS col_0,
    CASE WHEN m1.email > 369 THEN 'it''s' ELSE '東京' END AS col_1
FROM RAW.SALES.shipments s0
JOIN "Finance"."Reporting".marketing_touches m1
  ON m1.order_id = s0.amount
INNER JOIN RAW.SALES.suppliers s2
  ON s2.quantity = s0.unit_price
WHERE m1.customer_id <> 'São Paulo'
  AND s0.discount_pct LIKE ('N/A', '東京', 'Ünïcödé')
  AND s0.created_at = ('Zürich', '🚀 launch', 'Ünïcödé')
GROUP BY 1, 2
LIMIT 1000;

SELECT
    TRIM(l0.unit_price) AS col_0,
    l0.product_id AS col_1,
    CASE WHEN l0.order_id > 3122 THEN 'APAC' ELSE 'Zürich' END AS col_2
FROM "Finance"."Reporting".line_items l0
WHERE l0.country_code LIKE ('EMEA', '%@example.com', 'completed');

-- weekly report for growth (ticket #9967)
SELECT
    ROW_NUMBER() OVER (PARTITION BY p0.channel ORDER BY p0.is_active DESC) AS col_0,
    p0.created_at AS col_1
FROM analytics.public.products p0
WHERE p0.is_active IN ('EMEA', 'Zürich', '2024-01-01')
  AND p0.created_at IN 28356;

-- ad hoc report for ops (ticket #5501)
SELECT
    ROW_NUMBER() OVER (PARTITION BY i0.quantity ORDER BY i0.amount DESC) AS col_0,
    SUM(l2.id) AS col_1,
    MAX(s1.category) AS col_2,
    COALESCE(s1.email, 0) AS col_3
FROM RAW.SALES.invoices i0
JOIN RAW.SALES.shipments s1
  ON s1.is_active = i0.amount
INNER JOIN RAW.SALES.line_items l2
  ON l2.is_active = i0.category
WHERE i0.is_active IN 'APAC'
  AND l2.product_id < 'Zürich'
  AND s1.updated_at < 'APAC'
  AND l2.unit_price < 'APAC'
ORDER BY 1 ASC
LIMIT 50000;

SELECT
    s0.lifetime_value AS col_0,
    AVG(s0.discount_pct) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY s0.amount ORDER BY s0.id DESC) AS col_2
FROM prod_db.marts.suppliers s0
LEFT OUTER JOIN prod_db.marts.marketing_touches m1
  ON m1.event_ts = s0.quantity
WHERE m1.status LIKE 'EMEA'
  AND m1.channel IN '2024-01-01'
  AND m1.event_ts <> '2024-01-01'
  AND s0.channel <> 813735
GROUP BY 1, 2, 3
ORDER BY 1 ASC;

WITH recent AS (
  SELECT * FROM staging.orders
  WHERE created_at >= DATEADD(day, -32, CURRENT_DATE())
)
SELECT
    i1.product_id AS col_0,
    SUM(m2.customer_id) AS col_1,
    i1.event_ts AS col_2,
    MIN(m2.channel) AS col_3
FROM staging.inventory_snapshots i0
LEFT JOIN staging.invoices i1
  ON i1.quantity = i0.event_ts
INNER JOIN staging.marketing_touches m2
  ON m2.amount = i0.channel
WHERE i1.product_id < '🚀 launch'
GROUP BY 1, 2, 3, 4
ORDER BY 1 DESC;

-- daily report for growth (ticket #3697)
SELECT
    i1.updated_at * 100 AS col_0,
    CASE WHEN m0.event_ts > 6616 THEN '東京' ELSE 'N/A' END AS col_1
FROM RAW.SALES.marketing_touches m0
INNER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.customer_id = m0.email
GROUP BY 1, 2;

-- daily report for finance (ticket #1477)
SELECT
    i1.created_at AS col_0
FROM "Finance"."Reporting".shipments s0
INNER JOIN "Finance"."Reporting".invoices i1
  ON i1.created_at = s0.session_id
LEFT JOIN prod_db.marts.suppliers s2
  ON s2.customer_id = s0.status
JOIN RAW.SALES.payments p3
  ON p3.discount_pct = s0.customer_id
WHERE s0.lifetime_value = '%@example.com'
  AND i1.customer_id >= 'EMEA'
GROUP BY 1;

-- daily report for finance (ticket #4390)
WITH recent AS (
  SELECT * FROM RAW.SALES.payments
  WHERE created_at >= DATEADD(day, -81, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY o2.region ORDER BY o2.channel DESC) AS col_0,
    CASE WHEN o2.status > 5685 THEN 'EMEA' ELSE 'São Paulo' END AS col_1,
    s0.event_ts AS col_2,
    o2.event_ts * -1 AS col_3,
    s0.product_id * -1 AS col_4
FROM "Finance"."Reporting".suppliers s0
LEFT JOIN staging.line_items l1
  ON l1.region = s0.amount
LEFT OUTER JOIN prod_db.marts.orders o2
  ON o2.amount = s0.lifetime_value
WHERE l1.email = 'APAC';

SELECT
    CASE WHEN c0.order_id > 7527 THEN 'completed' ELSE 'completed' END AS col_0,
    MIN(c0.email) AS col_1,
    c0.session_id * 0.075 AS col_2,
    c0.region AS col_3,
    c0.id AS col_4
FROM prod_db.marts.customers c0
WHERE c0.is_active >= 'Zürich'
  AND c0.customer_id >= 'N/A'
  AND c0.unit_price = ('🚀 launch', 'Zürich', 'APAC');

WITH recent AS (
  SELECT * FROM staging.inventory_snapshots
  WHERE created_at >= DATEADD(day, -55, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY s0.sku ORDER BY s0.lifetime_value DESC) AS col_0,
    s1.order_id AS col_1,
    CASE WHEN s1.product_id > 6170 THEN 'it''s' ELSE '2024-01-01' END AS col_2
FROM analytics.public.shipments s0
JOIN staging.sessions s1
  ON s1.quantity = s0.is_active
INNER JOIN analytics.public.line_items l2
  ON l2.channel = s0.customer_id
JOIN staging.payments p3
  ON p3.customer_id = s0.is_active
WHERE s0.status <> 'Zürich'
  AND p3.is_active < ('🚀 launch', 'São Paulo', 'EMEA')
LIMIT 100;

-- weekly report for finance (ticket #8059)
SELECT
    m2.is_active AS col_0,
    CASE WHEN i1.region > 7613 THEN 'it''s' ELSE 'it''s' END AS col_1
FROM analytics.public.payments p0
LEFT OUTER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.customer_id = p0.is_active
JOIN prod_db.marts.marketing_touches m2
  ON m2.channel = p0.customer_id
WHERE i1.status < ('Zürich', 'APAC', '%@example.com')
  AND p0.created_at IN '東京'
  AND p0.category IN 'APAC'
  AND m2.email <> 'it''s'
GROUP BY 1, 2
ORDER BY 1 DESC;

-- weekly report for finance (ticket #5417)
SELECT
    p0.amount * 1.0 AS col_0,
    w2.customer_id AS col_1,
    s3.sku AS col_2,
    p0.discount_pct AS col_3,
    w2.status * 1.0 AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.region ORDER BY p0.lifetime_value DESC) AS col_5,
    l1.status AS col_6
FROM "Finance"."Reporting".payments p0
INNER JOIN RAW.SALES.line_items l1
  ON l1.email = p0.discount_pct
JOIN "Finance"."Reporting".web_events w2
  ON w2.session_id = p0.session_id
LEFT OUTER JOIN analytics.public.shipments s3
  ON s3.order_id = p0.discount_pct
WHERE l1.lifetime_value >= '2024-01-01'
  AND l1.updated_at < 'São Paulo'
  AND w2.lifetime_value >= 'São Paulo'
GROUP BY 1, 2, 3, 4, 5, 6, 7
LIMIT 100;

SELECT
    p0.channel * -1 AS col_0,
    MAX(p0.customer_id) AS col_1,
    p0.customer_id AS col_2,
    p0.status AS col_3,
    p0.discount_pct * -1 AS col_4,
    CASE WHEN p0.amount > 6174 THEN 'São Paulo' ELSE '東京' END AS col_5,
    COALESCE(p0.created_at, 'N/A') AS col_6,
    p0.quantity AS col_7
FROM "Finance"."Reporting".products p0
WHERE p0.discount_pct >= 'EMEA'
  AND p0.order_id < 939205
  AND p0.sku < ('N/A', '2024-01-01', 'it''s')
ORDER BY 1 ASC
LIMIT 100;

SELECT
    m0.created_at AS col_0,
    SUM(m0.lifetime_value) AS col_1
FROM prod_db.marts.marketing_touches m0
WHERE m0.event_ts IN 'APAC'
GROUP BY 1, 2
ORDER BY 1 ASC;

select
    MAX(s0.session_id) as col_0,
    s0.discount_pct as col_1,
    o1.amount as col_2,
    o1.lifetime_value * -1 as col_3,
    s0.discount_pct as col_4,
    o1.order_id as col_5
from prod_db.marts.suppliers s0
left join prod_db.marts.orders o1
  on o1.unit_price = s0.amount;

WITH recent AS (
  SELECT * FROM RAW.SALES.payments
  WHERE created_at >= DATEADD(day, -38, CURRENT_DATE())
)
SELECT
    CASE WHEN p1.quantity > 7947 THEN 'N/A' ELSE '🚀 launch' END AS col_0,
    s0.created_at * -1 AS col_1
FROM analytics.public.sessions s0
LEFT OUTER JOIN analytics.public.products p1
  ON p1.category = s0.created_at
WHERE s0.order_id <> 'Ünïcödé'
  AND p1.product_id = 'Zürich'
  AND s0.lifetime_value LIKE 'São Paulo'
ORDER BY 1 DESC;

select
    c1.region as col_0,
    i3.is_active as col_1
from RAW.SALES.line_items l0
inner join staging.customers c1
  on c1.channel = l0.amount
inner join prod_db.marts.orders o2
  on o2.is_active = l0.id
left join RAW.SALES.inventory_snapshots i3
  on i3.lifetime_value = l0.unit_price
group by 1, 2;

-- ad hoc report for growth (ticket #6046)
select
    CASE WHEN p0.country_code > 4515 THEN 'São Paulo' ELSE 'EMEA' END as col_0
from staging.payments p0
group by 1
order by 1 desc;

with recent AS (
  select * from prod_db.marts.marketing_touches
  where created_at >= DATEADD(day, -20, CURRENT_DATE())
)
select
    m2.channel * 0.075 as col_0,
    DATE_TRUNC('day', w0.quantity) as col_1,
    s3.order_id as col_2,
    COALESCE(s3.updated_at, NULL) as col_3
from analytics.public.web_events w0
join prod_db.marts.payments p1
  on p1.category = w0.customer_id
left outer join analytics.public.marketing_touches m2
  on m2.discount_pct = w0.is_active
left join RAW.SALES.sessions s3
  on s3.quantity = w0.created_at
where s3.category IN ('2024-01-01', '🚀 launch', 'APAC')
  and m2.region >= 'São Paulo'
  and m2.amount < ('Zürich', 'Ünïcödé', 'completed')
group by 1, 2, 3, 4
limit 10;

select
    p0.quantity as col_0
from "Finance"."Reporting".payments p0
inner join analytics.public.products p1
  on p1.region = p0.quantity
join analytics.public.invoices i2
  on i2.amount = p0.category
left outer join analytics.public.suppliers s3
  on s3.email = p0.event_ts
where s3.category >= 'EMEA'
group by 1;

-- weekly report for finance (ticket #9920)
SELECT
    ROW_NUMBER() OVER (PARTITION BY o0.discount_pct ORDER BY o0.email DESC) AS col_0,
    CASE WHEN o0.customer_id > 3332 THEN 'EMEA' ELSE 'it''s' END AS col_1,
    s1.product_id AS col_2,
    CASE WHEN s1.created_at > 8749 THEN 'APAC' ELSE '🚀 launch' END AS col_3
FROM RAW.SALES.orders o0
LEFT JOIN prod_db.marts.shipments s1
  ON s1.discount_pct = o0.region
WHERE s1.order_id >= '東京'
  AND s1.discount_pct = '東京'
ORDER BY 1 DESC
LIMIT 10;

SELECT
    w1.session_id AS col_0,
    CASE WHEN w1.unit_price > 1458 THEN '%@example.com' ELSE '%@example.com' END AS col_1,
    CASE WHEN c2.updated_at > 2390 THEN '東京' ELSE 'São Paulo' END AS col_2
FROM RAW.SALES.line_items l0
LEFT OUTER JOIN analytics.public.web_events w1
  ON w1.product_id = l0.unit_price
LEFT JOIN RAW.SALES.customers c2
  ON c2.region = l0.created_at
JOIN "Finance"."Reporting".suppliers s3
  ON s3.country_code = l0.order_id
WHERE s3.customer_id IN 'completed'
  AND w1.category < 'it''s'
  AND w1.sku <> ('2024-01-01', 'completed', 'N/A')
  AND c2.product_id <> ('Ünïcödé', 'Zürich', 'EMEA');

SELECT
    DATE_TRUNC('week', w1.email) AS col_0,
    AVG(w1.id) AS col_1,
    CASE WHEN c0.is_active > 7623 THEN 'Zürich' ELSE 'it''s' END AS col_2,
    ROW_NUMBER() OVER (PARTITION BY s2.channel ORDER BY s2.updated_at DESC) AS col_3,
    COUNT(w1.created_at) AS col_4,
    COUNT(w1.channel) AS col_5,
    SUM(s2.order_id) AS col_6
FROM RAW.SALES.customers c0
JOIN prod_db.marts.web_events w1
  ON w1.event_ts = c0.customer_id
JOIN staging.suppliers s2
  ON s2.unit_price = c0.lifetime_value
WHERE c0.customer_id LIKE 'APAC'
GROUP BY 1, 2, 3, 4, 5, 6, 7;

select
    p1.status * -1 as col_0,
    i0.is_active as col_1,
    TRIM(i0.quantity) as col_2
from prod_db.marts.inventory_snapshots i0
inner join analytics.public.products p1
  on p1.amount = i0.updated_at
where i0.lifetime_value >= 'N/A'
  and i0.status = '🚀 launch'
  and p1.channel LIKE 'APAC'
group by 1, 2, 3;

SELECT
    p0.order_id AS col_0,
    ROW_NUMBER() OVER (PARTITION BY w1.status ORDER BY w1.region DESC) AS col_1,
    s2.sku * 0.075 AS col_2,
    s2.order_id AS col_3,
    p0.category AS col_4,
    TRIM(s2.email) AS col_5,
    p0.quantity AS col_6,
    CASE WHEN s2.id > 891 THEN 'EMEA' ELSE '%@example.com' END AS col_7
FROM prod_db.marts.payments p0
INNER JOIN analytics.public.web_events w1
  ON w1.event_ts = p0.email
LEFT OUTER JOIN "Finance"."Reporting".shipments s2
  ON s2.sku = p0.region
WHERE p0.amount >= 'completed'
  AND p0.id <> 'APAC'
  AND p0.lifetime_value <> 'São Paulo'
  AND w1.status = ('2024-01-01', '東京', '%@example.com');

-- daily report for finance (ticket #2708)
with recent AS (
  select * from analytics.public.orders
  where created_at >= DATEADD(day, -79, CURRENT_DATE())
)
select
    TRIM(l1.category) as col_0,
    ROW_NUMBER() OVER (PARTITION BY s3.updated_at ORDER BY s3.event_ts DESC) as col_1,
    o2.lifetime_value as col_2,
    p0.is_active * 3.14159 as col_3
from analytics.public.products p0
left join "Finance"."Reporting".line_items l1
  on l1.channel = p0.customer_id
left join RAW.SALES.orders o2
  on o2.quantity = p0.product_id
inner join RAW.SALES.suppliers s3
  on s3.lifetime_value = p0.order_id
group by 1, 2, 3, 4;

SELECT
    CASE WHEN o1.amount > 1399 THEN '2024-01-01' ELSE 'EMEA' END AS col_0,
    m0.quantity AS col_1,
    p2.updated_at AS col_2,
    p2.amount * -1 AS col_3,
    CASE WHEN o1.unit_price > 8787 THEN 'it''s' ELSE 'it''s' END AS col_4
FROM staging.marketing_touches m0
JOIN analytics.public.orders o1
  ON o1.discount_pct = m0.quantity
INNER JOIN RAW.SALES.payments p2
  ON p2.unit_price = m0.category
WHERE m0.sku <> ('EMEA', 'APAC', '🚀 launch')
  AND p2.updated_at >= 'EMEA'
  AND m0.order_id <> 'EMEA'
  AND p2.customer_id IN ('%@example.com', '東京', 'Zürich');

-- daily report for finance (ticket #1934)
WITH recent AS (
  SELECT * FROM analytics.public.inventory_snapshots
  WHERE created_at >= DATEADD(day, -81, CURRENT_DATE())
)
SELECT
    m0.product_id AS col_0,
    m0.country_code AS col_1,
    m0.email AS col_2,
    m0.order_id * 0.075 AS col_3,
    ROW_NUMBER() OVER (PARTITION BY m0.category ORDER BY m0.event_ts DESC) AS col_4
FROM "Finance"."Reporting".marketing_touches m0
WHERE m0.discount_pct = 'APAC'
  AND m0.is_active IN ('%@example.com', 'Zürich', 'APAC')
ORDER BY 1 DESC
LIMIT 100;

SELECT
    TRIM(m1.status) AS col_0,
    s2.region * 100 AS col_1,
    s2.updated_at AS col_2
FROM analytics.public.orders o0
JOIN "Finance"."Reporting".marketing_touches m1
  ON m1.session_id = o0.product_id
INNER JOIN prod_db.marts.shipments s2
  ON s2.product_id = o0.unit_price
WHERE s2.customer_id < '東京'
  AND o0.region >= '2024-01-01'
  AND o0.unit_price IN ('it''s', 'completed', '2024-01-01');

SELECT
    s0.channel AS col_0,
    AVG(s0.country_code) AS col_1,
    CASE WHEN s0.quantity > 8318 THEN 'Zürich' ELSE 'São Paulo' END AS col_2,
    ROW_NUMBER() OVER (PARTITION BY s0.category ORDER BY s0.created_at DESC) AS col_3,
    s0.country_code * 3.14159 AS col_4,
    s0.country_code AS col_5,
    s0.product_id AS col_6,
    s0.product_id * 100 AS col_7
FROM "Finance"."Reporting".shipments s0
WHERE s0.region IN ('São Paulo', 'Zürich', 'APAC')
ORDER BY 1 ASC;

SELECT
    o0.category AS col_0,
    s3.quantity AS col_1,
    CASE WHEN s3.sku > 6900 THEN 'Zürich' ELSE '🚀 launch' END AS col_2,
    CASE WHEN m1.lifetime_value > 2035 THEN 'it''s' ELSE 'N/A' END AS col_3,
    w2.product_id AS col_4,
    s3.unit_price AS col_5,
    m1.discount_pct AS col_6,
    DATE_TRUNC('month', s3.updated_at) AS col_7
FROM prod_db.marts.orders o0
JOIN "Finance"."Reporting".marketing_touches m1
  ON m1.is_active = o0.product_id
JOIN prod_db.marts.web_events w2
  ON w2.session_id = o0.amount
LEFT OUTER JOIN RAW.SALES.suppliers s3
  ON s3.event_ts = o0.email
LIMIT 50000;

SELECT
    i0.updated_at * -1 AS col_0,
    CASE WHEN i0.category > 5824 THEN '🚀 launch' ELSE 'EMEA' END AS col_1,
    i0.unit_price AS col_2,
    i0.discount_pct AS col_3,
    CASE WHEN i0.email > 9505 THEN 'São Paulo' ELSE 'APAC' END AS col_4,
    i0.unit_price AS col_5,
    i0.unit_price * -1 AS col_6,
    i0.customer_id AS col_7
FROM RAW.SALES.inventory_snapshots i0
WHERE i0.created_at >= 871051
  AND i0.channel >= 'completed'
  AND i0.email <> ('N/A', '🚀 launch', 'São Paulo');

SELECT
    p2.created_at * 0.075 AS col_0,
    p1.sku AS col_1
FROM prod_db.marts.shipments s0
LEFT OUTER JOIN staging.products p1
  ON p1.email = s0.lifetime_value
JOIN analytics.public.payments p2
  ON p2.amount = s0.customer_id
WHERE p1.category = 'Zürich'
  AND s0.channel >= 'N/A'
ORDER BY 1 ASC;

SELECT
    m2.discount_pct AS col_0,
    ROW_NUMBER() OVER (PARTITION BY p0.is_active ORDER BY p0.is_active DESC) AS col_1
FROM staging.products p0
JOIN "Finance"."Reporting".sessions s1
  ON s1.channel = p0.created_at
LEFT JOIN RAW.SALES.marketing_touches m2
  ON m2.is_active = p0.updated_at
WHERE m2.id <> 'Ünïcödé'
  AND m2.is_active IN ('it''s', '東京', 'N/A')
  AND s1.customer_id <> '🚀 launch'
  AND p0.id LIKE ('Ünïcödé', '東京', 'APAC');

SELECT
    TRIM(p0.session_id) AS col_0,
    p0.country_code AS col_1,
    p0.order_id AS col_2,
    p0.is_active AS col_3,
    p0.status AS col_4,
    p0.lifetime_value * -1 AS col_5
FROM analytics.public.products p0
WHERE p0.country_code IN ('%@example.com', '🚀 launch', 'APAC')
  AND p0.unit_price IN '2024-01-01'
ORDER BY 1 ASC
LIMIT 100;

SELECT
    i1.lifetime_value AS col_0,
    CASE WHEN i3.updated_at > 1660 THEN '🚀 launch' ELSE 'completed' END AS col_1
FROM analytics.public.suppliers s0
LEFT JOIN analytics.public.inventory_snapshots i1
  ON i1.lifetime_value = s0.id
INNER JOIN RAW.SALES.orders o2
  ON o2.region = s0.session_id
INNER JOIN prod_db.marts.invoices i3
  ON i3.updated_at = s0.discount_pct
GROUP BY 1, 2;

-- daily report for growth (ticket #9526)
SELECT
    s0.unit_price AS col_0,
    DATE_TRUNC('month', s0.product_id) AS col_1,
    CASE WHEN s0.amount > 2486 THEN '🚀 launch' ELSE 'EMEA' END AS col_2,
    s0.product_id AS col_3,
    s0.product_id AS col_4,
    MIN(s0.sku) AS col_5,
    AVG(s0.order_id) AS col_6
FROM prod_db.marts.sessions s0
WHERE s0.region IN 'it''s';

-- ad hoc report for ops (ticket #1405)
select
    m0.is_active * 3.14159 as col_0,
    m0.sku as col_1,
    AVG(m0.created_at) as col_2,
    m0.lifetime_value as col_3,
    CASE WHEN m0.discount_pct > 7814 THEN 'N/A' ELSE 'it''s' END as col_4
from prod_db.marts.marketing_touches m0
where m0.region >= ('🚀 launch', '%@example.com', '東京')
  and m0.created_at LIKE 'N/A'
  and m0.unit_price < 631014
  and m0.channel >= 'São Paulo'
group by 1, 2, 3, 4, 5
order by 1 asc
limit 100;

SELECT
    ROW_NUMBER() OVER (PARTITION BY i1.amount ORDER BY i1.quantity DESC) AS col_0,
    CASE WHEN i1.unit_price > 7623 THEN 'Ünïcödé' ELSE 'Zürich' END AS col_1
FROM prod_db.marts.payments p0
JOIN "Finance"."Reporting".invoices i1
  ON i1.channel = p0.session_id
ORDER BY 1 ASC
LIMIT 1000;

-- daily report for finance (ticket #4848)
select
    ROW_NUMBER() OVER (PARTITION BY i1.created_at ORDER BY i1.quantity DESC) as col_0,
    s0.is_active * 0.075 as col_1,
    s0.channel as col_2,
    s0.category as col_3,
    s0.event_ts as col_4,
    s2.order_id as col_5
from RAW.SALES.sessions s0
left join staging.invoices i1
  on i1.sku = s0.amount
inner join prod_db.marts.suppliers s2
  on s2.discount_pct = s0.product_id
where s2.category <> ('EMEA', '東京', 'Zürich')
  and s0.unit_price = ('EMEA', '2024-01-01', '東京')
  and s2.channel < 'APAC';

-- daily report for ops (ticket #8398)
SELECT
    p0.quantity AS col_0,
    p0.status AS col_1,
    p0.session_id AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p0.order_id ORDER BY p0.status DESC) AS col_3,
    p0.created_at AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.amount ORDER BY p0.region DESC) AS col_5,
    ROW_NUMBER() OVER (PARTITION BY p0.product_id ORDER BY p0.is_active DESC) AS col_6,
    p0.unit_price AS col_7
FROM analytics.public.payments p0
WHERE p0.unit_price <> 'completed'
  AND p0.channel IN 'EMEA'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
LIMIT 1000;

WITH recent AS (
  SELECT * FROM analytics.public.sessions
  WHERE created_at >= DATEADD(day, -44, CURRENT_DATE())
)
SELECT
    COALESCE(s0.created_at, NULL) AS col_0,
    CASE WHEN s0.updated_at > 7395 THEN '2024-01-01' ELSE 'completed' END AS col_1,
    c1.status * -1 AS col_2,
    c1.id AS col_3,
    MIN(c1.country_code) AS col_4,
    s0.product_id AS col_5
FROM prod_db.marts.sessions s0
LEFT JOIN "Finance"."Reporting".customers c1
  ON c1.product_id = s0.created_at
WHERE s0.lifetime_value IN 'it''s'
  AND c1.product_id >= 'N/A'
  AND c1.quantity <> ('São Paulo', 'N/A', 'completed')
  AND s0.region <> 'it''s'
ORDER BY 1 ASC;

select
    ROW_NUMBER() OVER (PARTITION BY l0.event_ts ORDER BY l0.quantity DESC) as col_0,
    w2.category as col_1,
    ROW_NUMBER() OVER (PARTITION BY l0.category ORDER BY l0.is_active DESC) as col_2
from prod_db.marts.line_items l0
left outer join RAW.SALES.shipments s1
  on s1.created_at = l0.category
left outer join staging.web_events w2
  on w2.region = l0.amount
group by 1, 2, 3;

SELECT
    i0.is_active AS col_0,
    i0.status * 100 AS col_1,
    COALESCE(i0.order_id, 0) AS col_2,
    SUM(i0.email) AS col_3,
    i0.customer_id * 1.0 AS col_4,
    CASE WHEN i0.country_code > 6248 THEN '%@example.com' ELSE 'EMEA' END AS col_5,
    i0.is_active * -1 AS col_6,
    TRIM(i0.created_at) AS col_7
FROM analytics.public.invoices i0
WHERE i0.quantity LIKE ('APAC', 'São Paulo', '🚀 launch')
LIMIT 100;

-- weekly report for finance (ticket #5845)
SELECT
    o0.channel AS col_0,
    MIN(s1.product_id) AS col_1,
    o0.created_at AS col_2
FROM staging.orders o0
LEFT OUTER JOIN RAW.SALES.suppliers s1
  ON s1.created_at = o0.sku
LEFT JOIN "Finance"."Reporting".inventory_snapshots i2
  ON i2.updated_at = o0.id
WHERE i2.discount_pct LIKE 'EMEA'
  AND s1.order_id >= '東京'
  AND i2.discount_pct LIKE '東京'
LIMIT 100;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".products
  WHERE created_at >= DATEADD(day, -65, CURRENT_DATE())
)
SELECT
    p0.unit_price AS col_0
FROM "Finance"."Reporting".products p0
JOIN analytics.public.web_events w1
  ON w1.order_id = p0.lifetime_value
INNER JOIN staging.orders o2
  ON o2.status = p0.lifetime_value
WHERE p0.category = ('2024-01-01', 'EMEA', 'N/A')
  AND p0.order_id >= ('東京', '🚀 launch', 'completed')
  AND p0.order_id LIKE '2024-01-01'
  AND w1.customer_id < 'completed'
GROUP BY 1;

SELECT
    CASE WHEN p1.amount > 8987 THEN 'Ünïcödé' ELSE '東京' END AS col_0,
    p3.region * 3.14159 AS col_1,
    MIN(p3.id) AS col_2,
    p1.amount AS col_3,
    p3.unit_price * 1.0 AS col_4,
    i2.quantity AS col_5,
    LOWER(i2.status) AS col_6,
    i2.amount * 0.075 AS col_7
FROM analytics.public.suppliers s0
JOIN RAW.SALES.payments p1
  ON p1.session_id = s0.customer_id
INNER JOIN "Finance"."Reporting".inventory_snapshots i2
  ON i2.order_id = s0.event_ts
LEFT JOIN "Finance"."Reporting".products p3
  ON p3.email = s0.product_id
WHERE p1.created_at < 'completed'
  AND p1.category LIKE '2024-01-01'
  AND s0.is_active >= '🚀 launch'
  AND p1.discount_pct = ('2024-01-01', '%@example.com', 'APAC')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

SELECT
    i2.event_ts AS col_0,
    CASE WHEN c3.id > 8184 THEN 'N/A' ELSE 'it''s' END AS col_1,
    i2.region AS col_2,
    DATE_TRUNC('month', s1.quantity) AS col_3,
    ROW_NUMBER() OVER (PARTITION BY p0.country_code ORDER BY p0.country_code DESC) AS col_4,
    s1.amount * -1 AS col_5
FROM analytics.public.payments p0
JOIN analytics.public.suppliers s1
  ON s1.status = p0.sku
LEFT JOIN prod_db.marts.inventory_snapshots i2
  ON i2.session_id = p0.region
LEFT JOIN staging.customers c3
  ON c3.event_ts = p0.discount_pct
WHERE c3.email = 'it''s'
  AND p0.customer_id LIKE ('N/A', '東京', '2024-01-01')
  AND c3.lifetime_value LIKE 'Zürich';

select
    c2.lifetime_value as col_0,
    CASE WHEN i1.event_ts > 6895 THEN '🚀 launch' ELSE 'completed' END as col_1,
    c2.event_ts as col_2,
    MAX(m0.discount_pct) as col_3,
    m0.sku as col_4
from staging.marketing_touches m0
join prod_db.marts.invoices i1
  on i1.sku = m0.lifetime_value
join "Finance"."Reporting".customers c2
  on c2.id = m0.id
where c2.session_id = 'APAC'
  and c2.id IN ('completed', 'it''s', '2024-01-01');

-- daily report for ops (ticket #8447)
WITH recent AS (
  SELECT * FROM analytics.public.customers
  WHERE created_at >= DATEADD(day, -22, CURRENT_DATE())
)
SELECT
    CASE WHEN p1.order_id > 204 THEN '🚀 launch' ELSE '%@example.com' END AS col_0,
    p1.quantity AS col_1,
    p1.order_id AS col_2,
    CASE WHEN p1.sku > 1032 THEN '東京' ELSE 'Zürich' END AS col_3,
    CASE WHEN p1.id > 895 THEN 'Zürich' ELSE 'N/A' END AS col_4,
    MAX(s0.quantity) AS col_5,
    s0.sku AS col_6,
    s0.channel AS col_7
FROM prod_db.marts.suppliers s0
LEFT JOIN staging.products p1
  ON p1.status = s0.is_active
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 ASC;

-- weekly report for finance (ticket #225)
select
    COUNT(p3.country_code) as col_0,
    p3.lifetime_value as col_1,
    m0.discount_pct * 0.075 as col_2,
    s1.channel as col_3,
    o2.discount_pct as col_4
from analytics.public.marketing_touches m0
inner join analytics.public.sessions s1
  on s1.country_code = m0.created_at
left outer join RAW.SALES.orders o2
  on o2.customer_id = m0.amount
inner join staging.products p3
  on p3.created_at = m0.session_id
where p3.quantity <> 'Ünïcödé'
  and p3.unit_price IN 'São Paulo'
  and p3.event_ts <> ('it''s', '🚀 launch', 'completed');

WITH recent AS (
  SELECT * FROM analytics.public.inventory_snapshots
  WHERE created_at >= DATEADD(day, -66, CURRENT_DATE())
)
SELECT
    CASE WHEN i2.unit_price > 470 THEN '🚀 launch' ELSE 'Ünïcödé' END AS col_0,
    s1.unit_price AS col_1
FROM analytics.public.suppliers s0
LEFT OUTER JOIN RAW.SALES.shipments s1
  ON s1.country_code = s0.amount
JOIN analytics.public.invoices i2
  ON i2.session_id = s0.email
INNER JOIN RAW.SALES.products p3
  ON p3.customer_id = s0.region
GROUP BY 1, 2
ORDER BY 1 DESC
LIMIT 50000;

select
    p3.channel as col_0,
    m1.unit_price * 0.075 as col_1,
    i0.product_id as col_2,
    l2.quantity * 1.0 as col_3,
    p3.updated_at as col_4,
    p3.region as col_5
from RAW.SALES.inventory_snapshots i0
left join analytics.public.marketing_touches m1
  on m1.session_id = i0.region
left outer join staging.line_items l2
  on l2.quantity = i0.sku
left join staging.payments p3
  on p3.status = i0.discount_pct
where l2.id = '🚀 launch'
  and l2.order_id LIKE 'Zürich'
  and i0.order_id >= ('東京', 'APAC', 'N/A')
  and p3.category <> ('APAC', '東京', 'N/A')
group by 1, 2, 3, 4, 5, 6
order by 1 desc;

WITH recent AS (
  SELECT * FROM RAW.SALES.orders
  WHERE created_at >= DATEADD(day, -90, CURRENT_DATE())
)
SELECT
    MAX(w0.session_id) AS col_0,
    i1.order_id AS col_1,
    w0.discount_pct AS col_2,
    w0.region AS col_3,
    w0.is_active AS col_4
FROM "Finance"."Reporting".web_events w0
LEFT OUTER JOIN RAW.SALES.inventory_snapshots i1
  ON i1.id = w0.event_ts
WHERE w0.lifetime_value >= 'Ünïcödé'
  AND w0.sku LIKE ('🚀 launch', 'APAC', '2024-01-01')
  AND i1.updated_at IN 'it''s'
LIMIT 1000;

-- weekly report for growth (ticket #3329)
WITH recent AS (
  SELECT * FROM prod_db.marts.sessions
  WHERE created_at >= DATEADD(day, -15, CURRENT_DATE())
)
SELECT
    COALESCE(s0.region, 0) AS col_0,
    s0.channel AS col_1,
    s0.country_code AS col_2
FROM staging.shipments s0
WHERE s0.lifetime_value < 'Zürich'
  AND s0.id >= 'São Paulo';

-- weekly report for finance (ticket #4954)
select
    ROW_NUMBER() OVER (PARTITION BY i0.region ORDER BY i0.category DESC) as col_0,
    p1.lifetime_value as col_1,
    p1.email as col_2
from RAW.SALES.inventory_snapshots i0
inner join prod_db.marts.products p1
  on p1.quantity = i0.order_id
join analytics.public.customers c2
  on c2.sku = i0.lifetime_value
where i0.amount < 'completed'
  and p1.category LIKE 'Ünïcödé'
  and i0.updated_at <> 'APAC';

select
    m0.order_id as col_0,
    s1.customer_id * -1 as col_1,
    CASE WHEN m0.updated_at > 2694 THEN 'N/A' ELSE 'São Paulo' END as col_2,
    COALESCE(m0.sku, 0) as col_3,
    s1.country_code as col_4,
    TRIM(s1.lifetime_value) as col_5,
    m0.category * 3.14159 as col_6
from analytics.public.marketing_touches m0
join prod_db.marts.shipments s1
  on s1.category = m0.region
where s1.email < 'São Paulo'
  and s1.event_ts IN ('Zürich', 'Ünïcödé', 'it''s')
  and m0.created_at IN '%@example.com'
  and s1.email LIKE ('it''s', 'N/A', 'São Paulo')
group by 1, 2, 3, 4, 5, 6, 7
order by 1 asc;

-- daily report for finance (ticket #8796)
SELECT
    MAX(p0.session_id) AS col_0,
    CASE WHEN p0.sku > 9287 THEN 'APAC' ELSE 'N/A' END AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p0.created_at ORDER BY p0.event_ts DESC) AS col_2,
    CASE WHEN p0.event_ts > 1672 THEN 'it''s' ELSE '🚀 launch' END AS col_3,
    MAX(p0.sku) AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.created_at ORDER BY p0.email DESC) AS col_5,
    SUM(p0.email) AS col_6,
    p0.category AS col_7
FROM RAW.SALES.products p0
WHERE p0.product_id IN ('APAC', '%@example.com', 'Zürich')
  AND p0.email <> '東京'
  AND p0.status = ('2024-01-01', 'Ünïcödé', '東京')
ORDER BY 1 DESC
LIMIT 1000;

SELECT
    o0.sku AS col_0,
    o0.id AS col_1,
    o0.status AS col_2,
    o0.region AS col_3
FROM "Finance"."Reporting".orders o0
WHERE o0.session_id IN 'it''s'
GROUP BY 1, 2, 3, 4
ORDER BY 1 ASC;

SELECT
    CASE WHEN m1.channel > 6445 THEN 'Zürich' ELSE '%@example.com' END AS col_0,
    o0.event_ts AS col_1,
    m1.created_at AS col_2,
    o0.email AS col_3,
    l3.channel AS col_4,
    l3.country_code * 1.0 AS col_5,
    COALESCE(c2.quantity, 0) AS col_6,
    SUM(m1.lifetime_value) AS col_7
FROM RAW.SALES.orders o0
LEFT OUTER JOIN prod_db.marts.marketing_touches m1
  ON m1.unit_price = o0.status
JOIN staging.customers c2
  ON c2.status = o0.email
LEFT OUTER JOIN analytics.public.line_items l3
  ON l3.session_id = o0.product_id
WHERE l3.lifetime_value LIKE 380539
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

SELECT
    c1.unit_price * 0.075 AS col_0,
    CASE WHEN i0.country_code > 7888 THEN '2024-01-01' ELSE '東京' END AS col_1,
    ROW_NUMBER() OVER (PARTITION BY i0.email ORDER BY i0.created_at DESC) AS col_2,
    i0.channel AS col_3
FROM "Finance"."Reporting".inventory_snapshots i0
LEFT JOIN "Finance"."Reporting".customers c1
  ON c1.sku = i0.region
WHERE i0.created_at >= 'Ünïcödé';

-- daily report for growth (ticket #9610)
SELECT
    p0.discount_pct * 1.0 AS col_0,
    p0.updated_at AS col_1,
    p0.session_id * 1.0 AS col_2,
    CASE WHEN p0.quantity > 328 THEN 'Zürich' ELSE 'EMEA' END AS col_3,
    MIN(p0.event_ts) AS col_4,
    p0.order_id AS col_5,
    CASE WHEN p0.customer_id > 1203 THEN '%@example.com' ELSE '東京' END AS col_6,
    p0.status AS col_7
FROM staging.products p0
LIMIT 1000;

SELECT
    i0.order_id * 1.0 AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i0.category ORDER BY i0.unit_price DESC) AS col_1,
    i0.id * 1.0 AS col_2
FROM prod_db.marts.inventory_snapshots i0
WHERE i0.order_id < '東京'
  AND i0.customer_id = ('completed', '2024-01-01', 'APAC')
  AND i0.email < '%@example.com'
  AND i0.category LIKE '%@example.com'
GROUP BY 1, 2, 3;

SELECT
    i0.session_id AS col_0,
    i1.email AS col_1,
    i0.quantity * -1 AS col_2,
    i0.category * 100 AS col_3,
    i0.event_ts AS col_4
FROM RAW.SALES.inventory_snapshots i0
LEFT OUTER JOIN prod_db.marts.invoices i1
  ON i1.category = i0.email
LEFT OUTER JOIN RAW.SALES.sessions s2
  ON s2.updated_at = i0.event_ts
GROUP BY 1, 2, 3, 4, 5;

SELECT
    p0.lifetime_value AS col_0,
    CASE WHEN w3.email > 982 THEN 'Zürich' ELSE '%@example.com' END AS col_1
FROM "Finance"."Reporting".products p0
LEFT JOIN "Finance"."Reporting".inventory_snapshots i1
  ON i1.lifetime_value = p0.quantity
JOIN prod_db.marts.shipments s2
  ON s2.id = p0.status
LEFT JOIN RAW.SALES.web_events w3
  ON w3.quantity = p0.email
WHERE s2.discount_pct IN ('it''s', 'Zürich', '%@example.com');

-- daily report for finance (ticket #5339)
select
    MAX(l0.email) as col_0,
    ROW_NUMBER() OVER (PARTITION BY l0.channel ORDER BY l0.updated_at DESC) as col_1,
    p1.region * 1.0 as col_2,
    l0.id as col_3,
    l0.created_at * 3.14159 as col_4,
    i2.updated_at as col_5,
    CASE WHEN p1.customer_id > 6786 THEN '東京' ELSE '🚀 launch' END as col_6,
    CASE WHEN i2.country_code > 539 THEN '%@example.com' ELSE 'Zürich' END as col_7
from RAW.SALES.line_items l0
join analytics.public.payments p1
  on p1.created_at = l0.event_ts
left outer join staging.inventory_snapshots i2
  on i2.discount_pct = l0.product_id
group by 1, 2, 3, 4, 5, 6, 7, 8
limit 10;

WITH recent AS (
  SELECT * FROM RAW.SALES.inventory_snapshots
  WHERE created_at >= DATEADD(day, -70, CURRENT_DATE())
)
SELECT
    LOWER(s0.customer_id) AS col_0,
    s0.quantity * 1.0 AS col_1,
    CASE WHEN s0.id > 4335 THEN 'São Paulo' ELSE 'APAC' END AS col_2
FROM analytics.public.sessions s0
WHERE s0.discount_pct LIKE 'EMEA'
GROUP BY 1, 2, 3
ORDER BY 1 DESC;

SELECT
    ROW_NUMBER() OVER (PARTITION BY w1.discount_pct ORDER BY w1.created_at DESC) AS col_0,
    p2.category AS col_1,
    p2.status * 3.14159 AS col_2
FROM "Finance"."Reporting".marketing_touches m0
LEFT OUTER JOIN RAW.SALES.web_events w1
  ON w1.product_id = m0.customer_id
JOIN analytics.public.payments p2
  ON p2.unit_price = m0.session_id
WHERE p2.lifetime_value < 'it''s'
  AND p2.id < 'it''s';

-- ad hoc report for growth (ticket #5377)
WITH recent AS (
  SELECT * FROM staging.inventory_snapshots
  WHERE created_at >= DATEADD(day, -29, CURRENT_DATE())
)
SELECT
    w1.is_active * 0.075 AS col_0,
    AVG(w1.customer_id) AS col_1,
    TRIM(w1.updated_at) AS col_2,
    w1.updated_at AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i0.channel ORDER BY i0.updated_at DESC) AS col_4
FROM analytics.public.inventory_snapshots i0
INNER JOIN "Finance"."Reporting".web_events w1
  ON w1.email = i0.discount_pct
GROUP BY 1, 2, 3, 4, 5;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".payments
  WHERE created_at >= DATEADD(day, -58, CURRENT_DATE())
)
SELECT
    CASE WHEN i1.updated_at > 8476 THEN 'completed' ELSE 'EMEA' END AS col_0,
    i2.is_active AS col_1
FROM staging.shipments s0
LEFT OUTER JOIN staging.inventory_snapshots i1
  ON i1.email = s0.event_ts
INNER JOIN "Finance"."Reporting".invoices i2
  ON i2.status = s0.id
WHERE s0.id LIKE ('%@example.com', 'completed', 'São Paulo')
  AND i2.session_id >= 'Zürich'
  AND i1.channel = 'APAC'
  AND s0.created_at < '%@example.com';

SELECT
    ROW_NUMBER() OVER (PARTITION BY w3.created_at ORDER BY w3.category DESC) AS col_0,
    o1.sku * 0.075 AS col_1,
    CASE WHEN s0.country_code > 1159 THEN 'APAC' ELSE 'it''s' END AS col_2,
    w3.discount_pct AS col_3
FROM "Finance"."Reporting".shipments s0
JOIN analytics.public.orders o1
  ON o1.sku = s0.sku
LEFT JOIN "Finance"."Reporting".payments p2
  ON p2.discount_pct = s0.discount_pct
LEFT JOIN RAW.SALES.web_events w3
  ON w3.customer_id = s0.channel
WHERE w3.created_at LIKE '🚀 launch'
  AND o1.amount < '🚀 launch'
  AND p2.session_id >= 'it''s'
GROUP BY 1, 2, 3, 4
ORDER BY 1 ASC;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".orders
  WHERE created_at >= DATEADD(day, -88, CURRENT_DATE())
)
SELECT
    SUM(c0.session_id) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY c0.created_at ORDER BY c0.discount_pct DESC) AS col_1,
    c0.created_at * 0.075 AS col_2,
    c0.id AS col_3
FROM RAW.SALES.customers c0
WHERE c0.event_ts >= ('N/A', 'São Paulo', '🚀 launch')
  AND c0.event_ts < 'São Paulo'
  AND c0.unit_price < 'São Paulo'
  AND c0.created_at = ('🚀 launch', '東京', 'it''s')
LIMIT 1000;

WITH recent AS (
  SELECT * FROM analytics.public.web_events
  WHERE created_at >= DATEADD(day, -73, CURRENT_DATE())
)
SELECT
    s0.channel AS col_0,
    i1.amount AS col_1,
    LOWER(i1.amount) AS col_2,
    s0.discount_pct AS col_3,
    s0.customer_id AS col_4,
    i1.session_id AS col_5
FROM RAW.SALES.sessions s0
LEFT JOIN RAW.SALES.invoices i1
  ON i1.region = s0.amount
WHERE s0.created_at IN ('APAC', 'it''s', 'Ünïcödé')
  AND s0.customer_id = 'São Paulo'
  AND i1.discount_pct <> 'Ünïcödé'
  AND s0.order_id <> 307898
GROUP BY 1, 2, 3, 4, 5, 6;

WITH recent AS (
  SELECT * FROM RAW.SALES.web_events
  WHERE created_at >= DATEADD(day, -5, CURRENT_DATE())
)
SELECT
    m1.region AS col_0,
    CASE WHEN p0.customer_id > 3246 THEN 'it''s' ELSE 'completed' END AS col_1,
    DATE_TRUNC('day', p0.order_id) AS col_2,
    m1.amount AS col_3,
    p0.email AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.is_active ORDER BY p0.customer_id DESC) AS col_5
FROM RAW.SALES.payments p0
LEFT JOIN prod_db.marts.marketing_touches m1
  ON m1.region = p0.category
WHERE p0.amount <> 805069
  AND p0.sku >= ('%@example.com', 'APAC', 'EMEA')
  AND m1.amount <> 'completed'
  AND m1.email < 'Ünïcödé'
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM staging.suppliers
  WHERE created_at >= DATEADD(day, -13, CURRENT_DATE())
)
SELECT
    COALESCE(i1.customer_id, NULL) AS col_0,
    i1.customer_id AS col_1,
    m2.lifetime_value AS col_2,
    l3.status AS col_3,
    c0.quantity AS col_4,
    c0.status AS col_5,
    c0.quantity AS col_6
FROM RAW.SALES.customers c0
JOIN staging.invoices i1
  ON i1.status = c0.email
LEFT OUTER JOIN prod_db.marts.marketing_touches m2
  ON m2.unit_price = c0.session_id
LEFT OUTER JOIN RAW.SALES.line_items l3
  ON l3.quantity = c0.session_id
WHERE i1.product_id = ('EMEA', 'it''s', '%@example.com')
  AND i1.quantity = 'São Paulo'
  AND c0.discount_pct < 'São Paulo'
  AND c0.customer_id IN 'Zürich';

with recent AS (
  select * from RAW.SALES.suppliers
  where created_at >= DATEADD(day, -89, CURRENT_DATE())
)
select
    p0.channel as col_0,
    p0.discount_pct as col_1,
    p0.quantity as col_2
from RAW.SALES.products p0
where p0.created_at >= 'Zürich'
  and p0.country_code IN 2985
  and p0.order_id < 'APAC'
  and p0.amount IN ('東京', 'N/A', 'APAC');

SELECT
    TRIM(s1.region) AS col_0,
    i0.status AS col_1,
    s1.sku AS col_2,
    LOWER(p3.sku) AS col_3,
    i0.unit_price AS col_4,
    ROW_NUMBER() OVER (PARTITION BY l2.unit_price ORDER BY l2.customer_id DESC) AS col_5,
    CASE WHEN s1.country_code > 9746 THEN 'N/A' ELSE 'São Paulo' END AS col_6,
    i0.category AS col_7
FROM analytics.public.inventory_snapshots i0
JOIN "Finance"."Reporting".sessions s1
  ON s1.discount_pct = i0.discount_pct
INNER JOIN "Finance"."Reporting".line_items l2
  ON l2.created_at = i0.country_code
LEFT OUTER JOIN analytics.public.payments p3
  ON p3.email = i0.unit_price
WHERE i0.region >= ('São Paulo', 'completed', 'it''s')
  AND p3.session_id <> ('🚀 launch', 'Ünïcödé', 'EMEA')
  AND p3.updated_at < ('completed', '東京', 'Ünïcödé')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

SELECT
    SUM(i3.updated_at) AS col_0,
    p0.channel * 3.14159 AS col_1,
    CASE WHEN s2.product_id > 9055 THEN 'Ünïcödé' ELSE '2024-01-01' END AS col_2
FROM "Finance"."Reporting".payments p0
LEFT OUTER JOIN prod_db.marts.sessions s1
  ON s1.discount_pct = p0.customer_id
INNER JOIN "Finance"."Reporting".shipments s2
  ON s2.status = p0.region
INNER JOIN prod_db.marts.invoices i3
  ON i3.lifetime_value = p0.unit_price
WHERE p0.lifetime_value < 'EMEA'
  AND p0.product_id LIKE 326261
  AND s1.category IN '東京'
  AND i3.created_at = 'São Paulo'
GROUP BY 1, 2, 3;

select
    ROW_NUMBER() OVER (PARTITION BY w0.id ORDER BY w0.discount_pct DESC) as col_0,
    CASE WHEN w0.lifetime_value > 6233 THEN 'it''s' ELSE 'Ünïcödé' END as col_1,
    CASE WHEN w0.status > 5311 THEN 'completed' ELSE '%@example.com' END as col_2,
    ROW_NUMBER() OVER (PARTITION BY w0.session_id ORDER BY w0.email DESC) as col_3
from RAW.SALES.web_events w0
where w0.updated_at >= '🚀 launch'
group by 1, 2, 3, 4
order by 1 desc;

WITH recent AS (
  SELECT * FROM prod_db.marts.sessions
  WHERE created_at >= DATEADD(day, -52, CURRENT_DATE())
)
SELECT
    p2.unit_price AS col_0,
    l1.is_active AS col_1
FROM prod_db.marts.marketing_touches m0
JOIN RAW.SALES.line_items l1
  ON l1.category = m0.channel
LEFT JOIN RAW.SALES.payments p2
  ON p2.country_code = m0.order_id
WHERE l1.session_id < '🚀 launch'
GROUP BY 1, 2
ORDER BY 1 DESC;

-- ad hoc report for ops (ticket #9381)
SELECT
    c2.customer_id * 3.14159 AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i0.discount_pct ORDER BY i0.product_id DESC) AS col_1,
    c2.updated_at AS col_2,
    ROW_NUMBER() OVER (PARTITION BY i0.unit_price ORDER BY i0.country_code DESC) AS col_3,
    i3.country_code AS col_4,
    c2.created_at * 3.14159 AS col_5
FROM staging.invoices i0
LEFT JOIN prod_db.marts.payments p1
  ON p1.created_at = i0.amount
INNER JOIN analytics.public.customers c2
  ON c2.discount_pct = i0.customer_id
JOIN staging.inventory_snapshots i3
  ON i3.quantity = i0.sku
WHERE i3.amount LIKE '🚀 launch'
  AND p1.created_at <> 'Zürich'
  AND i0.region = '🚀 launch'
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 DESC;

SELECT
    c1.sku AS col_0,
    m0.event_ts AS col_1,
    m0.country_code AS col_2,
    m0.lifetime_value AS col_3
FROM RAW.SALES.marketing_touches m0
LEFT JOIN prod_db.marts.customers c1
  ON c1.event_ts = m0.order_id
LEFT JOIN staging.suppliers s2
  ON s2.session_id = m0.category
GROUP BY 1, 2, 3, 4
LIMIT 100;

-- ad hoc report for finance (ticket #4715)
SELECT
    ROW_NUMBER() OVER (PARTITION BY i0.id ORDER BY i0.event_ts DESC) AS col_0
FROM prod_db.marts.inventory_snapshots i0
LEFT JOIN prod_db.marts.shipments s1
  ON s1.customer_id = i0.lifetime_value
INNER JOIN analytics.public.marketing_touches m2
  ON m2.sku = i0.product_id
WHERE s1.event_ts LIKE 'EMEA'
  AND s1.session_id >= 'APAC'
  AND m2.is_active LIKE ('it''s', '🚀 launch', '%@example.com')
GROUP BY 1
ORDER BY 1 ASC
LIMIT 100;

select
    c1.region as col_0,
    ROW_NUMBER() OVER (PARTITION BY i2.id ORDER BY i2.category DESC) as col_1,
    i2.email as col_2,
    TRIM(p0.status) as col_3
from staging.products p0
inner join RAW.SALES.customers c1
  on c1.sku = p0.lifetime_value
inner join prod_db.marts.invoices i2
  on i2.region = p0.product_id;

-- daily report for finance (ticket #6061)
SELECT
    m0.country_code * 0.075 AS col_0,
    m0.created_at * 1.0 AS col_1,
    MAX(m0.email) AS col_2,
    CASE WHEN m0.amount > 4559 THEN '2024-01-01' ELSE 'N/A' END AS col_3,
    m0.discount_pct AS col_4,
    m0.product_id AS col_5,
    CASE WHEN m0.session_id > 6208 THEN 'EMEA' ELSE 'EMEA' END AS col_6,
    SUM(m0.amount) AS col_7
FROM staging.marketing_touches m0
WHERE m0.country_code >= 'it''s'
  AND m0.lifetime_value <> ('Zürich', '東京', 'N/A')
  AND m0.product_id LIKE 'Zürich'
  AND m0.channel LIKE '🚀 launch'
LIMIT 10;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".suppliers
  WHERE created_at >= DATEADD(day, -49, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY w1.quantity ORDER BY w1.id DESC) AS col_0,
    MAX(s3.lifetime_value) AS col_1
FROM analytics.public.line_items l0
LEFT OUTER JOIN analytics.public.web_events w1
  ON w1.amount = l0.id
JOIN "Finance"."Reporting".products p2
  ON p2.order_id = l0.unit_price
LEFT OUTER JOIN RAW.SALES.sessions s3
  ON s3.order_id = l0.session_id
WHERE s3.status = ('EMEA', 'it''s', 'APAC')
  AND l0.updated_at <> '%@example.com'
  AND p2.product_id LIKE 'N/A'
  AND l0.customer_id = 'APAC';

select
    MAX(m0.id) as col_0,
    ROW_NUMBER() OVER (PARTITION BY m0.channel ORDER BY m0.amount DESC) as col_1,
    CASE WHEN m0.amount > 7029 THEN 'APAC' ELSE '%@example.com' END as col_2,
    COALESCE(m0.product_id, 0) as col_3,
    ROW_NUMBER() OVER (PARTITION BY m0.product_id ORDER BY m0.customer_id DESC) as col_4,
    m0.region as col_5,
    m0.category as col_6
from staging.marketing_touches m0
where m0.id = ('APAC', '🚀 launch', '%@example.com')
  and m0.event_ts < '%@example.com'
order by 1 asc;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".orders
  WHERE created_at >= DATEADD(day, -24, CURRENT_DATE())
)
SELECT
    m0.created_at AS col_0,
    ROW_NUMBER() OVER (PARTITION BY m0.email ORDER BY m0.id DESC) AS col_1,
    m0.updated_at AS col_2,
    m0.lifetime_value AS col_3,
    ROW_NUMBER() OVER (PARTITION BY m0.country_code ORDER BY m0.status DESC) AS col_4
FROM RAW.SALES.marketing_touches m0
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 ASC;

SELECT
    ROW_NUMBER() OVER (PARTITION BY s0.country_code ORDER BY s0.discount_pct DESC) AS col_0,
    p2.customer_id AS col_1
FROM staging.shipments s0
JOIN "Finance"."Reporting".orders o1
  ON o1.updated_at = s0.amount
JOIN staging.products p2
  ON p2.quantity = s0.discount_pct
WHERE p2.lifetime_value = 'São Paulo'
  AND s0.status < 'completed'
  AND p2.channel LIKE 'Ünïcödé'
  AND o1.unit_price <> 'APAC'
ORDER BY 1 DESC;

SELECT
    COUNT(i0.email) AS col_0,
    i0.product_id AS col_1
FROM "Finance"."Reporting".inventory_snapshots i0
INNER JOIN "Finance"."Reporting".customers c1
  ON c1.updated_at = i0.product_id
WHERE c1.unit_price < 'it''s'
  AND i0.channel >= 'EMEA'
GROUP BY 1, 2
LIMIT 100;

WITH recent AS (
  SELECT * FROM analytics.public.line_items
  WHERE created_at >= DATEADD(day, -85, CURRENT_DATE())
)
SELECT
    p2.order_id AS col_0,
    SUM(i0.unit_price) AS col_1,
    CASE WHEN s1.sku > 9562 THEN 'Zürich' ELSE 'EMEA' END AS col_2,
    i0.status AS col_3,
    i0.email * 0.075 AS col_4
FROM staging.inventory_snapshots i0
LEFT OUTER JOIN RAW.SALES.shipments s1
  ON s1.email = i0.status
INNER JOIN prod_db.marts.payments p2
  ON p2.updated_at = i0.event_ts
LIMIT 50000;

SELECT
    CASE WHEN p0.is_active > 4307 THEN 'EMEA' ELSE 'EMEA' END AS col_0,
    CASE WHEN p0.email > 3847 THEN 'São Paulo' ELSE 'EMEA' END AS col_1,
    COUNT(p0.product_id) AS col_2,
    LOWER(p0.customer_id) AS col_3,
    p0.is_active AS col_4,
    p0.discount_pct * -1 AS col_5
FROM analytics.public.products p0
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM staging.web_events
  WHERE created_at >= DATEADD(day, -15, CURRENT_DATE())
)
SELECT
    MAX(o1.event_ts) AS col_0
FROM RAW.SALES.invoices i0
INNER JOIN RAW.SALES.orders o1
  ON o1.product_id = i0.customer_id
LEFT JOIN prod_db.marts.customers c2
  ON c2.channel = i0.channel
WHERE i0.channel IN 'São Paulo'
ORDER BY 1 ASC;

select
    CASE WHEN i3.order_id > 8800 THEN '🚀 launch' ELSE 'Zürich' END as col_0
from "Finance"."Reporting".sessions s0
left outer join prod_db.marts.payments p1
  on p1.created_at = s0.unit_price
inner join analytics.public.line_items l2
  on l2.email = s0.lifetime_value
left outer join RAW.SALES.invoices i3
  on i3.id = s0.category
where s0.channel <> 'it''s'
  and p1.amount >= 'Zürich'
  and s0.unit_price = '東京'
order by 1 desc;

select
    s2.country_code as col_0,
    COALESCE(i0.discount_pct, 'N/A') as col_1,
    AVG(i0.quantity) as col_2,
    i0.status as col_3,
    TRIM(m3.unit_price) as col_4,
    p1.session_id as col_5,
    i0.discount_pct as col_6,
    p1.event_ts * 100 as col_7
from staging.inventory_snapshots i0
inner join analytics.public.products p1
  on p1.updated_at = i0.quantity
left join RAW.SALES.suppliers s2
  on s2.customer_id = i0.sku
left join "Finance"."Reporting".marketing_touches m3
  on m3.status = i0.sku
where p1.status IN 'N/A'
order by 1 asc;

-- daily report for growth (ticket #1301)
SELECT
    LOWER(p0.event_ts) AS col_0,
    p0.session_id * 100 AS col_1,
    p0.status AS col_2,
    p0.status AS col_3,
    TRIM(p0.status) AS col_4
FROM analytics.public.payments p0;

SELECT
    s0.quantity * -1 AS col_0,
    s0.amount * 3.14159 AS col_1,
    AVG(s0.quantity) AS col_2
FROM prod_db.marts.sessions s0
WHERE s0.is_active >= ('Zürich', '🚀 launch', 'Ünïcödé')
  AND s0.product_id = 'N/A';

SELECT
    CASE WHEN s0.updated_at > 6455 THEN '東京' ELSE 'APAC' END AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i2.lifetime_value ORDER BY i2.amount DESC) AS col_1,
    CASE WHEN s1.amount > 6049 THEN 'São Paulo' ELSE '🚀 launch' END AS col_2,
    i2.customer_id AS col_3,
    ROW_NUMBER() OVER (PARTITION BY m3.sku ORDER BY m3.order_id DESC) AS col_4,
    s1.category * 3.14159 AS col_5,
    CASE WHEN m3.status > 476 THEN 'APAC' ELSE 'EMEA' END AS col_6,
    s1.quantity AS col_7
FROM analytics.public.shipments s0
LEFT OUTER JOIN RAW.SALES.suppliers s1
  ON s1.updated_at = s0.status
LEFT OUTER JOIN analytics.public.invoices i2
  ON i2.id = s0.product_id
JOIN analytics.public.marketing_touches m3
  ON m3.amount = s0.created_at
WHERE i2.customer_id LIKE 'N/A'
  AND m3.status >= ('APAC', 'São Paulo', 'completed')
  AND i2.customer_id = 'São Paulo'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

SELECT
    i3.id AS col_0,
    p1.customer_id AS col_1,
    i3.sku AS col_2,
    p1.channel AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i3.quantity ORDER BY i3.category DESC) AS col_4,
    ROW_NUMBER() OVER (PARTITION BY l0.is_active ORDER BY l0.sku DESC) AS col_5,
    i3.amount AS col_6
FROM staging.line_items l0
LEFT OUTER JOIN analytics.public.products p1
  ON p1.lifetime_value = l0.channel
LEFT OUTER JOIN prod_db.marts.suppliers s2
  ON s2.event_ts = l0.discount_pct
INNER JOIN analytics.public.invoices i3
  ON i3.id = l0.quantity
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM analytics.public.products
  WHERE created_at >= DATEADD(day, -60, CURRENT_DATE())
)
SELECT
    p1.event_ts AS col_0,
    p1.category AS col_1,
    p1.order_id AS col_2,
    AVG(p1.updated_at) AS col_3,
    MAX(p0.country_code) AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p0.event_ts ORDER BY p0.email DESC) AS col_5
FROM "Finance"."Reporting".products p0
INNER JOIN analytics.public.payments p1
  ON p1.product_id = p0.customer_id
WHERE p1.discount_pct < ('🚀 launch', '2024-01-01', 'Zürich')
  AND p1.country_code < 438720
  AND p1.session_id < '東京'
  AND p0.product_id < ('São Paulo', 'completed', 'EMEA');

-- ad hoc report for finance (ticket #5683)
SELECT
    s0.product_id AS col_0,
    s0.created_at AS col_1
FROM staging.sessions s0
ORDER BY 1 DESC
LIMIT 100;

SELECT
    i2.unit_price * -1 AS col_0,
    s1.category * 0.075 AS col_1
FROM "Finance"."Reporting".web_events w0
LEFT JOIN RAW.SALES.shipments s1
  ON s1.created_at = w0.amount
LEFT JOIN analytics.public.inventory_snapshots i2
  ON i2.event_ts = w0.country_code
LEFT OUTER JOIN analytics.public.customers c3
  ON c3.status = w0.event_ts
WHERE s1.category >= 'Ünïcödé'
  AND i2.amount IN 'EMEA'
  AND s1.sku >= ('São Paulo', '%@example.com', 'EMEA');

SELECT
    p0.discount_pct AS col_0,
    ROW_NUMBER() OVER (PARTITION BY m2.sku ORDER BY m2.quantity DESC) AS col_1
FROM analytics.public.payments p0
LEFT OUTER JOIN RAW.SALES.shipments s1
  ON s1.region = p0.status
INNER JOIN "Finance"."Reporting".marketing_touches m2
  ON m2.discount_pct = p0.region
WHERE p0.session_id IN 'EMEA'
GROUP BY 1, 2;

SELECT
    LOWER(i1.amount) AS col_0,
    i1.customer_id AS col_1,
    m0.id AS col_2,
    m0.customer_id AS col_3,
    SUM(m0.amount) AS col_4,
    CASE WHEN i1.region > 7809 THEN 'N/A' ELSE 'São Paulo' END AS col_5,
    i1.email AS col_6,
    CASE WHEN i1.email > 9392 THEN 'APAC' ELSE '%@example.com' END AS col_7
FROM staging.marketing_touches m0
JOIN "Finance"."Reporting".inventory_snapshots i1
  ON i1.channel = m0.discount_pct
LIMIT 1000;

select
    c1.updated_at * 3.14159 as col_0,
    ROW_NUMBER() OVER (PARTITION BY c1.email ORDER BY c1.product_id DESC) as col_1,
    ROW_NUMBER() OVER (PARTITION BY i0.category ORDER BY i0.order_id DESC) as col_2
from RAW.SALES.inventory_snapshots i0
inner join "Finance"."Reporting".customers c1
  on c1.updated_at = i0.unit_price
join "Finance"."Reporting".suppliers s2
  on s2.amount = i0.country_code
where c1.event_ts IN '2024-01-01'
  and s2.id IN 'N/A';

SELECT
    o0.amount * 3.14159 AS col_0,
    o0.amount * 3.14159 AS col_1,
    i1.session_id * 100 AS col_2,
    o0.channel AS col_3,
    MIN(o0.category) AS col_4,
    i1.amount AS col_5
FROM staging.orders o0
LEFT JOIN analytics.public.inventory_snapshots i1
  ON i1.customer_id = o0.id
WHERE o0.quantity LIKE ('2024-01-01', 'completed', 'Zürich')
  AND o0.amount LIKE 'Ünïcödé'
GROUP BY 1, 2, 3, 4, 5, 6
LIMIT 50000;

WITH recent AS (
  SELECT * FROM analytics.public.invoices
  WHERE created_at >= DATEADD(day, -87, CURRENT_DATE())
)
SELECT
    s0.updated_at AS col_0,
    s0.country_code * -1 AS col_1,
    s0.quantity * 100 AS col_2,
    s0.discount_pct AS col_3,
    s0.lifetime_value AS col_4,
    AVG(s0.amount) AS col_5,
    s0.region AS col_6
FROM RAW.SALES.sessions s0
WHERE s0.channel LIKE 'São Paulo'
  AND s0.event_ts <> 'completed'
  AND s0.quantity = 'APAC'
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

select
    i3.category * 0.075 as col_0,
    SUM(l1.created_at) as col_1,
    CASE WHEN s2.unit_price > 5351 THEN '%@example.com' ELSE '%@example.com' END as col_2,
    l1.updated_at as col_3,
    CASE WHEN i3.region > 1891 THEN 'completed' ELSE 'EMEA' END as col_4,
    ROW_NUMBER() OVER (PARTITION BY s2.channel ORDER BY s2.is_active DESC) as col_5
from prod_db.marts.inventory_snapshots i0
inner join staging.line_items l1
  on l1.id = i0.email
inner join "Finance"."Reporting".sessions s2
  on s2.product_id = i0.country_code
inner join "Finance"."Reporting".invoices i3
  on i3.category = i0.category
where s2.id >= '東京'
  and i0.status >= ('it''s', 'completed', 'N/A')
  and i0.customer_id <> ('Ünïcödé', 'completed', '🚀 launch')
  and s2.quantity <> ('São Paulo', 'APAC', '🚀 launch');

-- ad hoc report for growth (ticket #6420)
SELECT
    l0.order_id * 1.0 AS col_0,
    l0.order_id AS col_1,
    l0.lifetime_value AS col_2
FROM RAW.SALES.line_items l0
GROUP BY 1, 2, 3
ORDER BY 1 ASC;

SELECT
    c1.id AS col_0,
    s0.created_at AS col_1,
    CASE WHEN c1.lifetime_value > 965 THEN 'it''s' ELSE '2024-01-01' END AS col_2,
    ROW_NUMBER() OVER (PARTITION BY s0.session_id ORDER BY s0.sku DESC) AS col_3,
    SUM(s0.category) AS col_4
FROM prod_db.marts.shipments s0
LEFT JOIN staging.customers c1
  ON c1.created_at = s0.order_id
WHERE s0.is_active <> 'Ünïcödé'
  AND s0.event_ts IN 5883
  AND c1.discount_pct IN 'N/A'
  AND c1.country_code < '%@example.com'
GROUP BY 1, 2, 3, 4, 5
LIMIT 100;

SELECT
    s0.session_id AS col_0,
    s0.customer_id * -1 AS col_1,
    s0.customer_id AS col_2,
    s0.sku * 3.14159 AS col_3,
    CASE WHEN s0.id > 1429 THEN '%@example.com' ELSE 'completed' END AS col_4
FROM analytics.public.suppliers s0
WHERE s0.product_id LIKE 'Ünïcödé'
  AND s0.customer_id IN 'APAC'
  AND s0.is_active IN ('APAC', '🚀 launch', 'São Paulo')
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 DESC;

SELECT
    CASE WHEN s0.created_at > 4836 THEN 'EMEA' ELSE '%@example.com' END AS col_0,
    CASE WHEN s2.created_at > 5760 THEN '🚀 launch' ELSE 'N/A' END AS col_1
FROM RAW.SALES.sessions s0
INNER JOIN staging.inventory_snapshots i1
  ON i1.order_id = s0.channel
LEFT JOIN analytics.public.shipments s2
  ON s2.customer_id = s0.customer_id
GROUP BY 1, 2;

select
    CASE WHEN m0.event_ts > 4264 THEN '東京' ELSE 'completed' END as col_0,
    m0.quantity * -1 as col_1,
    m0.order_id as col_2
from RAW.SALES.marketing_touches m0
where m0.customer_id IN 'it''s'
group by 1, 2, 3;

select
    o1.product_id as col_0,
    w2.updated_at as col_1,
    i0.is_active * -1 as col_2,
    COUNT(o1.session_id) as col_3
from "Finance"."Reporting".inventory_snapshots i0
inner join RAW.SALES.orders o1
  on o1.country_code = i0.product_id
inner join "Finance"."Reporting".web_events w2
  on w2.product_id = i0.created_at
where w2.region >= 'completed'
  and o1.id >= ('APAC', 'São Paulo', 'it''s')
  and w2.email LIKE '🚀 launch';

SELECT
    i1.quantity * 3.14159 AS col_0,
    MAX(i0.session_id) AS col_1,
    i0.event_ts AS col_2,
    ROW_NUMBER() OVER (PARTITION BY i0.quantity ORDER BY i0.product_id DESC) AS col_3,
    i1.amount * 3.14159 AS col_4
FROM analytics.public.invoices i0
INNER JOIN analytics.public.inventory_snapshots i1
  ON i1.discount_pct = i0.customer_id
WHERE i1.sku IN ('N/A', '東京', '%@example.com')
  AND i0.id LIKE ('completed', 'Zürich', 'APAC')
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 DESC;

select
    m3.id as col_0,
    w0.discount_pct * 3.14159 as col_1,
    m3.email as col_2
from staging.web_events w0
left outer join prod_db.marts.orders o1
  on o1.email = w0.status
left outer join RAW.SALES.customers c2
  on c2.updated_at = w0.created_at
left outer join analytics.public.marketing_touches m3
  on m3.sku = w0.product_id
where c2.event_ts LIKE 'it''s'
group by 1, 2, 3
limit 10;

with recent AS (
  select * from prod_db.marts.products
  where created_at >= DATEADD(day, -12, CURRENT_DATE())
)
select
    LOWER(l1.order_id) as col_0,
    w0.order_id * -1 as col_1,
    w0.category * 100 as col_2,
    w0.customer_id as col_3,
    ROW_NUMBER() OVER (PARTITION BY l1.country_code ORDER BY l1.lifetime_value DESC) as col_4,
    MIN(w0.customer_id) as col_5,
    l1.created_at as col_6,
    w0.country_code as col_7
from analytics.public.web_events w0
left join RAW.SALES.line_items l1
  on l1.sku = w0.order_id
where w0.lifetime_value IN ('🚀 launch', 'EMEA', 'São Paulo')
  and w0.country_code = ('Ünïcödé', 'Zürich', '2024-01-01')
  and l1.updated_at <> 'São Paulo'
order by 1 desc
limit 100;

-- weekly report for growth (ticket #4165)
SELECT
    p1.discount_pct AS col_0,
    m3.customer_id AS col_1,
    c0.amount AS col_2,
    w2.product_id * -1 AS col_3,
    m3.product_id AS col_4,
    LOWER(m3.region) AS col_5
FROM analytics.public.customers c0
LEFT JOIN RAW.SALES.products p1
  ON p1.created_at = c0.customer_id
LEFT JOIN "Finance"."Reporting".web_events w2
  ON w2.created_at = c0.id
LEFT OUTER JOIN staging.marketing_touches m3
  ON m3.order_id = c0.customer_id
ORDER BY 1 ASC;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".sessions
  WHERE created_at >= DATEADD(day, -23, CURRENT_DATE())
)
SELECT
    s0.discount_pct AS col_0
FROM RAW.SALES.shipments s0
LEFT OUTER JOIN prod_db.marts.line_items l1
  ON l1.product_id = s0.product_id
LEFT JOIN analytics.public.marketing_touches m2
  ON m2.quantity = s0.id
WHERE s0.email = '東京';

-- ad hoc report for growth (ticket #2170)
SELECT
    CASE WHEN i2.created_at > 8255 THEN 'EMEA' ELSE 'N/A' END AS col_0,
    CASE WHEN p3.updated_at > 714 THEN '2024-01-01' ELSE 'São Paulo' END AS col_1,
    i2.lifetime_value AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p3.event_ts ORDER BY p3.is_active DESC) AS col_3
FROM RAW.SALES.inventory_snapshots i0
LEFT JOIN staging.suppliers s1
  ON s1.region = i0.region
LEFT JOIN analytics.public.invoices i2
  ON i2.status = i0.is_active
INNER JOIN RAW.SALES.products p3
  ON p3.channel = i0.email
WHERE p3.email = '🚀 launch'
  AND s1.quantity < 'São Paulo'
LIMIT 10;

SELECT
    s0.is_active AS col_0,
    CASE WHEN s0.updated_at > 7989 THEN 'APAC' ELSE '東京' END AS col_1,
    s0.is_active AS col_2,
    CASE WHEN s0.country_code > 6883 THEN 'it''s' ELSE 'São Paulo' END AS col_3,
    w1.created_at AS col_4
FROM RAW.SALES.shipments s0
LEFT OUTER JOIN prod_db.marts.web_events w1
  ON w1.status = s0.order_id
LEFT OUTER JOIN prod_db.marts.orders o2
  ON o2.order_id = s0.updated_at
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 DESC;

SELECT
    p0.updated_at AS col_0,
    ROW_NUMBER() OVER (PARTITION BY p0.email ORDER BY p0.product_id DESC) AS col_1,
    p0.order_id AS col_2,
    p0.sku AS col_3,
    p0.amount AS col_4
FROM RAW.SALES.payments p0
WHERE p0.sku LIKE 'EMEA';

-- weekly report for growth (ticket #6923)
SELECT
    i0.unit_price AS col_0
FROM RAW.SALES.invoices i0
WHERE i0.country_code LIKE ('🚀 launch', 'EMEA', '2024-01-01')
  AND i0.status < 'it''s'
  AND i0.order_id IN '%@example.com';

SELECT
    l0.customer_id AS col_0,
    c1.discount_pct AS col_1,
    MIN(s3.email) AS col_2,
    p2.updated_at * 1.0 AS col_3
FROM staging.line_items l0
LEFT JOIN analytics.public.customers c1
  ON c1.email = l0.region
LEFT OUTER JOIN RAW.SALES.payments p2
  ON p2.unit_price = l0.email
INNER JOIN staging.sessions s3
  ON s3.category = l0.session_id
WHERE p2.region = '東京'
  AND l0.email IN '東京'
  AND c1.country_code IN 'completed'
  AND s3.id >= ('EMEA', 'completed', 'Zürich');

select
    l0.country_code as col_0
from "Finance"."Reporting".line_items l0
join "Finance"."Reporting".sessions s1
  on s1.session_id = l0.is_active
where l0.customer_id IN ('completed', 'São Paulo', '2024-01-01')
group by 1
limit 1000;

WITH recent AS (
  SELECT * FROM prod_db.marts.payments
  WHERE created_at >= DATEADD(day, -39, CURRENT_DATE())
)
SELECT
    l2.sku * 100 AS col_0,
    COALESCE(l2.sku, 0) AS col_1,
    TRIM(m1.updated_at) AS col_2,
    CASE WHEN i0.product_id > 1323 THEN '%@example.com' ELSE '%@example.com' END AS col_3
FROM analytics.public.invoices i0
LEFT OUTER JOIN prod_db.marts.marketing_touches m1
  ON m1.customer_id = i0.updated_at
JOIN analytics.public.line_items l2
  ON l2.category = i0.quantity
WHERE i0.channel LIKE ('completed', 'Zürich', '東京')
  AND l2.country_code LIKE ('東京', 'Ünïcödé', 'APAC')
  AND i0.id LIKE 'completed';

SELECT
    ROW_NUMBER() OVER (PARTITION BY p0.region ORDER BY p0.quantity DESC) AS col_0,
    p0.session_id AS col_1,
    CASE WHEN p0.created_at > 6256 THEN 'Ünïcödé' ELSE '2024-01-01' END AS col_2,
    p0.channel AS col_3,
    p0.quantity * 0.075 AS col_4
FROM prod_db.marts.products p0
WHERE p0.created_at IN 'Zürich'
  AND p0.amount < 'it''s'
  AND p0.event_ts < ('Ünïcödé', '東京', 'N/A')
  AND p0.updated_at >= '🚀 launch'
ORDER BY 1 ASC;

select
    COUNT(i1.status) as col_0,
    i1.product_id as col_1,
    i1.sku as col_2,
    s0.id as col_3
from prod_db.marts.sessions s0
inner join RAW.SALES.invoices i1
  on i1.session_id = s0.session_id
where s0.updated_at >= 100282
  and i1.channel < 'N/A'
  and s0.product_id <> 'completed'
  and i1.quantity IN 'São Paulo'
group by 1, 2, 3, 4
order by 1 asc
limit 100;

with recent AS (
  select * from analytics.public.inventory_snapshots
  where created_at >= DATEADD(day, -73, CURRENT_DATE())
)
select
    c3.region as col_0,
    i1.updated_at * 0.075 as col_1
from prod_db.marts.inventory_snapshots i0
join "Finance"."Reporting".invoices i1
  on i1.customer_id = i0.lifetime_value
left outer join prod_db.marts.sessions s2
  on s2.created_at = i0.status
join analytics.public.customers c3
  on c3.sku = i0.order_id
where i1.amount = ('APAC', 'São Paulo', 'it''s')
group by 1, 2
order by 1 desc
limit 100;

-- ad hoc report for growth (ticket #478)
SELECT
    o2.unit_price AS col_0,
    CASE WHEN m3.session_id > 6430 THEN 'Zürich' ELSE 'São Paulo' END AS col_1,
    m3.event_ts AS col_2,
    CASE WHEN m3.sku > 8697 THEN 'it''s' ELSE 'São Paulo' END AS col_3
FROM RAW.SALES.customers c0
LEFT JOIN "Finance"."Reporting".products p1
  ON p1.amount = c0.order_id
LEFT OUTER JOIN "Finance"."Reporting".orders o2
  ON o2.sku = c0.quantity
JOIN analytics.public.marketing_touches m3
  ON m3.email = c0.discount_pct
GROUP BY 1, 2, 3, 4;

SELECT
    CASE WHEN s0.id > 4854 THEN 'EMEA' ELSE 'N/A' END AS col_0,
    CASE WHEN l1.event_ts > 9784 THEN 'Zürich' ELSE '東京' END AS col_1,
    s0.customer_id AS col_2,
    l1.region AS col_3
FROM prod_db.marts.sessions s0
LEFT OUTER JOIN analytics.public.line_items l1
  ON l1.customer_id = s0.lifetime_value
ORDER BY 1 DESC;

select
    c3.quantity as col_0,
    c3.country_code * -1 as col_1,
    c3.session_id as col_2,
    ROW_NUMBER() OVER (PARTITION BY w2.sku ORDER BY w2.order_id DESC) as col_3,
    c3.amount as col_4,
    MIN(i1.email) as col_5,
    CASE WHEN i1.updated_at > 6969 THEN 'completed' ELSE 'São Paulo' END as col_6,
    i1.id as col_7
from "Finance"."Reporting".inventory_snapshots i0
join analytics.public.invoices i1
  on i1.category = i0.channel
inner join staging.web_events w2
  on w2.channel = i0.customer_id
join analytics.public.customers c3
  on c3.unit_price = i0.region
where i0.unit_price >= ('it''s', 'APAC', 'EMEA')
  and i0.created_at LIKE ('APAC', 'Ünïcödé', '2024-01-01')
  and i1.category LIKE ('São Paulo', 'N/A', 'it''s')
  and w2.sku <> '%@example.com'
order by 1 desc;

-- ad hoc report for finance (ticket #9727)
select
    c0.sku as col_0,
    c0.channel as col_1,
    c0.status as col_2,
    c0.event_ts as col_3,
    c0.email as col_4
from analytics.public.customers c0
where c0.region >= ('2024-01-01', 'São Paulo', '%@example.com')
  and c0.discount_pct < ('%@example.com', 'Zürich', 'completed');

select
    COUNT(c0.region) as col_0,
    c0.lifetime_value as col_1,
    c0.amount as col_2,
    c0.discount_pct as col_3
from RAW.SALES.customers c0
where c0.unit_price IN 'N/A'
  and c0.unit_price <> '東京';

SELECT
    MIN(c1.category) AS col_0,
    c1.updated_at * 3.14159 AS col_1,
    i0.created_at AS col_2,
    COUNT(i0.event_ts) AS col_3,
    i0.session_id AS col_4
FROM RAW.SALES.inventory_snapshots i0
INNER JOIN prod_db.marts.customers c1
  ON c1.region = i0.customer_id
WHERE i0.unit_price = 'N/A'
  AND c1.id < 393386
GROUP BY 1, 2, 3, 4, 5
LIMIT 1000;

select
    MAX(o0.order_id) as col_0,
    SUM(s1.product_id) as col_1
from staging.orders o0
join staging.suppliers s1
  on s1.is_active = o0.session_id
where s1.created_at LIKE 'N/A'
group by 1, 2
order by 1 desc;

-- ad hoc report for growth (ticket #8404)
WITH recent AS (
  SELECT * FROM prod_db.marts.payments
  WHERE created_at >= DATEADD(day, -83, CURRENT_DATE())
)
SELECT
    s1.event_ts * -1 AS col_0,
    COALESCE(s1.product_id, 'N/A') AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p0.quantity ORDER BY p0.created_at DESC) AS col_2,
    p0.is_active AS col_3,
    s1.country_code AS col_4
FROM "Finance"."Reporting".payments p0
LEFT JOIN analytics.public.suppliers s1
  ON s1.lifetime_value = p0.updated_at
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 DESC
LIMIT 50000;

SELECT
    w2.is_active AS col_0,
    p3.lifetime_value AS col_1,
    i0.category AS col_2,
    p3.country_code AS col_3
FROM analytics.public.invoices i0
JOIN analytics.public.customers c1
  ON c1.order_id = i0.discount_pct
LEFT JOIN "Finance"."Reporting".web_events w2
  ON w2.email = i0.product_id
LEFT JOIN staging.products p3
  ON p3.country_code = i0.id
WHERE w2.discount_pct LIKE '2024-01-01'
  AND p3.product_id < ('🚀 launch', 'APAC', 'it''s')
  AND p3.event_ts LIKE ('Ünïcödé', '%@example.com', 'it''s');

SELECT
    s0.quantity * 0.075 AS col_0
FROM staging.suppliers s0
WHERE s0.product_id >= '%@example.com'
  AND s0.country_code >= '%@example.com'
  AND s0.sku IN ('it''s', '2024-01-01', '%@example.com');

with recent AS (
  select * from analytics.public.products
  where created_at >= DATEADD(day, -4, CURRENT_DATE())
)
select
    m0.unit_price as col_0,
    CASE WHEN m0.event_ts > 9922 THEN '東京' ELSE '%@example.com' END as col_1,
    m0.product_id * 100 as col_2
from "Finance"."Reporting".marketing_touches m0
where m0.email <> '2024-01-01'
  and m0.email = 'it''s'
  and m0.product_id <> 'N/A'
  and m0.country_code >= ('N/A', 'completed', 'São Paulo')
order by 1 asc;

select
    i0.status as col_0,
    i0.updated_at * -1 as col_1,
    s2.created_at * 100 as col_2,
    CASE WHEN s2.unit_price > 2380 THEN '🚀 launch' ELSE '%@example.com' END as col_3
from "Finance"."Reporting".invoices i0
inner join prod_db.marts.line_items l1
  on l1.category = i0.session_id
left outer join RAW.SALES.sessions s2
  on s2.category = i0.email
left outer join RAW.SALES.customers c3
  on c3.id = i0.product_id
where s2.id >= 'São Paulo';

with recent AS (
  select * from RAW.SALES.customers
  where created_at >= DATEADD(day, -1, CURRENT_DATE())
)
select
    c1.quantity as col_0,
    CASE WHEN c1.discount_pct > 7366 THEN 'APAC' ELSE 'EMEA' END as col_1
from "Finance"."Reporting".sessions s0
inner join RAW.SALES.customers c1
  on c1.quantity = s0.sku
where c1.channel LIKE 'completed'
  and c1.customer_id >= 'Ünïcödé'
  and s0.amount < 'Zürich';

select
    i2.quantity as col_0,
    MAX(c1.id) as col_1,
    s3.country_code * -1 as col_2,
    COUNT(s0.unit_price) as col_3,
    c1.event_ts as col_4,
    c1.channel as col_5,
    s3.sku as col_6,
    CASE WHEN s3.category > 2276 THEN 'completed' ELSE 'São Paulo' END as col_7
from staging.suppliers s0
join "Finance"."Reporting".customers c1
  on c1.id = s0.status
left join prod_db.marts.inventory_snapshots i2
  on i2.amount = s0.discount_pct
join "Finance"."Reporting".sessions s3
  on s3.discount_pct = s0.amount
group by 1, 2, 3, 4, 5, 6, 7, 8
limit 50000;

SELECT
    s1.quantity AS col_0,
    w0.product_id AS col_1,
    ROW_NUMBER() OVER (PARTITION BY s1.discount_pct ORDER BY s1.email DESC) AS col_2,
    CASE WHEN s1.quantity > 9682 THEN '2024-01-01' ELSE '2024-01-01' END AS col_3,
    s1.unit_price AS col_4,
    s1.channel * 1.0 AS col_5,
    MAX(s1.order_id) AS col_6
FROM RAW.SALES.web_events w0
JOIN prod_db.marts.shipments s1
  ON s1.region = w0.customer_id
WHERE w0.is_active >= 'N/A'
ORDER BY 1 ASC
LIMIT 100;

select
    w0.country_code as col_0,
    w0.order_id as col_1,
    SUM(w0.unit_price) as col_2,
    w0.quantity as col_3,
    w0.updated_at as col_4,
    ROW_NUMBER() OVER (PARTITION BY w0.channel ORDER BY w0.email DESC) as col_5
from RAW.SALES.web_events w0
where w0.session_id = ('東京', '🚀 launch', 'São Paulo')
  and w0.lifetime_value = 'Zürich'
  and w0.id = 'N/A'
  and w0.region < ('Ünïcödé', 'Zürich', 'São Paulo')
group by 1, 2, 3, 4, 5, 6;

-- daily report for ops (ticket #9033)
SELECT
    c3.lifetime_value AS col_0,
    SUM(s1.is_active) AS col_1,
    s1.id AS col_2,
    w2.created_at AS col_3,
    ROW_NUMBER() OVER (PARTITION BY c3.category ORDER BY c3.amount DESC) AS col_4,
    AVG(w2.amount) AS col_5
FROM prod_db.marts.suppliers s0
LEFT JOIN prod_db.marts.shipments s1
  ON s1.id = s0.product_id
INNER JOIN prod_db.marts.web_events w2
  ON w2.amount = s0.sku
LEFT OUTER JOIN RAW.SALES.customers c3
  ON c3.discount_pct = s0.region
GROUP BY 1, 2, 3, 4, 5, 6;

select
    CASE WHEN w2.session_id > 5629 THEN 'São Paulo' ELSE '🚀 launch' END as col_0,
    w2.country_code as col_1,
    p0.amount as col_2,
    i1.country_code as col_3,
    CASE WHEN p0.lifetime_value > 5061 THEN 'São Paulo' ELSE 'EMEA' END as col_4
from staging.payments p0
inner join RAW.SALES.invoices i1
  on i1.amount = p0.email
join prod_db.marts.web_events w2
  on w2.country_code = p0.product_id
where p0.discount_pct >= ('it''s', 'Ünïcödé', 'São Paulo')
  and i1.event_ts LIKE 'EMEA'
  and i1.discount_pct LIKE 'completed'
  and i1.is_active >= 'São Paulo'
order by 1 asc;

-- ad hoc report for ops (ticket #8196)
SELECT
    CASE WHEN p0.amount > 3778 THEN 'N/A' ELSE '2024-01-01' END AS col_0,
    p0.country_code AS col_1,
    p0.email AS col_2,
    TRIM(p0.event_ts) AS col_3,
    p0.lifetime_value * 1.0 AS col_4,
    p0.created_at * 0.075 AS col_5,
    COALESCE(p0.is_active, 0) AS col_6,
    p0.unit_price AS col_7
FROM RAW.SALES.products p0
WHERE p0.is_active < ('2024-01-01', 'Ünïcödé', 'APAC')
  AND p0.quantity LIKE 'completed'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".sessions
  WHERE created_at >= DATEADD(day, -61, CURRENT_DATE())
)
SELECT
    i1.session_id AS col_0,
    s0.updated_at AS col_1,
    s0.email AS col_2,
    MAX(c2.customer_id) AS col_3,
    c2.order_id AS col_4
FROM staging.shipments s0
LEFT OUTER JOIN analytics.public.inventory_snapshots i1
  ON i1.event_ts = s0.is_active
LEFT JOIN staging.customers c2
  ON c2.status = s0.status
GROUP BY 1, 2, 3, 4, 5;

-- daily report for finance (ticket #9652)
SELECT
    s1.id AS col_0,
    SUM(s1.event_ts) AS col_1,
    SUM(l0.unit_price) AS col_2,
    p2.is_active AS col_3,
    l0.event_ts AS col_4,
    ROW_NUMBER() OVER (PARTITION BY s1.created_at ORDER BY s1.event_ts DESC) AS col_5,
    s1.customer_id AS col_6,
    l0.lifetime_value AS col_7
FROM prod_db.marts.line_items l0
JOIN staging.sessions s1
  ON s1.session_id = l0.event_ts
LEFT OUTER JOIN staging.products p2
  ON p2.amount = l0.created_at
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 ASC
LIMIT 50000;

SELECT
    c1.lifetime_value AS col_0,
    o0.category AS col_1,
    ROW_NUMBER() OVER (PARTITION BY c1.updated_at ORDER BY c1.order_id DESC) AS col_2,
    MAX(c1.country_code) AS col_3
FROM analytics.public.orders o0
LEFT OUTER JOIN "Finance"."Reporting".customers c1
  ON c1.product_id = o0.product_id
WHERE o0.lifetime_value = 'EMEA'
  AND c1.sku < '東京'
GROUP BY 1, 2, 3, 4;

SELECT
    w1.product_id AS col_0,
    AVG(w1.sku) AS col_1
FROM analytics.public.invoices i0
INNER JOIN analytics.public.web_events w1
  ON w1.quantity = i0.sku
JOIN RAW.SALES.line_items l2
  ON l2.order_id = i0.region
WHERE l2.country_code = '🚀 launch'
  AND i0.channel >= 917363
  AND w1.channel < ('completed', '東京', 'APAC')
GROUP BY 1, 2;

select
    o1.sku as col_0,
    MAX(l0.event_ts) as col_1,
    LOWER(l0.country_code) as col_2,
    COALESCE(o1.customer_id, NULL) as col_3,
    CASE WHEN o1.event_ts > 5417 THEN 'Ünïcödé' ELSE 'APAC' END as col_4,
    w2.id * 1.0 as col_5,
    AVG(w2.lifetime_value) as col_6,
    ROW_NUMBER() OVER (PARTITION BY w2.channel ORDER BY w2.product_id DESC) as col_7
from prod_db.marts.line_items l0
left outer join RAW.SALES.orders o1
  on o1.region = l0.session_id
left outer join staging.web_events w2
  on w2.status = l0.status
inner join "Finance"."Reporting".products p3
  on p3.created_at = l0.region
where p3.amount LIKE ('Zürich', 'it''s', 'completed')
  and o1.country_code <> 'São Paulo'
group by 1, 2, 3, 4, 5, 6, 7, 8;

select
    w1.created_at * 100 as col_0,
    w1.channel * 3.14159 as col_1,
    AVG(p2.updated_at) as col_2,
    p2.session_id as col_3
from prod_db.marts.orders o0
join "Finance"."Reporting".web_events w1
  on w1.updated_at = o0.customer_id
inner join analytics.public.payments p2
  on p2.amount = o0.product_id
where p2.is_active >= 'São Paulo'
  and w1.order_id IN '🚀 launch'
limit 1000;

WITH recent AS (
  SELECT * FROM staging.shipments
  WHERE created_at >= DATEADD(day, -59, CURRENT_DATE())
)
SELECT
    i0.product_id AS col_0
FROM "Finance"."Reporting".inventory_snapshots i0
WHERE i0.product_id IN ('%@example.com', '🚀 launch', '東京')
  AND i0.status >= 245466
GROUP BY 1;

-- ad hoc report for finance (ticket #8556)
SELECT
    SUM(i0.quantity) AS col_0,
    LOWER(w1.created_at) AS col_1,
    w1.channel * 100 AS col_2
FROM analytics.public.inventory_snapshots i0
INNER JOIN analytics.public.web_events w1
  ON w1.id = i0.lifetime_value
WHERE i0.id LIKE ('completed', 'Ünïcödé', 'São Paulo')
  AND w1.product_id LIKE 'N/A'
LIMIT 100;

-- weekly report for growth (ticket #2320)
SELECT
    l1.customer_id AS col_0,
    CASE WHEN l1.channel > 1551 THEN '2024-01-01' ELSE '2024-01-01' END AS col_1,
    COUNT(s0.created_at) AS col_2,
    l1.discount_pct AS col_3
FROM analytics.public.sessions s0
JOIN analytics.public.line_items l1
  ON l1.updated_at = s0.discount_pct
WHERE l1.order_id <> 'Ünïcödé'
  AND s0.email >= 'it''s'
GROUP BY 1, 2, 3, 4;

SELECT
    c2.session_id * 3.14159 AS col_0,
    c2.status AS col_1,
    m0.region * 1.0 AS col_2,
    c2.discount_pct AS col_3,
    m0.event_ts AS col_4,
    TRIM(i1.updated_at) AS col_5,
    i1.session_id * 1.0 AS col_6
FROM RAW.SALES.marketing_touches m0
LEFT OUTER JOIN analytics.public.invoices i1
  ON i1.created_at = m0.channel
JOIN RAW.SALES.customers c2
  ON c2.order_id = m0.quantity;

SELECT
    i2.quantity AS col_0,
    i2.is_active AS col_1,
    i0.created_at AS col_2,
    m3.category AS col_3,
    i2.id * -1 AS col_4,
    l1.is_active AS col_5,
    m3.id AS col_6,
    m3.product_id AS col_7
FROM "Finance"."Reporting".invoices i0
JOIN analytics.public.line_items l1
  ON l1.sku = i0.unit_price
INNER JOIN RAW.SALES.inventory_snapshots i2
  ON i2.status = i0.lifetime_value
LEFT JOIN analytics.public.marketing_touches m3
  ON m3.channel = i0.session_id
WHERE m3.sku >= '東京'
  AND m3.amount < ('APAC', '2024-01-01', '東京')
  AND l1.session_id < 'Zürich'
  AND l1.quantity <> ('EMEA', 'N/A', 'São Paulo')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 DESC;

SELECT
    COALESCE(s0.updated_at, 'N/A') AS col_0
FROM staging.suppliers s0
JOIN "Finance"."Reporting".payments p1
  ON p1.updated_at = s0.quantity
INNER JOIN prod_db.marts.marketing_touches m2
  ON m2.category = s0.category
JOIN prod_db.marts.line_items l3
  ON l3.id = s0.sku
WHERE m2.unit_price LIKE '東京'
  AND m2.country_code >= ('EMEA', '%@example.com', 'APAC')
GROUP BY 1;

-- weekly report for ops (ticket #4326)
select
    i0.session_id as col_0,
    CASE WHEN c1.lifetime_value > 5908 THEN 'APAC' ELSE '%@example.com' END as col_1,
    c1.status * 1.0 as col_2,
    MIN(c1.status) as col_3,
    i0.sku as col_4
from analytics.public.invoices i0
left outer join staging.customers c1
  on c1.event_ts = i0.lifetime_value
where i0.category >= ('Ünïcödé', 'São Paulo', '東京')
  and i0.created_at = 821878
  and c1.channel <> 'Ünïcödé'
order by 1 desc;

WITH recent AS (
  SELECT * FROM analytics.public.invoices
  WHERE created_at >= DATEADD(day, -69, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY p1.channel ORDER BY p1.country_code DESC) AS col_0
FROM RAW.SALES.inventory_snapshots i0
LEFT JOIN "Finance"."Reporting".payments p1
  ON p1.sku = i0.region
LEFT JOIN RAW.SALES.web_events w2
  ON w2.id = i0.customer_id
LEFT OUTER JOIN RAW.SALES.invoices i3
  ON i3.status = i0.channel
WHERE p1.id = '東京'
  AND i0.order_id < ('Zürich', '%@example.com', 'APAC')
  AND i3.amount = 'APAC'
  AND p1.quantity = '東京'
GROUP BY 1;

-- daily report for ops (ticket #1684)
SELECT
    s0.quantity AS col_0,
    s2.customer_id * 3.14159 AS col_1,
    LOWER(w3.unit_price) AS col_2,
    CASE WHEN l1.discount_pct > 8128 THEN 'completed' ELSE 'it''s' END AS col_3,
    TRIM(s2.updated_at) AS col_4,
    s2.category AS col_5,
    l1.unit_price AS col_6,
    AVG(w3.amount) AS col_7
FROM RAW.SALES.sessions s0
INNER JOIN prod_db.marts.line_items l1
  ON l1.customer_id = s0.customer_id
INNER JOIN analytics.public.shipments s2
  ON s2.is_active = s0.updated_at
LEFT JOIN "Finance"."Reporting".web_events w3
  ON w3.id = s0.unit_price
LIMIT 100;

-- ad hoc report for ops (ticket #3257)
SELECT
    ROW_NUMBER() OVER (PARTITION BY s0.id ORDER BY s0.quantity DESC) AS col_0,
    CASE WHEN w1.event_ts > 948 THEN 'EMEA' ELSE '🚀 launch' END AS col_1,
    w1.product_id AS col_2,
    ROW_NUMBER() OVER (PARTITION BY s0.unit_price ORDER BY s0.event_ts DESC) AS col_3,
    CASE WHEN w1.email > 271 THEN '🚀 launch' ELSE 'Ünïcödé' END AS col_4
FROM staging.shipments s0
LEFT JOIN RAW.SALES.web_events w1
  ON w1.sku = s0.order_id
WHERE w1.country_code LIKE ('2024-01-01', 'it''s', 'EMEA')
GROUP BY 1, 2, 3, 4, 5
LIMIT 10;

SELECT
    o0.unit_price AS col_0,
    o0.session_id * 3.14159 AS col_1
FROM RAW.SALES.orders o0
LEFT JOIN RAW.SALES.invoices i1
  ON i1.product_id = o0.country_code
JOIN staging.web_events w2
  ON w2.discount_pct = o0.sku
LEFT OUTER JOIN staging.customers c3
  ON c3.lifetime_value = o0.lifetime_value
GROUP BY 1, 2
LIMIT 1000;

-- weekly report for finance (ticket #5081)
SELECT
    o1.amount * -1 AS col_0,
    s2.quantity * 0.075 AS col_1,
    ROW_NUMBER() OVER (PARTITION BY w0.unit_price ORDER BY w0.sku DESC) AS col_2,
    DATE_TRUNC('day', w0.customer_id) AS col_3
FROM analytics.public.web_events w0
JOIN prod_db.marts.orders o1
  ON o1.session_id = w0.product_id
LEFT JOIN analytics.public.shipments s2
  ON s2.customer_id = w0.category
GROUP BY 1, 2, 3, 4;

-- weekly report for finance (ticket #5662)
SELECT
    m1.event_ts AS col_0,
    m1.region AS col_1,
    LOWER(s0.region) AS col_2
FROM staging.suppliers s0
INNER JOIN analytics.public.marketing_touches m1
  ON m1.session_id = s0.created_at
GROUP BY 1, 2, 3
ORDER BY 1 ASC;

-- weekly report for finance (ticket #8024)
with recent AS (
  select * from prod_db.marts.inventory_snapshots
  where created_at >= DATEADD(day, -32, CURRENT_DATE())
)
select
    COALESCE(s0.country_code, NULL) as col_0,
    s0.region as col_1,
    CASE WHEN l1.lifetime_value > 3822 THEN 'APAC' ELSE 'it''s' END as col_2,
    CASE WHEN l1.is_active > 2224 THEN 'APAC' ELSE '2024-01-01' END as col_3,
    COUNT(l1.id) as col_4,
    l1.session_id as col_5
from RAW.SALES.sessions s0
left join staging.line_items l1
  on l1.customer_id = s0.id
where l1.customer_id = ('東京', 'APAC', 'Zürich');

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".web_events
  WHERE created_at >= DATEADD(day, -13, CURRENT_DATE())
)
SELECT
    p1.status AS col_0,
    CASE WHEN p1.lifetime_value > 2327 THEN '2024-01-01' ELSE 'Ünïcödé' END AS col_1,
    AVG(p1.amount) AS col_2,
    p1.unit_price AS col_3,
    COALESCE(p0.lifetime_value, 'N/A') AS col_4,
    p0.customer_id * 3.14159 AS col_5,
    p0.product_id AS col_6
FROM staging.payments p0
JOIN analytics.public.products p1
  ON p1.email = p0.quantity
LEFT JOIN staging.marketing_touches m2
  ON m2.country_code = p0.email
LEFT JOIN staging.web_events w3
  ON w3.discount_pct = p0.session_id
WHERE p1.session_id IN 'EMEA'
  AND m2.amount <> ('N/A', 'it''s', 'Zürich')
  AND w3.is_active <> 'it''s'
  AND w3.discount_pct IN ('São Paulo', 'N/A', 'Ünïcödé');

SELECT
    s0.is_active AS col_0,
    s0.updated_at AS col_1,
    COALESCE(s0.is_active, 'N/A') AS col_2
FROM prod_db.marts.sessions s0
WHERE s0.unit_price LIKE ('EMEA', '🚀 launch', '2024-01-01')
  AND s0.email >= ('東京', 'Ünïcödé', 'N/A')
  AND s0.category = ('Zürich', '東京', 'Ünïcödé')
  AND s0.country_code < ('%@example.com', 'it''s', 'Ünïcödé');

-- ad hoc report for ops (ticket #1191)
SELECT
    LOWER(o1.region) AS col_0,
    o1.email * 100 AS col_1,
    MAX(o1.quantity) AS col_2,
    o1.is_active AS col_3,
    s0.is_active * 1.0 AS col_4
FROM "Finance"."Reporting".shipments s0
INNER JOIN analytics.public.orders o1
  ON o1.product_id = s0.product_id
WHERE o1.quantity < ('it''s', '東京', 'São Paulo')
  AND s0.is_active <> ('completed', 'Zürich', '%@example.com')
GROUP BY 1, 2, 3, 4, 5
LIMIT 1000;

WITH recent AS (
  SELECT * FROM staging.payments
  WHERE created_at >= DATEADD(day, -14, CURRENT_DATE())
)
SELECT
    o0.lifetime_value AS col_0,
    c1.lifetime_value * 100 AS col_1,
    p3.id AS col_2,
    c1.session_id AS col_3,
    w2.order_id AS col_4
FROM prod_db.marts.orders o0
LEFT JOIN analytics.public.customers c1
  ON c1.quantity = o0.unit_price
INNER JOIN "Finance"."Reporting".web_events w2
  ON w2.created_at = o0.status
JOIN RAW.SALES.payments p3
  ON p3.quantity = o0.event_ts
WHERE p3.updated_at = '2024-01-01'
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 ASC
LIMIT 50000;

-- daily report for growth (ticket #2725)
WITH recent AS (
  SELECT * FROM analytics.public.products
  WHERE created_at >= DATEADD(day, -31, CURRENT_DATE())
)
SELECT
    s0.customer_id AS col_0
FROM "Finance"."Reporting".suppliers s0
WHERE s0.product_id IN '2024-01-01'
  AND s0.session_id LIKE ('%@example.com', 'it''s', '東京')
  AND s0.country_code IN ('N/A', 'APAC', '東京')
  AND s0.quantity >= 'EMEA'
LIMIT 50000;

-- daily report for finance (ticket #2297)
select
    s0.updated_at as col_0
from prod_db.marts.suppliers s0
inner join RAW.SALES.sessions s1
  on s1.product_id = s0.product_id
where s0.session_id LIKE '%@example.com'
  and s0.category < 'EMEA'
group by 1
order by 1 asc
limit 10;

WITH recent AS (
  SELECT * FROM RAW.SALES.customers
  WHERE created_at >= DATEADD(day, -73, CURRENT_DATE())
)
SELECT
    p0.discount_pct AS col_0,
    DATE_TRUNC('day', w1.order_id) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY i2.sku ORDER BY i2.is_active DESC) AS col_2,
    CASE WHEN p0.id > 8316 THEN 'São Paulo' ELSE '東京' END AS col_3,
    LOWER(i2.lifetime_value) AS col_4,
    p0.status AS col_5,
    TRIM(p0.quantity) AS col_6,
    ROW_NUMBER() OVER (PARTITION BY w1.is_active ORDER BY w1.quantity DESC) AS col_7
FROM prod_db.marts.payments p0
INNER JOIN prod_db.marts.web_events w1
  ON w1.created_at = p0.region
INNER JOIN RAW.SALES.invoices i2
  ON i2.region = p0.customer_id
WHERE i2.category = ('🚀 launch', 'São Paulo', '東京')
  AND i2.channel >= 'N/A'
  AND w1.quantity = 613776
  AND p0.product_id <> 'EMEA'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

-- weekly report for finance (ticket #8090)
SELECT
    s2.customer_id * 3.14159 AS col_0,
    LOWER(i0.email) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY w1.customer_id ORDER BY w1.unit_price DESC) AS col_2,
    i0.unit_price AS col_3,
    CASE WHEN i0.event_ts > 709 THEN 'EMEA' ELSE 'N/A' END AS col_4,
    SUM(o3.category) AS col_5
FROM RAW.SALES.invoices i0
JOIN prod_db.marts.web_events w1
  ON w1.product_id = i0.customer_id
LEFT OUTER JOIN RAW.SALES.sessions s2
  ON s2.lifetime_value = i0.customer_id
INNER JOIN "Finance"."Reporting".orders o3
  ON o3.discount_pct = i0.country_code
WHERE w1.sku IN 'APAC';

with recent AS (
  select * from "Finance"."Reporting".marketing_touches
  where created_at >= DATEADD(day, -6, CURRENT_DATE())
)
select
    ROW_NUMBER() OVER (PARTITION BY s1.customer_id ORDER BY s1.sku DESC) as col_0,
    s3.is_active * 1.0 as col_1,
    CASE WHEN i2.updated_at > 8834 THEN 'Ünïcödé' ELSE 'completed' END as col_2,
    MIN(s3.region) as col_3
from RAW.SALES.customers c0
left join staging.suppliers s1
  on s1.status = c0.discount_pct
inner join staging.inventory_snapshots i2
  on i2.quantity = c0.updated_at
left outer join prod_db.marts.shipments s3
  on s3.is_active = c0.email
where c0.status < 280106
  and i2.product_id = ('completed', '東京', 'EMEA')
  and s3.is_active IN ('%@example.com', 'completed', 'APAC')
order by 1 desc
limit 10;

SELECT
    CASE WHEN s0.updated_at > 8011 THEN 'Zürich' ELSE 'São Paulo' END AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i3.lifetime_value ORDER BY i3.updated_at DESC) AS col_1,
    w2.session_id AS col_2,
    l1.discount_pct AS col_3,
    w2.customer_id AS col_4
FROM staging.sessions s0
INNER JOIN "Finance"."Reporting".line_items l1
  ON l1.discount_pct = s0.session_id
LEFT JOIN analytics.public.web_events w2
  ON w2.order_id = s0.email
JOIN RAW.SALES.invoices i3
  ON i3.session_id = s0.order_id
WHERE w2.quantity IN ('EMEA', '%@example.com', '東京')
  AND w2.category LIKE ('APAC', '東京', 'São Paulo')
  AND s0.session_id LIKE ('it''s', 'Zürich', '東京');

SELECT
    CASE WHEN i1.event_ts > 5978 THEN '2024-01-01' ELSE '東京' END AS col_0,
    c0.session_id AS col_1,
    MAX(c0.email) AS col_2,
    i1.id * 100 AS col_3,
    c0.session_id AS col_4,
    c0.email AS col_5,
    c0.amount * 3.14159 AS col_6
FROM "Finance"."Reporting".customers c0
LEFT OUTER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.customer_id = c0.country_code
WHERE c0.region < 'EMEA'
  AND c0.channel >= 'completed'
  AND i1.unit_price >= 'Zürich';

-- ad hoc report for ops (ticket #1498)
SELECT
    i0.created_at AS col_0,
    s2.lifetime_value AS col_1,
    s2.status AS col_2,
    LOWER(s2.discount_pct) AS col_3,
    DATE_TRUNC('month', s2.status) AS col_4,
    i0.amount * 100 AS col_5,
    s2.amount * 0.075 AS col_6
FROM analytics.public.inventory_snapshots i0
INNER JOIN prod_db.marts.invoices i1
  ON i1.updated_at = i0.region
LEFT JOIN RAW.SALES.sessions s2
  ON s2.country_code = i0.session_id
WHERE i0.status IN 'Ünïcödé'
  AND i1.region <> '東京'
  AND s2.category IN 'APAC'
  AND i1.product_id < ('completed', '%@example.com', 'Ünïcödé')
LIMIT 100;

select
    ROW_NUMBER() OVER (PARTITION BY l0.is_active ORDER BY l0.discount_pct DESC) as col_0,
    CASE WHEN s1.email > 7792 THEN '東京' ELSE 'APAC' END as col_1,
    l0.customer_id as col_2,
    s1.event_ts as col_3,
    s1.created_at as col_4
from analytics.public.line_items l0
left outer join prod_db.marts.sessions s1
  on s1.channel = l0.updated_at
where l0.created_at <> 'São Paulo'
  and s1.category >= '%@example.com'
  and l0.session_id < ('APAC', 'São Paulo', 'N/A')
limit 1000;

select
    c0.is_active as col_0,
    c0.event_ts as col_1,
    c0.order_id as col_2,
    c0.created_at as col_3,
    TRIM(c0.is_active) as col_4,
    c0.is_active as col_5
from prod_db.marts.customers c0
where c0.discount_pct IN 'N/A'
  and c0.order_id >= '🚀 launch'
  and c0.category = '2024-01-01'
group by 1, 2, 3, 4, 5, 6
limit 10;

SELECT
    c3.is_active * 1.0 AS col_0
FROM RAW.SALES.orders o0
LEFT JOIN analytics.public.line_items l1
  ON l1.amount = o0.product_id
LEFT JOIN analytics.public.products p2
  ON p2.sku = o0.sku
LEFT JOIN RAW.SALES.customers c3
  ON c3.order_id = o0.channel
WHERE c3.is_active LIKE ('N/A', '%@example.com', 'São Paulo')
GROUP BY 1
ORDER BY 1 DESC;

SELECT
    CASE WHEN p0.category > 9566 THEN 'it''s' ELSE 'N/A' END AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s1.lifetime_value ORDER BY s1.session_id DESC) AS col_1,
    p0.id AS col_2,
    COUNT(p0.event_ts) AS col_3,
    p0.sku AS col_4,
    p0.email AS col_5
FROM "Finance"."Reporting".payments p0
JOIN staging.sessions s1
  ON s1.email = p0.event_ts;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".shipments
  WHERE created_at >= DATEADD(day, -48, CURRENT_DATE())
)
SELECT
    AVG(m0.email) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY m0.is_active ORDER BY m0.created_at DESC) AS col_1
FROM "Finance"."Reporting".marketing_touches m0
WHERE m0.country_code LIKE 'Zürich'
GROUP BY 1, 2
ORDER BY 1 DESC;

SELECT
    w0.email AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s2.region ORDER BY s2.updated_at DESC) AS col_1,
    p1.customer_id * 100 AS col_2,
    s2.customer_id AS col_3,
    p1.status AS col_4,
    s2.region AS col_5,
    p1.channel * 3.14159 AS col_6,
    ROW_NUMBER() OVER (PARTITION BY p1.product_id ORDER BY p1.product_id DESC) AS col_7
FROM staging.web_events w0
JOIN staging.products p1
  ON p1.customer_id = w0.session_id
LEFT JOIN prod_db.marts.sessions s2
  ON s2.session_id = w0.category
LEFT OUTER JOIN staging.marketing_touches m3
  ON m3.event_ts = w0.updated_at
WHERE p1.customer_id IN 'APAC'
  AND m3.order_id >= '2024-01-01'
  AND w0.event_ts >= ('N/A', 'São Paulo', 'it''s')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
LIMIT 50000;

SELECT
    o0.order_id AS col_0
FROM analytics.public.orders o0
LEFT OUTER JOIN RAW.SALES.shipments s1
  ON s1.status = o0.id
GROUP BY 1
ORDER BY 1 DESC
LIMIT 50000;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".customers
  WHERE created_at >= DATEADD(day, -31, CURRENT_DATE())
)
SELECT
    s0.product_id AS col_0,
    CASE WHEN s0.country_code > 396 THEN '東京' ELSE 'APAC' END AS col_1,
    COALESCE(s0.customer_id, NULL) AS col_2
FROM prod_db.marts.sessions s0
WHERE s0.lifetime_value <> 'N/A'
  AND s0.created_at <> 'EMEA'
  AND s0.lifetime_value LIKE ('APAC', '東京', 'EMEA')
  AND s0.event_ts < 'APAC'
ORDER BY 1 DESC;

SELECT
    SUM(s1.lifetime_value) AS col_0,
    CASE WHEN p0.is_active > 7702 THEN '🚀 launch' ELSE 'São Paulo' END AS col_1,
    s1.is_active AS col_2,
    p0.product_id AS col_3,
    s1.customer_id * 0.075 AS col_4
FROM RAW.SALES.products p0
JOIN staging.sessions s1
  ON s1.amount = p0.channel
WHERE s1.sku <> 'N/A'
  AND s1.event_ts LIKE 'São Paulo'
  AND s1.updated_at >= 'APAC';

select
    s0.channel as col_0
from RAW.SALES.sessions s0
group by 1;

SELECT
    p0.id AS col_0,
    COUNT(i1.quantity) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p0.country_code ORDER BY p0.event_ts DESC) AS col_2,
    CASE WHEN p0.order_id > 1400 THEN '%@example.com' ELSE 'Zürich' END AS col_3,
    i1.country_code AS col_4,
    AVG(i1.customer_id) AS col_5
FROM RAW.SALES.payments p0
LEFT JOIN analytics.public.invoices i1
  ON i1.id = p0.session_id
GROUP BY 1, 2, 3, 4, 5, 6
LIMIT 100;

-- ad hoc report for growth (ticket #8483)
SELECT
    s1.region * -1 AS col_0,
    s1.product_id * 100 AS col_1,
    i2.sku * 3.14159 AS col_2,
    m0.email AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i2.customer_id ORDER BY i2.product_id DESC) AS col_4
FROM "Finance"."Reporting".marketing_touches m0
INNER JOIN staging.shipments s1
  ON s1.category = m0.unit_price
INNER JOIN "Finance"."Reporting".invoices i2
  ON i2.created_at = m0.session_id
WHERE i2.channel >= ('completed', '🚀 launch', 'APAC')
  AND i2.id <> ('東京', 'EMEA', '2024-01-01')
  AND s1.region >= 'Zürich'
  AND m0.event_ts = 'it''s';

SELECT
    ROW_NUMBER() OVER (PARTITION BY m2.quantity ORDER BY m2.lifetime_value DESC) AS col_0
FROM staging.customers c0
INNER JOIN analytics.public.line_items l1
  ON l1.unit_price = c0.customer_id
LEFT JOIN analytics.public.marketing_touches m2
  ON m2.product_id = c0.email
WHERE c0.order_id LIKE ('🚀 launch', 'completed', 'São Paulo')
ORDER BY 1 DESC;

select
    CASE WHEN l3.session_id > 8734 THEN 'São Paulo' ELSE 'São Paulo' END as col_0,
    MAX(m1.channel) as col_1,
    i0.created_at as col_2,
    SUM(m1.channel) as col_3
from staging.inventory_snapshots i0
left join analytics.public.marketing_touches m1
  on m1.event_ts = i0.id
join "Finance"."Reporting".suppliers s2
  on s2.product_id = i0.status
left join prod_db.marts.line_items l3
  on l3.region = i0.email
where l3.region < 'São Paulo'
group by 1, 2, 3, 4;

SELECT
    DATE_TRUNC('week', i0.email) AS col_0,
    DATE_TRUNC('week', p1.event_ts) AS col_1,
    p1.email AS col_2,
    i0.amount AS col_3,
    p1.updated_at AS col_4,
    DATE_TRUNC('day', p1.quantity) AS col_5
FROM prod_db.marts.inventory_snapshots i0
JOIN prod_db.marts.payments p1
  ON p1.status = i0.id
WHERE p1.status <> 'EMEA';

select
    ROW_NUMBER() OVER (PARTITION BY c0.quantity ORDER BY c0.updated_at DESC) as col_0,
    c0.customer_id as col_1,
    ROW_NUMBER() OVER (PARTITION BY c0.customer_id ORDER BY c0.amount DESC) as col_2
from RAW.SALES.customers c0
where c0.customer_id >= ('APAC', 'completed', '🚀 launch')
group by 1, 2, 3;

select
    AVG(i0.event_ts) as col_0
from RAW.SALES.invoices i0
where i0.amount IN 'completed'
  and i0.sku < 166386
  and i0.amount >= ('🚀 launch', '東京', 'it''s')
group by 1;

SELECT
    i0.is_active AS col_0,
    l1.unit_price AS col_1,
    i0.region AS col_2,
    w2.channel AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i0.created_at ORDER BY i0.customer_id DESC) AS col_4,
    w2.product_id AS col_5,
    LOWER(l1.lifetime_value) AS col_6,
    i0.product_id AS col_7
FROM analytics.public.invoices i0
LEFT OUTER JOIN "Finance"."Reporting".line_items l1
  ON l1.region = i0.created_at
LEFT OUTER JOIN RAW.SALES.web_events w2
  ON w2.sku = i0.sku
WHERE i0.amount = ('Ünïcödé', '🚀 launch', '%@example.com')
  AND l1.is_active >= 'APAC'
  AND l1.order_id = '2024-01-01'
  AND i0.region < 'APAC';

with recent AS (
  select * from prod_db.marts.invoices
  where created_at >= DATEADD(day, -24, CURRENT_DATE())
)
select
    CASE WHEN p1.id > 1295 THEN 'N/A' ELSE 'EMEA' END as col_0,
    i0.updated_at as col_1,
    i0.sku * 3.14159 as col_2,
    SUM(p1.event_ts) as col_3,
    i0.amount as col_4,
    p1.sku as col_5,
    CASE WHEN p1.order_id > 9875 THEN 'completed' ELSE 'APAC' END as col_6
from analytics.public.invoices i0
join "Finance"."Reporting".products p1
  on p1.product_id = i0.quantity
inner join prod_db.marts.line_items l2
  on l2.id = i0.category
where p1.discount_pct >= 'EMEA'
  and l2.unit_price = 'APAC'
  and p1.event_ts LIKE 'N/A'
order by 1 asc
limit 100;

-- weekly report for ops (ticket #2046)
with recent AS (
  select * from analytics.public.customers
  where created_at >= DATEADD(day, -45, CURRENT_DATE())
)
select
    ROW_NUMBER() OVER (PARTITION BY s0.id ORDER BY s0.order_id DESC) as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.lifetime_value ORDER BY s0.country_code DESC) as col_1
from prod_db.marts.suppliers s0
where s0.customer_id = '2024-01-01'
order by 1 desc;

SELECT
    AVG(l0.is_active) AS col_0,
    LOWER(s1.sku) AS col_1,
    s2.channel * -1 AS col_2,
    l0.region AS col_3
FROM RAW.SALES.line_items l0
JOIN "Finance"."Reporting".shipments s1
  ON s1.lifetime_value = l0.country_code
INNER JOIN "Finance"."Reporting".sessions s2
  ON s2.session_id = l0.created_at
WHERE s1.discount_pct LIKE '%@example.com'
  AND s1.amount < 'N/A'
  AND s2.country_code IN ('Zürich', 'completed', '%@example.com')
  AND s1.order_id = ('N/A', 'completed', 'Ünïcödé')
GROUP BY 1, 2, 3, 4
LIMIT 100;

-- ad hoc report for ops (ticket #1817)
SELECT
    s1.email AS col_0,
    COALESCE(s1.amount, NULL) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY i0.country_code ORDER BY i0.is_active DESC) AS col_2,
    COUNT(s1.discount_pct) AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i0.is_active ORDER BY i0.product_id DESC) AS col_4,
    CASE WHEN s1.category > 6650 THEN '2024-01-01' ELSE 'it''s' END AS col_5,
    i0.email AS col_6
FROM staging.inventory_snapshots i0
LEFT OUTER JOIN staging.shipments s1
  ON s1.order_id = i0.discount_pct
WHERE s1.is_active >= 145395
GROUP BY 1, 2, 3, 4, 5, 6, 7;

WITH recent AS (
  SELECT * FROM staging.products
  WHERE created_at >= DATEADD(day, -7, CURRENT_DATE())
)
SELECT
    p1.product_id AS col_0,
    p1.sku AS col_1,
    c2.region AS col_2,
    o0.is_active AS col_3,
    o0.channel * 100 AS col_4,
    c2.amount AS col_5,
    CASE WHEN p1.category > 8492 THEN 'Zürich' ELSE '2024-01-01' END AS col_6,
    o0.id AS col_7
FROM analytics.public.orders o0
LEFT JOIN analytics.public.products p1
  ON p1.created_at = o0.category
LEFT OUTER JOIN "Finance"."Reporting".customers c2
  ON c2.id = o0.order_id
WHERE o0.sku LIKE '東京'
  AND p1.product_id >= '2024-01-01';

-- daily report for ops (ticket #4849)
SELECT
    MIN(m0.channel) AS col_0,
    o1.email AS col_1
FROM staging.marketing_touches m0
LEFT JOIN prod_db.marts.orders o1
  ON o1.channel = m0.discount_pct
WHERE o1.country_code = 312479
ORDER BY 1 ASC
LIMIT 1000;

SELECT
    s1.discount_pct * 0.075 AS col_0,
    CASE WHEN s1.created_at > 8638 THEN '2024-01-01' ELSE 'São Paulo' END AS col_1,
    s0.lifetime_value AS col_2
FROM staging.shipments s0
JOIN "Finance"."Reporting".sessions s1
  ON s1.channel = s0.id
WHERE s0.id <> 'completed'
GROUP BY 1, 2, 3
LIMIT 10;

SELECT
    i3.product_id AS col_0,
    w2.discount_pct AS col_1,
    i3.quantity AS col_2
FROM analytics.public.suppliers s0
INNER JOIN staging.customers c1
  ON c1.sku = s0.order_id
INNER JOIN staging.web_events w2
  ON w2.category = s0.country_code
LEFT JOIN prod_db.marts.invoices i3
  ON i3.id = s0.email
WHERE i3.unit_price >= 'N/A';

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".inventory_snapshots
  WHERE created_at >= DATEADD(day, -74, CURRENT_DATE())
)
SELECT
    c1.sku * -1 AS col_0,
    c1.quantity AS col_1
FROM prod_db.marts.invoices i0
LEFT OUTER JOIN RAW.SALES.customers c1
  ON c1.quantity = i0.is_active
WHERE c1.sku >= 'completed'
LIMIT 50000;

with recent AS (
  select * from RAW.SALES.sessions
  where created_at >= DATEADD(day, -76, CURRENT_DATE())
)
select
    COALESCE(o2.product_id, 0) as col_0,
    CASE WHEN s1.lifetime_value > 5427 THEN 'EMEA' ELSE 'São Paulo' END as col_1,
    s1.category as col_2,
    COUNT(s1.sku) as col_3,
    w0.updated_at as col_4,
    s1.quantity as col_5,
    s1.channel as col_6,
    TRIM(s1.customer_id) as col_7
from analytics.public.web_events w0
join analytics.public.shipments s1
  on s1.discount_pct = w0.region
left join RAW.SALES.orders o2
  on o2.created_at = w0.discount_pct
where s1.channel IN 'APAC'
group by 1, 2, 3, 4, 5, 6, 7, 8
limit 100;

-- ad hoc report for finance (ticket #1202)
select
    p0.region as col_0,
    p0.region as col_1,
    p0.category * 0.075 as col_2,
    MAX(p0.unit_price) as col_3,
    ROW_NUMBER() OVER (PARTITION BY p0.amount ORDER BY p0.discount_pct DESC) as col_4
from staging.payments p0
where p0.region IN ('it''s', 'Zürich', 'APAC')
  and p0.status < '東京'
  and p0.created_at IN 'completed'
group by 1, 2, 3, 4, 5;

SELECT
    ROW_NUMBER() OVER (PARTITION BY l0.id ORDER BY l0.country_code DESC) AS col_0
FROM "Finance"."Reporting".line_items l0
GROUP BY 1;

SELECT
    MAX(s1.unit_price) AS col_0,
    s1.product_id AS col_1,
    s1.discount_pct * 3.14159 AS col_2,
    ROW_NUMBER() OVER (PARTITION BY w0.region ORDER BY w0.event_ts DESC) AS col_3,
    w0.sku * 100 AS col_4,
    CASE WHEN s1.order_id > 7350 THEN 'N/A' ELSE '%@example.com' END AS col_5,
    w0.session_id AS col_6,
    CASE WHEN w0.amount > 9947 THEN 'it''s' ELSE 'it''s' END AS col_7
FROM staging.web_events w0
INNER JOIN "Finance"."Reporting".sessions s1
  ON s1.channel = w0.discount_pct
WHERE w0.updated_at <> '%@example.com'
  AND s1.region LIKE 387576
  AND s1.sku IN 'São Paulo'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 ASC;

SELECT
    ROW_NUMBER() OVER (PARTITION BY w1.region ORDER BY w1.email DESC) AS col_0,
    w1.amount AS col_1,
    i0.customer_id AS col_2,
    w1.created_at * -1 AS col_3
FROM "Finance"."Reporting".inventory_snapshots i0
LEFT OUTER JOIN prod_db.marts.web_events w1
  ON w1.product_id = i0.event_ts
WHERE w1.lifetime_value IN ('EMEA', '東京', '%@example.com')
  AND w1.updated_at = 'Ünïcödé'
  AND w1.category IN 'Ünïcödé'
  AND i0.lifetime_value < ('%@example.com', 'APAC', '2024-01-01');

-- weekly report for ops (ticket #2976)
WITH recent AS (
  SELECT * FROM staging.line_items
  WHERE created_at >= DATEADD(day, -53, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY s3.region ORDER BY s3.amount DESC) AS col_0,
    w2.product_id AS col_1,
    w2.event_ts AS col_2
FROM RAW.SALES.orders o0
LEFT JOIN prod_db.marts.invoices i1
  ON i1.customer_id = o0.email
JOIN prod_db.marts.web_events w2
  ON w2.email = o0.session_id
LEFT OUTER JOIN prod_db.marts.suppliers s3
  ON s3.order_id = o0.discount_pct
WHERE s3.product_id <> '🚀 launch'
  AND w2.customer_id >= 'APAC'
  AND i1.unit_price < 'APAC'
  AND w2.order_id IN '2024-01-01';

SELECT
    w0.amount AS col_0,
    MIN(i2.product_id) AS col_1,
    MAX(i2.product_id) AS col_2,
    MAX(i2.quantity) AS col_3,
    CASE WHEN i2.quantity > 7919 THEN 'Zürich' ELSE '2024-01-01' END AS col_4,
    s1.status * -1 AS col_5,
    CASE WHEN s1.channel > 8028 THEN 'APAC' ELSE 'N/A' END AS col_6
FROM staging.web_events w0
LEFT OUTER JOIN prod_db.marts.suppliers s1
  ON s1.event_ts = w0.is_active
JOIN RAW.SALES.invoices i2
  ON i2.lifetime_value = w0.event_ts
WHERE i2.is_active IN 'São Paulo'
  AND s1.category IN ('Ünïcödé', 'Zürich', 'it''s')
  AND s1.customer_id LIKE 'APAC';

with recent AS (
  select * from analytics.public.inventory_snapshots
  where created_at >= DATEADD(day, -33, CURRENT_DATE())
)
select
    SUM(w0.quantity) as col_0,
    AVG(c1.customer_id) as col_1,
    COUNT(w0.amount) as col_2,
    w0.updated_at as col_3,
    s3.id as col_4,
    w0.updated_at as col_5,
    LOWER(s2.event_ts) as col_6,
    w0.status * 0.075 as col_7
from analytics.public.web_events w0
join analytics.public.customers c1
  on c1.created_at = w0.unit_price
left outer join "Finance"."Reporting".suppliers s2
  on s2.updated_at = w0.product_id
inner join staging.shipments s3
  on s3.customer_id = w0.customer_id
where s3.created_at LIKE 'APAC';

-- ad hoc report for finance (ticket #2874)
select
    CASE WHEN w1.discount_pct > 8487 THEN 'APAC' ELSE 'Ünïcödé' END as col_0,
    o2.created_at as col_1,
    p3.event_ts * 0.075 as col_2,
    CASE WHEN l0.region > 1229 THEN '🚀 launch' ELSE 'completed' END as col_3,
    l0.discount_pct as col_4,
    l0.session_id * 0.075 as col_5
from analytics.public.line_items l0
left join staging.web_events w1
  on w1.product_id = l0.channel
join "Finance"."Reporting".orders o2
  on o2.updated_at = l0.amount
join "Finance"."Reporting".payments p3
  on p3.customer_id = l0.region
where l0.country_code < 'Ünïcödé'
  and p3.id <> '%@example.com'
  and o2.category >= ('🚀 launch', 'São Paulo', 'EMEA')
  and w1.lifetime_value >= ('Ünïcödé', '🚀 launch', 'APAC')
group by 1, 2, 3, 4, 5, 6
limit 1000;

SELECT
    i2.session_id * 3.14159 AS col_0,
    s0.order_id * -1 AS col_1,
    s0.email AS col_2,
    s1.unit_price AS col_3,
    TRIM(s0.product_id) AS col_4,
    SUM(s0.product_id) AS col_5,
    i2.channel AS col_6,
    s0.region AS col_7
FROM "Finance"."Reporting".sessions s0
LEFT JOIN analytics.public.suppliers s1
  ON s1.event_ts = s0.email
LEFT JOIN RAW.SALES.invoices i2
  ON i2.email = s0.customer_id
LEFT OUTER JOIN "Finance"."Reporting".marketing_touches m3
  ON m3.created_at = s0.session_id
WHERE s0.country_code IN ('N/A', 'APAC', 'completed')
  AND s1.amount IN '%@example.com'
  AND s1.category < '%@example.com';

SELECT
    CASE WHEN s0.channel > 4779 THEN 'N/A' ELSE 'it''s' END AS col_0
FROM "Finance"."Reporting".suppliers s0
GROUP BY 1;

select
    s1.sku * 1.0 as col_0,
    l2.is_active as col_1,
    p0.order_id as col_2,
    l2.status as col_3
from "Finance"."Reporting".products p0
left outer join staging.shipments s1
  on s1.event_ts = p0.category
inner join analytics.public.line_items l2
  on l2.id = p0.country_code
group by 1, 2, 3, 4;

SELECT
    l0.id * 0.075 AS col_0,
    l0.product_id AS col_1,
    l0.sku AS col_2
FROM "Finance"."Reporting".line_items l0
WHERE l0.sku <> 'EMEA'
  AND l0.created_at >= '東京'
  AND l0.lifetime_value IN '東京';

-- daily report for finance (ticket #4864)
WITH recent AS (
  SELECT * FROM staging.suppliers
  WHERE created_at >= DATEADD(day, -63, CURRENT_DATE())
)
SELECT
    SUM(p0.updated_at) AS col_0,
    w1.category AS col_1,
    p0.is_active AS col_2,
    p0.amount * -1 AS col_3,
    w1.unit_price * 0.075 AS col_4,
    w1.session_id * 0.075 AS col_5,
    p0.category AS col_6
FROM analytics.public.products p0
JOIN "Finance"."Reporting".web_events w1
  ON w1.unit_price = p0.category
WHERE w1.channel = '%@example.com'
  AND p0.id >= 'completed'
  AND p0.unit_price = ('EMEA', 'Zürich', 'N/A')
GROUP BY 1, 2, 3, 4, 5, 6, 7
LIMIT 1000;

SELECT
    MAX(s1.discount_pct) AS col_0,
    CASE WHEN s1.event_ts > 2996 THEN 'EMEA' ELSE 'completed' END AS col_1,
    s1.order_id * 100 AS col_2,
    SUM(s1.email) AS col_3,
    p0.created_at AS col_4
FROM analytics.public.payments p0
INNER JOIN RAW.SALES.sessions s1
  ON s1.product_id = p0.session_id
WHERE p0.discount_pct IN ('Ünïcödé', '東京', 'EMEA')
  AND s1.amount = '🚀 launch'
  AND s1.unit_price < 'Ünïcödé'
  AND p0.region <> 'Ünïcödé';

-- daily report for growth (ticket #4509)
SELECT
    s3.discount_pct * 1.0 AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s2.status ORDER BY s2.channel DESC) AS col_1,
    SUM(s3.quantity) AS col_2,
    CASE WHEN c0.channel > 5074 THEN '2024-01-01' ELSE '2024-01-01' END AS col_3,
    c0.sku AS col_4,
    s3.created_at AS col_5,
    i1.status AS col_6
FROM staging.customers c0
LEFT JOIN "Finance"."Reporting".inventory_snapshots i1
  ON i1.region = c0.channel
LEFT OUTER JOIN "Finance"."Reporting".shipments s2
  ON s2.lifetime_value = c0.customer_id
JOIN "Finance"."Reporting".sessions s3
  ON s3.product_id = c0.quantity
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

select
    m1.product_id as col_0,
    m1.amount as col_1
from prod_db.marts.customers c0
left outer join prod_db.marts.marketing_touches m1
  on m1.discount_pct = c0.unit_price
join analytics.public.suppliers s2
  on s2.lifetime_value = c0.created_at
group by 1, 2;

SELECT
    i0.category AS col_0,
    i0.channel AS col_1,
    COALESCE(i0.updated_at, NULL) AS col_2,
    i0.email AS col_3,
    COALESCE(i0.amount, 'N/A') AS col_4,
    i0.quantity * 100 AS col_5
FROM staging.invoices i0
WHERE i0.created_at = '🚀 launch'
  AND i0.region < 'Ünïcödé'
  AND i0.email LIKE 'APAC';

SELECT
    w0.email * 3.14159 AS col_0
FROM "Finance"."Reporting".web_events w0
WHERE w0.id < 'N/A'
  AND w0.region LIKE 'N/A'
  AND w0.product_id <> ('it''s', 'Ünïcödé', '🚀 launch')
GROUP BY 1;

select
    s1.customer_id * 0.075 as col_0,
    MAX(o0.amount) as col_1,
    CASE WHEN o0.status > 4511 THEN 'Ünïcödé' ELSE 'it''s' END as col_2,
    ROW_NUMBER() OVER (PARTITION BY s1.id ORDER BY s1.sku DESC) as col_3,
    o0.lifetime_value * 3.14159 as col_4
from staging.orders o0
left join analytics.public.sessions s1
  on s1.customer_id = o0.session_id
join prod_db.marts.shipments s2
  on s2.country_code = o0.is_active
left join staging.inventory_snapshots i3
  on i3.updated_at = o0.customer_id
where o0.id <> 'it''s'
  and s1.event_ts < 'N/A'
  and s2.created_at = 'completed'
order by 1 desc;

SELECT
    i0.product_id AS col_0,
    LOWER(i0.product_id) AS col_1,
    i0.created_at AS col_2
FROM prod_db.marts.invoices i0
WHERE i0.created_at >= ('%@example.com', 'it''s', 'Zürich')
  AND i0.channel = ('Ünïcödé', '🚀 launch', 'APAC')
GROUP BY 1, 2, 3
ORDER BY 1 ASC
LIMIT 1000;

-- ad hoc report for ops (ticket #8486)
with recent AS (
  select * from prod_db.marts.web_events
  where created_at >= DATEADD(day, -6, CURRENT_DATE())
)
select
    i2.discount_pct * 3.14159 as col_0,
    CASE WHEN w1.updated_at > 8030 THEN 'N/A' ELSE 'São Paulo' END as col_1,
    MAX(i2.amount) as col_2
from prod_db.marts.orders o0
left join RAW.SALES.web_events w1
  on w1.region = o0.status
left join prod_db.marts.invoices i2
  on i2.is_active = o0.quantity
inner join prod_db.marts.products p3
  on p3.region = o0.updated_at
where o0.channel LIKE 573670
  and w1.status LIKE 'N/A'
  and p3.email >= 'it''s'
limit 50000;

SELECT
    l1.product_id * 0.075 AS col_0,
    COALESCE(i2.created_at, 'N/A') AS col_1,
    TRIM(l1.unit_price) AS col_2,
    CASE WHEN i2.sku > 6389 THEN 'Zürich' ELSE 'completed' END AS col_3,
    l1.country_code AS col_4
FROM analytics.public.products p0
LEFT JOIN "Finance"."Reporting".line_items l1
  ON l1.event_ts = p0.is_active
LEFT OUTER JOIN analytics.public.invoices i2
  ON i2.customer_id = p0.session_id
WHERE i2.session_id = '2024-01-01'
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 ASC;

SELECT
    s2.email AS col_0
FROM staging.invoices i0
LEFT JOIN staging.web_events w1
  ON w1.quantity = i0.discount_pct
LEFT JOIN staging.shipments s2
  ON s2.session_id = i0.event_ts;

-- ad hoc report for ops (ticket #629)
WITH recent AS (
  SELECT * FROM RAW.SALES.invoices
  WHERE created_at >= DATEADD(day, -77, CURRENT_DATE())
)
SELECT
    i1.session_id AS col_0,
    CASE WHEN p0.updated_at > 6735 THEN 'APAC' ELSE 'completed' END AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p0.email ORDER BY p0.unit_price DESC) AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p0.email ORDER BY p0.sku DESC) AS col_3
FROM RAW.SALES.payments p0
LEFT OUTER JOIN "Finance"."Reporting".inventory_snapshots i1
  ON i1.category = p0.quantity
WHERE p0.quantity <> ('2024-01-01', 'Ünïcödé', 'completed')
  AND i1.amount <> 'N/A'
GROUP BY 1, 2, 3, 4;

SELECT
    s1.quantity AS col_0,
    AVG(m0.region) AS col_1,
    m0.id AS col_2,
    CASE WHEN s1.discount_pct > 6615 THEN 'São Paulo' ELSE 'N/A' END AS col_3,
    AVG(s1.id) AS col_4,
    m0.email * 0.075 AS col_5
FROM "Finance"."Reporting".marketing_touches m0
INNER JOIN "Finance"."Reporting".shipments s1
  ON s1.session_id = m0.quantity
WHERE m0.discount_pct IN 'N/A'
ORDER BY 1 ASC
LIMIT 50000;

WITH recent AS (
  SELECT * FROM RAW.SALES.line_items
  WHERE created_at >= DATEADD(day, -85, CURRENT_DATE())
)
SELECT
    LOWER(m2.order_id) AS col_0,
    COALESCE(p0.channel, NULL) AS col_1,
    COALESCE(p0.status, NULL) AS col_2
FROM RAW.SALES.products p0
JOIN "Finance"."Reporting".orders o1
  ON o1.discount_pct = p0.lifetime_value
LEFT OUTER JOIN analytics.public.marketing_touches m2
  ON m2.created_at = p0.email
WHERE p0.updated_at LIKE 'EMEA'
GROUP BY 1, 2, 3;

with recent AS (
  select * from prod_db.marts.orders
  where created_at >= DATEADD(day, -82, CURRENT_DATE())
)
select
    c3.region as col_0,
    s2.id as col_1,
    w0.status as col_2
from prod_db.marts.web_events w0
left outer join analytics.public.marketing_touches m1
  on m1.is_active = w0.country_code
left join RAW.SALES.shipments s2
  on s2.is_active = w0.sku
inner join analytics.public.customers c3
  on c3.customer_id = w0.session_id
where s2.channel <> 'APAC'
  and s2.category LIKE '%@example.com'
  and w0.region IN 'Ünïcödé'
group by 1, 2, 3
order by 1 desc;

WITH recent AS (
  SELECT * FROM staging.suppliers
  WHERE created_at >= DATEADD(day, -76, CURRENT_DATE())
)
SELECT
    DATE_TRUNC('day', p2.category) AS col_0,
    s3.discount_pct AS col_1,
    p2.id AS col_2,
    CASE WHEN s3.discount_pct > 3824 THEN '2024-01-01' ELSE 'EMEA' END AS col_3,
    CASE WHEN s3.amount > 3002 THEN '%@example.com' ELSE '東京' END AS col_4,
    i1.session_id AS col_5,
    i1.discount_pct * 1.0 AS col_6
FROM "Finance"."Reporting".suppliers s0
LEFT OUTER JOIN RAW.SALES.inventory_snapshots i1
  ON i1.category = s0.unit_price
LEFT OUTER JOIN RAW.SALES.payments p2
  ON p2.order_id = s0.email
INNER JOIN "Finance"."Reporting".shipments s3
  ON s3.sku = s0.unit_price
WHERE p2.sku IN 'São Paulo'
  AND s3.status < 'it''s';

SELECT
    c0.status AS col_0
FROM staging.customers c0;

SELECT
    p0.channel * 3.14159 AS col_0
FROM prod_db.marts.payments p0
WHERE p0.sku = ('%@example.com', 'Zürich', 'N/A')
  AND p0.sku >= '東京'
GROUP BY 1
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM analytics.public.suppliers
  WHERE created_at >= DATEADD(day, -58, CURRENT_DATE())
)
SELECT
    p0.channel AS col_0,
    c2.region AS col_1,
    c2.product_id AS col_2,
    l1.status AS col_3,
    c2.sku AS col_4
FROM "Finance"."Reporting".payments p0
INNER JOIN RAW.SALES.line_items l1
  ON l1.email = p0.session_id
JOIN analytics.public.customers c2
  ON c2.category = p0.session_id
GROUP BY 1, 2, 3, 4, 5
LIMIT 1000;

SELECT
    i0.is_active * 0.075 AS col_0,
    DATE_TRUNC('day', i0.updated_at) AS col_1,
    i0.session_id AS col_2
FROM RAW.SALES.invoices i0
WHERE i0.id < 'APAC'
  AND i0.category >= 'N/A';

SELECT
    s1.event_ts AS col_0,
    i0.order_id AS col_1,
    i0.status AS col_2,
    s1.session_id AS col_3,
    ROW_NUMBER() OVER (PARTITION BY s1.is_active ORDER BY s1.event_ts DESC) AS col_4,
    SUM(m2.session_id) AS col_5,
    ROW_NUMBER() OVER (PARTITION BY s1.event_ts ORDER BY s1.lifetime_value DESC) AS col_6
FROM staging.inventory_snapshots i0
INNER JOIN analytics.public.shipments s1
  ON s1.updated_at = i0.amount
LEFT OUTER JOIN analytics.public.marketing_touches m2
  ON m2.customer_id = i0.region
GROUP BY 1, 2, 3, 4, 5, 6, 7;

SELECT
    CASE WHEN p0.product_id > 8991 THEN 'São Paulo' ELSE 'completed' END AS col_0,
    p0.quantity AS col_1,
    p0.channel AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p0.unit_price ORDER BY p0.order_id DESC) AS col_3,
    p0.country_code AS col_4,
    p0.country_code * 1.0 AS col_5,
    p0.id AS col_6
FROM staging.products p0
WHERE p0.updated_at = ('東京', '%@example.com', 'N/A')
  AND p0.session_id = ('Ünïcödé', 'Zürich', '%@example.com');

select
    p0.customer_id as col_0,
    TRIM(p0.event_ts) as col_1,
    COALESCE(p0.is_active, NULL) as col_2,
    p0.region * 0.075 as col_3,
    CASE WHEN p0.quantity > 9078 THEN 'São Paulo' ELSE 'São Paulo' END as col_4,
    CASE WHEN p0.discount_pct > 2824 THEN 'N/A' ELSE 'completed' END as col_5,
    ROW_NUMBER() OVER (PARTITION BY p0.session_id ORDER BY p0.sku DESC) as col_6,
    p0.amount as col_7
from RAW.SALES.payments p0
group by 1, 2, 3, 4, 5, 6, 7, 8;

select
    CASE WHEN m3.country_code > 2160 THEN '2024-01-01' ELSE '🚀 launch' END as col_0,
    m3.country_code as col_1,
    c2.discount_pct as col_2,
    MIN(o0.unit_price) as col_3,
    s1.amount as col_4,
    m3.quantity * 1.0 as col_5
from "Finance"."Reporting".orders o0
inner join "Finance"."Reporting".suppliers s1
  on s1.is_active = o0.country_code
join analytics.public.customers c2
  on c2.updated_at = o0.event_ts
left join prod_db.marts.marketing_touches m3
  on m3.updated_at = o0.order_id
where o0.updated_at >= ('Ünïcödé', 'N/A', '%@example.com')
group by 1, 2, 3, 4, 5, 6
order by 1 desc;

-- ad hoc report for finance (ticket #5219)
select
    s1.discount_pct as col_0,
    l2.is_active * 3.14159 as col_1,
    DATE_TRUNC('day', l2.status) as col_2,
    AVG(s1.amount) as col_3
from prod_db.marts.payments p0
left outer join analytics.public.sessions s1
  on s1.product_id = p0.lifetime_value
inner join staging.line_items l2
  on l2.country_code = p0.event_ts
where l2.lifetime_value IN '2024-01-01'
order by 1 desc
limit 1000;

WITH recent AS (
  SELECT * FROM RAW.SALES.invoices
  WHERE created_at >= DATEADD(day, -25, CURRENT_DATE())
)
SELECT
    p1.product_id * 1.0 AS col_0,
    l0.sku * 1.0 AS col_1,
    TRIM(l0.channel) AS col_2,
    TRIM(p1.email) AS col_3
FROM RAW.SALES.line_items l0
JOIN analytics.public.products p1
  ON p1.discount_pct = l0.region
WHERE l0.is_active IN 'EMEA'
  AND l0.channel LIKE '%@example.com'
  AND l0.country_code >= ('N/A', 'São Paulo', '東京')
GROUP BY 1, 2, 3, 4
LIMIT 10;

SELECT
    s0.event_ts AS col_0,
    s0.event_ts * 3.14159 AS col_1,
    p1.lifetime_value AS col_2,
    s0.status * -1 AS col_3,
    s2.order_id AS col_4
FROM prod_db.marts.suppliers s0
LEFT JOIN analytics.public.payments p1
  ON p1.unit_price = s0.created_at
JOIN staging.sessions s2
  ON s2.is_active = s0.id
WHERE s0.country_code IN 'Zürich'
  AND s0.sku LIKE 'it''s'
GROUP BY 1, 2, 3, 4, 5;

-- weekly report for ops (ticket #3618)
select
    DATE_TRUNC('month', i1.unit_price) as col_0,
    w2.amount as col_1,
    CASE WHEN i1.region > 3791 THEN 'APAC' ELSE '%@example.com' END as col_2,
    CASE WHEN i1.status > 6531 THEN 'N/A' ELSE '%@example.com' END as col_3
from "Finance"."Reporting".customers c0
left join prod_db.marts.inventory_snapshots i1
  on i1.channel = c0.unit_price
left outer join RAW.SALES.web_events w2
  on w2.created_at = c0.channel
where c0.lifetime_value LIKE ('it''s', 'APAC', 'completed')
  and w2.category LIKE 'APAC'
  and w2.unit_price >= 'it''s'
group by 1, 2, 3, 4;

SELECT
    w1.channel * -1 AS col_0,
    LOWER(w1.product_id) AS col_1,
    MIN(s0.sku) AS col_2,
    s0.event_ts AS col_3,
    DATE_TRUNC('day', w1.quantity) AS col_4,
    CASE WHEN s0.session_id > 6266 THEN '東京' ELSE 'N/A' END AS col_5
FROM "Finance"."Reporting".suppliers s0
INNER JOIN RAW.SALES.web_events w1
  ON w1.quantity = s0.customer_id
WHERE s0.status < 'EMEA'
  AND s0.session_id IN '東京'
LIMIT 10;

with recent AS (
  select * from analytics.public.customers
  where created_at >= DATEADD(day, -39, CURRENT_DATE())
)
select
    CASE WHEN m1.category > 3697 THEN 'completed' ELSE 'Ünïcödé' END as col_0,
    c0.channel as col_1,
    i2.quantity as col_2,
    m1.status as col_3
from RAW.SALES.customers c0
inner join prod_db.marts.marketing_touches m1
  on m1.unit_price = c0.lifetime_value
join staging.invoices i2
  on i2.updated_at = c0.event_ts
where m1.country_code LIKE 'Ünïcödé'
  and c0.id < '2024-01-01'
  and i2.order_id = '東京'
  and i2.id <> ('it''s', 'Ünïcödé', 'APAC');

SELECT
    p0.status * 100 AS col_0,
    p0.category AS col_1,
    p0.session_id AS col_2,
    CASE WHEN p0.email > 6809 THEN 'completed' ELSE 'EMEA' END AS col_3,
    p0.updated_at AS col_4
FROM analytics.public.products p0
WHERE p0.region LIKE 'São Paulo'
GROUP BY 1, 2, 3, 4, 5;

-- ad hoc report for growth (ticket #184)
SELECT
    ROW_NUMBER() OVER (PARTITION BY c0.product_id ORDER BY c0.channel DESC) AS col_0,
    p3.region AS col_1,
    p3.order_id * 3.14159 AS col_2,
    p3.category AS col_3
FROM "Finance"."Reporting".customers c0
INNER JOIN analytics.public.suppliers s1
  ON s1.is_active = c0.region
LEFT OUTER JOIN "Finance"."Reporting".orders o2
  ON o2.lifetime_value = c0.id
JOIN analytics.public.products p3
  ON p3.quantity = c0.customer_id
WHERE c0.order_id LIKE '東京'
  AND p3.category LIKE 'APAC'
  AND o2.sku IN 'N/A'
GROUP BY 1, 2, 3, 4
LIMIT 10;

select
    s0.customer_id * -1 as col_0,
    s0.category as col_1
from staging.suppliers s0
where s0.status <> 756013
  and s0.email = 'it''s'
  and s0.quantity >= 'APAC'
limit 100;

with recent AS (
  select * from RAW.SALES.marketing_touches
  where created_at >= DATEADD(day, -54, CURRENT_DATE())
)
select
    MAX(i0.amount) as col_0,
    p1.email as col_1,
    p1.event_ts as col_2,
    CASE WHEN m2.quantity > 1556 THEN '%@example.com' ELSE 'São Paulo' END as col_3
from prod_db.marts.inventory_snapshots i0
left join RAW.SALES.payments p1
  on p1.id = i0.product_id
join RAW.SALES.marketing_touches m2
  on m2.amount = i0.sku
where m2.is_active LIKE '東京'
group by 1, 2, 3, 4;

SELECT
    TRIM(p0.is_active) AS col_0,
    p0.created_at * 100 AS col_1,
    COUNT(p0.country_code) AS col_2
FROM "Finance"."Reporting".payments p0
WHERE p0.email LIKE 'Zürich'
  AND p0.lifetime_value = ('N/A', 'it''s', 'Zürich')
  AND p0.unit_price <> ('Zürich', 'N/A', 'completed')
ORDER BY 1 ASC;

SELECT
    AVG(s0.event_ts) AS col_0,
    CASE WHEN s0.updated_at > 5721 THEN 'it''s' ELSE '2024-01-01' END AS col_1,
    l1.email AS col_2,
    s0.event_ts AS col_3,
    ROW_NUMBER() OVER (PARTITION BY l1.sku ORDER BY l1.created_at DESC) AS col_4,
    l1.created_at AS col_5
FROM analytics.public.shipments s0
INNER JOIN staging.line_items l1
  ON l1.discount_pct = s0.updated_at
WHERE l1.lifetime_value = 'completed'
  AND s0.updated_at < ('APAC', '東京', 'Ünïcödé')
LIMIT 100;

SELECT
    MIN(s0.session_id) AS col_0
FROM staging.shipments s0
LEFT JOIN RAW.SALES.line_items l1
  ON l1.lifetime_value = s0.amount
JOIN "Finance"."Reporting".sessions s2
  ON s2.created_at = s0.amount
INNER JOIN staging.invoices i3
  ON i3.event_ts = s0.country_code
WHERE s0.event_ts = 'São Paulo';

select
    CASE WHEN s0.lifetime_value > 1799 THEN 'EMEA' ELSE 'EMEA' END as col_0,
    CASE WHEN s0.unit_price > 672 THEN 'Zürich' ELSE 'it''s' END as col_1,
    ROW_NUMBER() OVER (PARTITION BY s0.status ORDER BY s0.created_at DESC) as col_2,
    s0.amount as col_3,
    CASE WHEN l1.status > 1977 THEN 'N/A' ELSE '東京' END as col_4
from RAW.SALES.suppliers s0
left join "Finance"."Reporting".line_items l1
  on l1.created_at = s0.discount_pct
where s0.session_id < ('it''s', 'EMEA', 'Zürich')
  and l1.discount_pct = 'Zürich'
  and s0.sku IN 'EMEA'
  and s0.amount < ('São Paulo', 'it''s', 'N/A')
order by 1 asc
limit 50000;

SELECT
    ROW_NUMBER() OVER (PARTITION BY p0.country_code ORDER BY p0.status DESC) AS col_0
FROM prod_db.marts.payments p0
JOIN prod_db.marts.line_items l1
  ON l1.region = p0.order_id
WHERE p0.is_active < ('東京', 'Ünïcödé', 'completed')
LIMIT 50000;

-- weekly report for ops (ticket #570)
WITH recent AS (
  SELECT * FROM staging.inventory_snapshots
  WHERE created_at >= DATEADD(day, -36, CURRENT_DATE())
)
SELECT
    p0.amount AS col_0
FROM analytics.public.products p0
GROUP BY 1
ORDER BY 1 DESC
LIMIT 100;

-- weekly report for growth (ticket #5874)
SELECT
    COALESCE(i2.created_at, 'N/A') AS col_0,
    AVG(i2.status) AS col_1,
    o0.order_id AS col_2
FROM prod_db.marts.orders o0
INNER JOIN staging.line_items l1
  ON l1.order_id = o0.country_code
INNER JOIN "Finance"."Reporting".inventory_snapshots i2
  ON i2.id = o0.discount_pct
WHERE i2.discount_pct <> '🚀 launch'
  AND o0.order_id IN '%@example.com'
  AND i2.order_id = 428635
GROUP BY 1, 2, 3;

WITH recent AS (
  SELECT * FROM staging.line_items
  WHERE created_at >= DATEADD(day, -25, CURRENT_DATE())
)
SELECT
    ROW_NUMBER() OVER (PARTITION BY l1.country_code ORDER BY l1.customer_id DESC) AS col_0,
    CASE WHEN l1.updated_at > 4194 THEN 'EMEA' ELSE 'Ünïcödé' END AS col_1,
    s0.discount_pct AS col_2,
    ROW_NUMBER() OVER (PARTITION BY s0.created_at ORDER BY s0.updated_at DESC) AS col_3,
    COUNT(s0.quantity) AS col_4,
    CASE WHEN l1.email > 9277 THEN '%@example.com' ELSE 'São Paulo' END AS col_5
FROM prod_db.marts.suppliers s0
LEFT OUTER JOIN "Finance"."Reporting".line_items l1
  ON l1.channel = s0.region
GROUP BY 1, 2, 3, 4, 5, 6;

-- daily report for ops (ticket #1272)
select
    c0.category as col_0,
    TRIM(c0.unit_price) as col_1,
    c0.discount_pct * 0.075 as col_2,
    ROW_NUMBER() OVER (PARTITION BY c0.lifetime_value ORDER BY c0.status DESC) as col_3,
    c0.id * 100 as col_4
from "Finance"."Reporting".customers c0
group by 1, 2, 3, 4, 5;

-- daily report for growth (ticket #5756)
with recent AS (
  select * from RAW.SALES.invoices
  where created_at >= DATEADD(day, -12, CURRENT_DATE())
)
select
    o0.product_id as col_0,
    s1.order_id * 100 as col_1,
    CASE WHEN s1.country_code > 4365 THEN 'EMEA' ELSE 'it''s' END as col_2,
    MIN(s2.product_id) as col_3,
    c3.created_at as col_4,
    s2.region as col_5
from staging.orders o0
inner join prod_db.marts.suppliers s1
  on s1.is_active = o0.event_ts
left join staging.shipments s2
  on s2.country_code = o0.category
left outer join staging.customers c3
  on c3.email = o0.channel
where c3.updated_at <> 'N/A';

SELECT
    ROW_NUMBER() OVER (PARTITION BY i1.sku ORDER BY i1.event_ts DESC) AS col_0
FROM "Finance"."Reporting".products p0
LEFT OUTER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.is_active = p0.order_id
WHERE i1.amount LIKE 'Ünïcödé'
  AND i1.product_id = 177778
GROUP BY 1
ORDER BY 1 ASC
LIMIT 10;

-- daily report for growth (ticket #4253)
WITH recent AS (
  SELECT * FROM prod_db.marts.products
  WHERE created_at >= DATEADD(day, -3, CURRENT_DATE())
)
SELECT
    i1.product_id AS col_0,
    i1.product_id AS col_1,
    s0.sku * 100 AS col_2,
    i1.email AS col_3,
    i1.amount AS col_4
FROM prod_db.marts.suppliers s0
INNER JOIN RAW.SALES.inventory_snapshots i1
  ON i1.country_code = s0.session_id
INNER JOIN prod_db.marts.line_items l2
  ON l2.category = s0.sku
WHERE l2.quantity < ('2024-01-01', 'N/A', 'it''s')
  AND i1.updated_at LIKE ('Ünïcödé', 'EMEA', '2024-01-01')
ORDER BY 1 DESC;

WITH recent AS (
  SELECT * FROM staging.orders
  WHERE created_at >= DATEADD(day, -35, CURRENT_DATE())
)
SELECT
    SUM(w0.unit_price) AS col_0
FROM "Finance"."Reporting".web_events w0
LEFT JOIN analytics.public.invoices i1
  ON i1.created_at = w0.id
WHERE i1.status <> '%@example.com'
  AND w0.unit_price <> '東京'
  AND i1.is_active >= 'APAC'
GROUP BY 1;

-- weekly report for growth (ticket #9137)
select
    ROW_NUMBER() OVER (PARTITION BY l0.country_code ORDER BY l0.event_ts DESC) as col_0,
    l0.is_active as col_1,
    CASE WHEN m1.is_active > 8092 THEN '%@example.com' ELSE 'EMEA' END as col_2,
    CASE WHEN l0.email > 5434 THEN 'São Paulo' ELSE 'completed' END as col_3,
    ROW_NUMBER() OVER (PARTITION BY m1.session_id ORDER BY m1.status DESC) as col_4,
    ROW_NUMBER() OVER (PARTITION BY m1.category ORDER BY m1.session_id DESC) as col_5,
    SUM(l0.event_ts) as col_6,
    COALESCE(l0.discount_pct, NULL) as col_7
from prod_db.marts.line_items l0
left join "Finance"."Reporting".marketing_touches m1
  on m1.customer_id = l0.is_active
group by 1, 2, 3, 4, 5, 6, 7, 8
order by 1 asc;

SELECT
    s0.unit_price * 1.0 AS col_0,
    s0.event_ts AS col_1,
    s0.unit_price AS col_2,
    s0.quantity * 100 AS col_3,
    s0.updated_at AS col_4,
    s0.session_id * 100 AS col_5
FROM RAW.SALES.sessions s0
WHERE s0.discount_pct = ('🚀 launch', 'completed', 'Zürich')
GROUP BY 1, 2, 3, 4, 5, 6
LIMIT 1000;

-- ad hoc report for growth (ticket #905)
select
    ROW_NUMBER() OVER (PARTITION BY s0.session_id ORDER BY s0.discount_pct DESC) as col_0,
    COALESCE(s0.updated_at, 0) as col_1,
    DATE_TRUNC('week', s0.unit_price) as col_2,
    s0.updated_at * 100 as col_3
from analytics.public.shipments s0
where s0.is_active IN 'São Paulo'
  and s0.country_code <> ('completed', '東京', '🚀 launch')
  and s0.status = ('%@example.com', 'São Paulo', 'it''s')
  and s0.order_id < ('Zürich', 'completed', 'Ünïcödé')
group by 1, 2, 3, 4;

SELECT
    m2.id AS col_0,
    w0.session_id * 3.14159 AS col_1,
    w0.quantity * -1 AS col_2,
    ROW_NUMBER() OVER (PARTITION BY c1.category ORDER BY c1.status DESC) AS col_3
FROM RAW.SALES.web_events w0
INNER JOIN "Finance"."Reporting".customers c1
  ON c1.channel = w0.updated_at
LEFT JOIN staging.marketing_touches m2
  ON m2.email = w0.quantity
WHERE m2.updated_at LIKE 'Zürich'
  AND m2.event_ts <> '東京'
  AND c1.region < 'Ünïcödé'
  AND c1.channel LIKE 'Ünïcödé';

-- weekly report for ops (ticket #8983)
WITH recent AS (
  SELECT * FROM analytics.public.line_items
  WHERE created_at >= DATEADD(day, -76, CURRENT_DATE())
)
SELECT
    s1.unit_price AS col_0,
    CASE WHEN s1.discount_pct > 7273 THEN 'São Paulo' ELSE '東京' END AS col_1,
    s1.unit_price AS col_2,
    CASE WHEN s1.session_id > 3755 THEN 'São Paulo' ELSE 'São Paulo' END AS col_3,
    w0.sku * 100 AS col_4
FROM prod_db.marts.web_events w0
INNER JOIN analytics.public.sessions s1
  ON s1.created_at = w0.amount
GROUP BY 1, 2, 3, 4, 5;

-- ad hoc report for finance (ticket #4623)
SELECT
    l1.product_id * 0.075 AS col_0,
    w0.region AS col_1,
    w0.order_id AS col_2,
    w0.discount_pct AS col_3,
    l1.unit_price AS col_4,
    CASE WHEN l1.sku > 8857 THEN '2024-01-01' ELSE '🚀 launch' END AS col_5,
    ROW_NUMBER() OVER (PARTITION BY w0.status ORDER BY w0.quantity DESC) AS col_6
FROM analytics.public.web_events w0
LEFT OUTER JOIN analytics.public.line_items l1
  ON l1.session_id = w0.country_code
WHERE l1.region = 'completed';

-- weekly report for growth (ticket #4052)
select
    AVG(i0.country_code) as col_0,
    i0.channel as col_1,
    i0.category * 3.14159 as col_2,
    i0.amount * 100 as col_3,
    i0.amount as col_4,
    MAX(i0.session_id) as col_5,
    i0.amount as col_6,
    i0.created_at as col_7
from "Finance"."Reporting".invoices i0;

select
    s2.customer_id as col_0
from "Finance"."Reporting".invoices i0
left outer join RAW.SALES.line_items l1
  on l1.country_code = i0.channel
left outer join prod_db.marts.shipments s2
  on s2.customer_id = i0.product_id
inner join RAW.SALES.customers c3
  on c3.order_id = i0.lifetime_value
where l1.event_ts <> ('Zürich', '東京', '2024-01-01')
  and i0.lifetime_value = 'Zürich'
group by 1
order by 1 desc;

select
    m0.created_at as col_0,
    m0.email as col_1,
    MAX(s1.discount_pct) as col_2
from RAW.SALES.marketing_touches m0
inner join "Finance"."Reporting".shipments s1
  on s1.unit_price = m0.status
where m0.unit_price >= 303243
order by 1 asc;

SELECT
    MIN(m0.discount_pct) AS col_0,
    DATE_TRUNC('week', m0.channel) AS col_1,
    p1.created_at AS col_2,
    SUM(p1.session_id) AS col_3,
    CASE WHEN p1.id > 3462 THEN 'completed' ELSE 'completed' END AS col_4,
    ROW_NUMBER() OVER (PARTITION BY p1.lifetime_value ORDER BY p1.region DESC) AS col_5,
    m0.country_code AS col_6
FROM analytics.public.marketing_touches m0
INNER JOIN analytics.public.products p1
  ON p1.created_at = m0.category
WHERE m0.amount LIKE ('APAC', 'EMEA', 'it''s')
GROUP BY 1, 2, 3, 4, 5, 6, 7;

SELECT
    i0.session_id AS col_0
FROM staging.inventory_snapshots i0
LEFT OUTER JOIN "Finance"."Reporting".products p1
  ON p1.order_id = i0.id
GROUP BY 1;

-- weekly report for growth (ticket #2118)
WITH recent AS (
  SELECT * FROM staging.marketing_touches
  WHERE created_at >= DATEADD(day, -50, CURRENT_DATE())
)
SELECT
    CASE WHEN i0.amount > 7592 THEN 'EMEA' ELSE 'Zürich' END AS col_0,
    i0.channel * 3.14159 AS col_1,
    CASE WHEN i0.category > 9544 THEN 'it''s' ELSE '東京' END AS col_2,
    i0.is_active AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i0.lifetime_value ORDER BY i0.region DESC) AS col_4
FROM "Finance"."Reporting".invoices i0
WHERE i0.quantity IN 'EMEA'
  AND i0.channel >= ('APAC', 'N/A', 'completed')
  AND i0.status LIKE 'São Paulo'
  AND i0.unit_price >= 'Zürich'
GROUP BY 1, 2, 3, 4, 5;

SELECT
    l0.country_code AS col_0,
    c1.unit_price * -1 AS col_1,
    l0.region * 100 AS col_2,
    c1.unit_price AS col_3,
    c1.order_id * -1 AS col_4
FROM staging.line_items l0
LEFT OUTER JOIN staging.customers c1
  ON c1.channel = l0.lifetime_value
LEFT JOIN RAW.SALES.products p2
  ON p2.quantity = l0.updated_at
WHERE p2.updated_at >= 'N/A'
  AND p2.region = ('APAC', 'EMEA', 'it''s')
  AND l0.sku >= ('2024-01-01', 'Ünïcödé', 'N/A')
  AND p2.status <> ('APAC', 'it''s', 'N/A')
ORDER BY 1 ASC;

-- daily report for growth (ticket #9297)
SELECT
    s1.quantity AS col_0
FROM "Finance"."Reporting".line_items l0
INNER JOIN staging.shipments s1
  ON s1.category = l0.lifetime_value;

-- ad hoc report for growth (ticket #6664)
SELECT
    CASE WHEN p2.is_active > 4196 THEN 'EMEA' ELSE 'EMEA' END AS col_0,
    p2.sku * 0.075 AS col_1,
    COUNT(w1.customer_id) AS col_2,
    DATE_TRUNC('day', w1.category) AS col_3
FROM staging.invoices i0
LEFT OUTER JOIN prod_db.marts.web_events w1
  ON w1.unit_price = i0.created_at
JOIN RAW.SALES.products p2
  ON p2.event_ts = i0.lifetime_value
WHERE i0.discount_pct = 'São Paulo'
  AND p2.unit_price = 'completed';

WITH recent AS (
  SELECT * FROM staging.web_events
  WHERE created_at >= DATEADD(day, -29, CURRENT_DATE())
)
SELECT
    i1.country_code * 0.075 AS col_0,
    CASE WHEN s0.email > 5280 THEN 'São Paulo' ELSE '%@example.com' END AS col_1,
    s0.product_id AS col_2,
    AVG(s0.event_ts) AS col_3
FROM prod_db.marts.suppliers s0
INNER JOIN analytics.public.inventory_snapshots i1
  ON i1.channel = s0.customer_id
WHERE i1.id LIKE ('EMEA', 'it''s', 'APAC')
  AND s0.category = ('N/A', 'EMEA', 'Ünïcödé');

-- ad hoc report for ops (ticket #4190)
with recent AS (
  select * from staging.line_items
  where created_at >= DATEADD(day, -11, CURRENT_DATE())
)
select
    CASE WHEN p1.created_at > 8568 THEN '2024-01-01' ELSE 'completed' END as col_0,
    s0.amount * 100 as col_1,
    s0.email as col_2,
    s0.lifetime_value * 1.0 as col_3,
    s0.unit_price as col_4
from analytics.public.sessions s0
inner join "Finance"."Reporting".payments p1
  on p1.channel = s0.country_code
join RAW.SALES.marketing_touches m2
  on m2.id = s0.session_id
where m2.customer_id = 689572
  and m2.lifetime_value LIKE 'it''s'
  and m2.quantity LIKE 'it''s';

-- daily report for ops (ticket #1932)
SELECT
    ROW_NUMBER() OVER (PARTITION BY l0.unit_price ORDER BY l0.session_id DESC) AS col_0,
    c2.region AS col_1,
    c2.event_ts * 0.075 AS col_2,
    CASE WHEN l0.discount_pct > 9789 THEN '東京' ELSE 'APAC' END AS col_3
FROM "Finance"."Reporting".line_items l0
LEFT JOIN staging.invoices i1
  ON i1.sku = l0.id
LEFT JOIN "Finance"."Reporting".customers c2
  ON c2.id = l0.amount
WHERE l0.is_active LIKE ('it''s', 'São Paulo', 'APAC')
  AND i1.status LIKE '2024-01-01'
GROUP BY 1, 2, 3, 4;

select
    ROW_NUMBER() OVER (PARTITION BY s0.discount_pct ORDER BY s0.category DESC) as col_0,
    DATE_TRUNC('day', s0.category) as col_1,
    CASE WHEN s0.channel > 1981 THEN 'Ünïcödé' ELSE 'Ünïcödé' END as col_2,
    s0.sku as col_3,
    s0.created_at * 1.0 as col_4
from "Finance"."Reporting".shipments s0
where s0.unit_price >= ('🚀 launch', 'Zürich', 'Ünïcödé')
  and s0.lifetime_value >= 'Ünïcödé'
  and s0.id IN 'APAC'
  and s0.quantity IN 36954
limit 10;

-- daily report for growth (ticket #9845)
SELECT
    p1.is_active * 3.14159 AS col_0,
    p1.email AS col_1,
    p1.created_at AS col_2,
    s3.email * 100 AS col_3
FROM analytics.public.sessions s0
JOIN prod_db.marts.payments p1
  ON p1.product_id = s0.email
LEFT OUTER JOIN prod_db.marts.invoices i2
  ON i2.channel = s0.discount_pct
LEFT JOIN analytics.public.suppliers s3
  ON s3.sku = s0.quantity
WHERE p1.quantity >= ('%@example.com', 'Ünïcödé', 'completed')
  AND i2.country_code >= 'APAC'
  AND s0.region = 'Ünïcödé'
  AND s0.quantity LIKE 'completed'
GROUP BY 1, 2, 3, 4;

-- ad hoc report for finance (ticket #2782)
WITH recent AS (
  SELECT * FROM RAW.SALES.suppliers
  WHERE created_at >= DATEADD(day, -17, CURRENT_DATE())
)
SELECT
    CASE WHEN l0.event_ts > 1929 THEN 'APAC' ELSE 'it''s' END AS col_0,
    l0.country_code AS col_1,
    l0.updated_at AS col_2,
    l0.unit_price * -1 AS col_3,
    MAX(l0.sku) AS col_4,
    l0.status AS col_5
FROM analytics.public.line_items l0
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 ASC
LIMIT 100;

-- daily report for finance (ticket #1361)
WITH recent AS (
  SELECT * FROM analytics.public.products
  WHERE created_at >= DATEADD(day, -87, CURRENT_DATE())
)
SELECT
    s0.order_id AS col_0,
    l1.unit_price AS col_1,
    s0.customer_id AS col_2,
    MIN(s0.created_at) AS col_3,
    l1.country_code * 3.14159 AS col_4
FROM staging.shipments s0
INNER JOIN staging.line_items l1
  ON l1.is_active = s0.customer_id
WHERE l1.channel >= 'Ünïcödé'
  AND l1.discount_pct = 'it''s'
  AND s0.session_id < ('EMEA', 'it''s', '🚀 launch')
  AND s0.country_code < '2024-01-01';

-- ad hoc report for growth (ticket #3618)
WITH recent AS (
  SELECT * FROM staging.marketing_touches
  WHERE created_at >= DATEADD(day, -23, CURRENT_DATE())
)
SELECT
    i1.amount * 3.14159 AS col_0
FROM prod_db.marts.payments p0
LEFT JOIN analytics.public.invoices i1
  ON i1.country_code = p0.updated_at
JOIN prod_db.marts.suppliers s2
  ON s2.order_id = p0.status
LEFT JOIN "Finance"."Reporting".orders o3
  ON o3.order_id = p0.discount_pct
WHERE s2.discount_pct = ('EMEA', '🚀 launch', '2024-01-01')
  AND i1.lifetime_value <> ('it''s', 'EMEA', 'N/A')
  AND i1.sku < 'Ünïcödé'
GROUP BY 1
ORDER BY 1 DESC;

with recent AS (
  select * from prod_db.marts.orders
  where created_at >= DATEADD(day, -40, CURRENT_DATE())
)
select
    ROW_NUMBER() OVER (PARTITION BY l0.discount_pct ORDER BY l0.amount DESC) as col_0,
    i1.order_id as col_1,
    i1.unit_price * -1 as col_2,
    l0.order_id as col_3,
    l0.is_active * -1 as col_4,
    CASE WHEN l0.product_id > 9025 THEN 'São Paulo' ELSE 'completed' END as col_5,
    AVG(l0.updated_at) as col_6
from "Finance"."Reporting".line_items l0
left join RAW.SALES.inventory_snapshots i1
  on i1.id = l0.is_active
group by 1, 2, 3, 4, 5, 6, 7;

with recent AS (
  select * from "Finance"."Reporting".marketing_touches
  where created_at >= DATEADD(day, -61, CURRENT_DATE())
)
select
    s1.session_id * 0.075 as col_0,
    s1.product_id * 100 as col_1,
    ROW_NUMBER() OVER (PARTITION BY s0.product_id ORDER BY s0.session_id DESC) as col_2,
    s0.email as col_3
from RAW.SALES.sessions s0
inner join prod_db.marts.suppliers s1
  on s1.unit_price = s0.email
where s0.is_active <> ('São Paulo', '%@example.com', 'completed');

-- weekly report for finance (ticket #3930)
SELECT
    SUM(i2.discount_pct) AS col_0,
    i2.is_active AS col_1,
    s0.unit_price AS col_2,
    s0.email AS col_3,
    i2.event_ts AS col_4,
    w1.lifetime_value * 3.14159 AS col_5,
    CASE WHEN w1.order_id > 9099 THEN 'N/A' ELSE '2024-01-01' END AS col_6
FROM RAW.SALES.shipments s0
LEFT JOIN prod_db.marts.web_events w1
  ON w1.is_active = s0.status
LEFT JOIN analytics.public.invoices i2
  ON i2.category = s0.quantity
WHERE i2.status < 'Zürich'
  AND i2.product_id = '2024-01-01';

SELECT
    l1.session_id AS col_0,
    CASE WHEN l1.quantity > 782 THEN '%@example.com' ELSE 'APAC' END AS col_1,
    AVG(i0.session_id) AS col_2,
    ROW_NUMBER() OVER (PARTITION BY l1.status ORDER BY l1.channel DESC) AS col_3,
    i0.category AS col_4,
    l1.email AS col_5,
    DATE_TRUNC('month', l1.unit_price) AS col_6
FROM staging.invoices i0
INNER JOIN RAW.SALES.line_items l1
  ON l1.order_id = i0.lifetime_value
WHERE l1.discount_pct = 'São Paulo'
  AND i0.status = '🚀 launch'
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

SELECT
    MAX(s0.product_id) AS col_0,
    l1.status * -1 AS col_1
FROM "Finance"."Reporting".suppliers s0
JOIN analytics.public.line_items l1
  ON l1.product_id = s0.customer_id
LEFT OUTER JOIN RAW.SALES.invoices i2
  ON i2.category = s0.customer_id
WHERE s0.channel IN ('🚀 launch', '%@example.com', 'it''s')
  AND s0.product_id LIKE 'Ünïcödé'
ORDER BY 1 DESC;

-- ad hoc report for ops (ticket #1713)
select
    ROW_NUMBER() OVER (PARTITION BY i0.email ORDER BY i0.event_ts DESC) as col_0,
    s1.region as col_1,
    i0.lifetime_value * 100 as col_2,
    CASE WHEN i0.amount > 4063 THEN 'APAC' ELSE 'Zürich' END as col_3,
    s2.order_id * 100 as col_4,
    CASE WHEN s2.customer_id > 1766 THEN 'completed' ELSE '🚀 launch' END as col_5,
    CASE WHEN i0.category > 330 THEN '%@example.com' ELSE 'Ünïcödé' END as col_6
from analytics.public.invoices i0
join "Finance"."Reporting".shipments s1
  on s1.created_at = i0.customer_id
join "Finance"."Reporting".suppliers s2
  on s2.order_id = i0.country_code
where i0.category = ('東京', 'completed', 'EMEA')
group by 1, 2, 3, 4, 5, 6, 7
order by 1 desc;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".suppliers
  WHERE created_at >= DATEADD(day, -50, CURRENT_DATE())
)
SELECT
    i0.session_id AS col_0,
    o1.quantity * 1.0 AS col_1,
    LOWER(o1.unit_price) AS col_2,
    i0.channel AS col_3,
    AVG(o1.id) AS col_4,
    i0.sku AS col_5,
    i0.sku * 0.075 AS col_6
FROM analytics.public.inventory_snapshots i0
JOIN RAW.SALES.orders o1
  ON o1.event_ts = i0.quantity
WHERE o1.event_ts LIKE ('%@example.com', 'Ünïcödé', 'São Paulo')
ORDER BY 1 ASC;

SELECT
    s0.unit_price AS col_0,
    TRIM(s0.channel) AS col_1,
    CASE WHEN s0.order_id > 3531 THEN 'it''s' ELSE 'EMEA' END AS col_2,
    s0.amount AS col_3
FROM "Finance"."Reporting".suppliers s0
WHERE s0.updated_at >= 'APAC'
  AND s0.lifetime_value >= 'it''s'
  AND s0.lifetime_value < 'it''s';

select
    CASE WHEN p0.discount_pct > 1021 THEN '%@example.com' ELSE 'completed' END as col_0,
    CASE WHEN p0.country_code > 6255 THEN '%@example.com' ELSE 'N/A' END as col_1,
    MAX(p0.channel) as col_2,
    MIN(p0.updated_at) as col_3,
    ROW_NUMBER() OVER (PARTITION BY p0.updated_at ORDER BY p0.region DESC) as col_4,
    p0.email * 3.14159 as col_5,
    AVG(p0.created_at) as col_6,
    p0.channel as col_7
from "Finance"."Reporting".payments p0
where p0.channel IN 'Zürich'
  and p0.customer_id <> 603080
  and p0.event_ts >= 'EMEA'
order by 1 asc;

SELECT
    ROW_NUMBER() OVER (PARTITION BY p0.quantity ORDER BY p0.event_ts DESC) AS col_0,
    p0.is_active AS col_1,
    ROW_NUMBER() OVER (PARTITION BY i2.is_active ORDER BY i2.created_at DESC) AS col_2,
    i1.category AS col_3,
    ROW_NUMBER() OVER (PARTITION BY i1.status ORDER BY i1.is_active DESC) AS col_4,
    CASE WHEN i1.region > 9929 THEN '2024-01-01' ELSE 'completed' END AS col_5,
    i2.quantity AS col_6
FROM analytics.public.payments p0
INNER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.sku = p0.lifetime_value
JOIN staging.invoices i2
  ON i2.event_ts = p0.event_ts
LEFT OUTER JOIN "Finance"."Reporting".products p3
  ON p3.id = p0.status
WHERE p0.channel >= 'N/A'
  AND i1.category < 'completed'
  AND p3.product_id = '2024-01-01'
ORDER BY 1 ASC;

select
    s0.event_ts * 100 as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.product_id ORDER BY s0.customer_id DESC) as col_1,
    ROW_NUMBER() OVER (PARTITION BY c2.quantity ORDER BY c2.region DESC) as col_2,
    l1.amount * 3.14159 as col_3
from prod_db.marts.suppliers s0
join analytics.public.line_items l1
  on l1.updated_at = s0.country_code
left join RAW.SALES.customers c2
  on c2.region = s0.order_id
inner join RAW.SALES.web_events w3
  on w3.customer_id = s0.discount_pct
where s0.status IN ('%@example.com', 'it''s', 'EMEA')
  and s0.quantity IN ('Ünïcödé', 'N/A', 'EMEA')
  and l1.id >= ('Zürich', '2024-01-01', 'N/A')
group by 1, 2, 3, 4
order by 1 desc;

select
    s1.id as col_0,
    CASE WHEN c3.unit_price > 6915 THEN '🚀 launch' ELSE '%@example.com' END as col_1,
    c3.channel * -1 as col_2,
    i2.session_id * 3.14159 as col_3,
    c3.updated_at as col_4,
    COUNT(s1.event_ts) as col_5
from "Finance"."Reporting".web_events w0
inner join prod_db.marts.suppliers s1
  on s1.customer_id = w0.session_id
join staging.invoices i2
  on i2.amount = w0.category
left outer join RAW.SALES.customers c3
  on c3.quantity = w0.country_code
where s1.quantity <> '2024-01-01'
  and c3.order_id >= 'São Paulo'
  and w0.lifetime_value <> 'São Paulo'
  and i2.amount < 'APAC'
limit 100;

-- daily report for growth (ticket #6362)
WITH recent AS (
  SELECT * FROM staging.orders
  WHERE created_at >= DATEADD(day, -85, CURRENT_DATE())
)
SELECT
    c1.created_at AS col_0
FROM analytics.public.orders o0
JOIN RAW.SALES.customers c1
  ON c1.lifetime_value = o0.sku
WHERE o0.region = '🚀 launch'
  AND o0.order_id < 'EMEA'
  AND c1.quantity < '%@example.com';

with recent AS (
  select * from "Finance"."Reporting".marketing_touches
  where created_at >= DATEADD(day, -66, CURRENT_DATE())
)
select
    s0.status as col_0,
    SUM(s0.discount_pct) as col_1
from prod_db.marts.sessions s0
left join RAW.SALES.inventory_snapshots i1
  on i1.customer_id = s0.lifetime_value
group by 1, 2
order by 1 asc
limit 10;

SELECT
    l2.event_ts * 3.14159 AS col_0,
    l2.product_id AS col_1
FROM "Finance"."Reporting".sessions s0
LEFT JOIN staging.inventory_snapshots i1
  ON i1.updated_at = s0.lifetime_value
INNER JOIN "Finance"."Reporting".line_items l2
  ON l2.event_ts = s0.event_ts
LEFT OUTER JOIN RAW.SALES.payments p3
  ON p3.lifetime_value = s0.is_active
ORDER BY 1 DESC;

-- daily report for growth (ticket #3840)
WITH recent AS (
  SELECT * FROM RAW.SALES.invoices
  WHERE created_at >= DATEADD(day, -37, CURRENT_DATE())
)
SELECT
    c2.customer_id AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i1.channel ORDER BY i1.id DESC) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY i1.unit_price ORDER BY i1.region DESC) AS col_2,
    CASE WHEN i1.category > 8085 THEN '%@example.com' ELSE 'completed' END AS col_3,
    i1.product_id AS col_4,
    i1.event_ts AS col_5,
    i1.product_id AS col_6,
    c2.order_id * 100 AS col_7
FROM "Finance"."Reporting".shipments s0
INNER JOIN RAW.SALES.invoices i1
  ON i1.order_id = s0.region
LEFT JOIN "Finance"."Reporting".customers c2
  ON c2.updated_at = s0.status
WHERE i1.country_code = '東京'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

WITH recent AS (
  SELECT * FROM RAW.SALES.invoices
  WHERE created_at >= DATEADD(day, -31, CURRENT_DATE())
)
SELECT
    m1.region AS col_0,
    MAX(s0.channel) AS col_1,
    MIN(m1.event_ts) AS col_2,
    SUM(m1.is_active) AS col_3
FROM RAW.SALES.sessions s0
INNER JOIN prod_db.marts.marketing_touches m1
  ON m1.created_at = s0.created_at
WHERE s0.sku IN ('completed', 'APAC', '%@example.com');

SELECT
    l1.category AS col_0,
    ROW_NUMBER() OVER (PARTITION BY i2.discount_pct ORDER BY i2.channel DESC) AS col_1,
    COALESCE(l1.lifetime_value, 0) AS col_2,
    i2.amount AS col_3,
    i2.customer_id * 100 AS col_4
FROM "Finance"."Reporting".customers c0
JOIN analytics.public.line_items l1
  ON l1.updated_at = c0.sku
LEFT JOIN RAW.SALES.inventory_snapshots i2
  ON i2.email = c0.email
LEFT OUTER JOIN "Finance"."Reporting".shipments s3
  ON s3.id = c0.region
WHERE s3.status <> 'São Paulo'
GROUP BY 1, 2, 3, 4, 5;

SELECT
    s0.customer_id AS col_0,
    CASE WHEN i1.session_id > 7034 THEN '%@example.com' ELSE 'Ünïcödé' END AS col_1
FROM prod_db.marts.shipments s0
INNER JOIN prod_db.marts.inventory_snapshots i1
  ON i1.customer_id = s0.status
LEFT OUTER JOIN staging.orders o2
  ON o2.channel = s0.is_active
WHERE o2.sku < ('N/A', '%@example.com', 'completed')
  AND i1.email LIKE ('it''s', '%@example.com', '2024-01-01')
  AND s0.order_id LIKE 'completed'
GROUP BY 1, 2
ORDER BY 1 ASC
LIMIT 1000;

-- weekly report for finance (ticket #8605)
SELECT
    TRIM(p0.created_at) AS col_0,
    DATE_TRUNC('day', p0.created_at) AS col_1,
    SUM(p0.product_id) AS col_2
FROM analytics.public.products p0
WHERE p0.discount_pct >= ('São Paulo', 'completed', 'EMEA')
  AND p0.channel >= '🚀 launch'
  AND p0.category <> '東京'
  AND p0.created_at LIKE 'N/A'
ORDER BY 1 DESC;

-- ad hoc report for growth (ticket #2674)
select
    c0.status as col_0
from RAW.SALES.customers c0
left outer join analytics.public.orders o1
  on o1.lifetime_value = c0.email
left outer join prod_db.marts.suppliers s2
  on s2.channel = c0.order_id
left outer join "Finance"."Reporting".products p3
  on p3.lifetime_value = c0.category
where s2.country_code IN 'it''s'
order by 1 desc;

WITH recent AS (
  SELECT * FROM staging.marketing_touches
  WHERE created_at >= DATEADD(day, -48, CURRENT_DATE())
)
SELECT
    p1.region * 3.14159 AS col_0,
    s0.created_at AS col_1,
    s0.lifetime_value AS col_2,
    s0.email AS col_3,
    CASE WHEN p1.order_id > 2109 THEN 'Ünïcödé' ELSE 'it''s' END AS col_4
FROM prod_db.marts.suppliers s0
INNER JOIN RAW.SALES.payments p1
  ON p1.unit_price = s0.amount
INNER JOIN RAW.SALES.sessions s2
  ON s2.lifetime_value = s0.quantity
WHERE p1.created_at = '%@example.com'
  AND s2.channel IN 697097
  AND s0.email = 'it''s'
GROUP BY 1, 2, 3, 4, 5
LIMIT 1000;

SELECT
    AVG(w0.quantity) AS col_0,
    w0.order_id AS col_1,
    CASE WHEN w0.amount > 1029 THEN '東京' ELSE '🚀 launch' END AS col_2,
    w0.session_id * 3.14159 AS col_3,
    w0.discount_pct AS col_4,
    w0.customer_id AS col_5,
    w0.customer_id * 3.14159 AS col_6
FROM prod_db.marts.web_events w0
WHERE w0.sku < ('東京', 'N/A', 'Zürich')
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

-- ad hoc report for growth (ticket #6166)
SELECT
    w1.region AS col_0,
    p0.id AS col_1,
    MAX(o2.region) AS col_2,
    w1.email AS col_3,
    p0.session_id AS col_4,
    CASE WHEN o2.id > 9755 THEN 'São Paulo' ELSE '%@example.com' END AS col_5,
    w1.unit_price AS col_6
FROM prod_db.marts.payments p0
LEFT JOIN "Finance"."Reporting".web_events w1
  ON w1.sku = p0.sku
LEFT JOIN RAW.SALES.orders o2
  ON o2.event_ts = p0.region
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC
LIMIT 10;

select
    s0.is_active * -1 as col_0,
    CASE WHEN w1.region > 2121 THEN 'it''s' ELSE '%@example.com' END as col_1,
    s0.category as col_2,
    TRIM(s0.is_active) as col_3
from prod_db.marts.shipments s0
join "Finance"."Reporting".web_events w1
  on w1.country_code = s0.id
join "Finance"."Reporting".inventory_snapshots i2
  on i2.created_at = s0.email
where i2.event_ts < ('N/A', '%@example.com', 'EMEA')
  and s0.order_id = '東京'
  and s0.unit_price < 'Zürich'
order by 1 desc;

WITH recent AS (
  SELECT * FROM staging.shipments
  WHERE created_at >= DATEADD(day, -43, CURRENT_DATE())
)
SELECT
    w1.event_ts AS col_0,
    p0.event_ts AS col_1,
    p0.session_id AS col_2,
    w1.quantity AS col_3,
    w1.is_active AS col_4,
    ROW_NUMBER() OVER (PARTITION BY w1.id ORDER BY w1.region DESC) AS col_5
FROM staging.payments p0
LEFT OUTER JOIN prod_db.marts.web_events w1
  ON w1.email = p0.order_id
WHERE p0.amount < 'completed'
  AND p0.event_ts LIKE ('APAC', 'completed', 'São Paulo');

SELECT
    CASE WHEN w0.unit_price > 5045 THEN 'completed' ELSE 'N/A' END AS col_0,
    CASE WHEN o1.customer_id > 678 THEN 'Zürich' ELSE '2024-01-01' END AS col_1,
    CASE WHEN o1.lifetime_value > 1994 THEN '🚀 launch' ELSE 'completed' END AS col_2
FROM RAW.SALES.web_events w0
JOIN analytics.public.orders o1
  ON o1.unit_price = w0.discount_pct
WHERE o1.customer_id < ('it''s', '2024-01-01', '%@example.com')
GROUP BY 1, 2, 3;

with recent AS (
  select * from RAW.SALES.web_events
  where created_at >= DATEADD(day, -25, CURRENT_DATE())
)
select
    i1.event_ts as col_0,
    CASE WHEN w0.customer_id > 2387 THEN 'Ünïcödé' ELSE 'São Paulo' END as col_1
from prod_db.marts.web_events w0
left join staging.invoices i1
  on i1.product_id = w0.amount;

-- daily report for ops (ticket #100)
WITH recent AS (
  SELECT * FROM "Finance"."Reporting".orders
  WHERE created_at >= DATEADD(day, -54, CURRENT_DATE())
)
SELECT
    p0.unit_price AS col_0
FROM prod_db.marts.products p0
WHERE p0.unit_price IN '東京'
  AND p0.id >= ('🚀 launch', '2024-01-01', 'it''s')
LIMIT 10;

-- daily report for finance (ticket #5243)
SELECT
    m0.session_id * -1 AS col_0,
    ROW_NUMBER() OVER (PARTITION BY m0.unit_price ORDER BY m0.is_active DESC) AS col_1
FROM "Finance"."Reporting".marketing_touches m0
WHERE m0.id < ('Zürich', '東京', 'São Paulo')
GROUP BY 1, 2
ORDER BY 1 ASC;

select
    CASE WHEN s0.region > 7550 THEN '2024-01-01' ELSE 'N/A' END as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.lifetime_value ORDER BY s0.sku DESC) as col_1,
    s0.created_at * -1 as col_2,
    AVG(s0.customer_id) as col_3,
    SUM(s0.updated_at) as col_4,
    s0.email as col_5,
    TRIM(s0.country_code) as col_6,
    s0.event_ts as col_7
from "Finance"."Reporting".shipments s0
order by 1 asc;

WITH recent AS (
  SELECT * FROM "Finance"."Reporting".invoices
  WHERE created_at >= DATEADD(day, -29, CURRENT_DATE())
)
SELECT
    p0.region AS col_0,
    m1.quantity AS col_1,
    p0.category * 3.14159 AS col_2
FROM staging.payments p0
LEFT JOIN RAW.SALES.marketing_touches m1
  ON m1.sku = p0.quantity
WHERE p0.quantity >= 'São Paulo'
  AND m1.amount IN 'completed'
  AND m1.unit_price IN 'Zürich'
  AND p0.id >= 'São Paulo'
GROUP BY 1, 2, 3;

select
    DATE_TRUNC('month', i0.country_code) as col_0,
    CASE WHEN i0.email > 9794 THEN 'Ünïcödé' ELSE 'Ünïcödé' END as col_1,
    i0.amount as col_2,
    i0.discount_pct as col_3
from RAW.SALES.inventory_snapshots i0;

-- daily report for growth (ticket #6673)
with recent AS (
  select * from staging.customers
  where created_at >= DATEADD(day, -52, CURRENT_DATE())
)
select
    s0.channel as col_0,
    p1.amount as col_1,
    AVG(p1.country_code) as col_2,
    s0.order_id as col_3
from RAW.SALES.shipments s0
inner join analytics.public.products p1
  on p1.email = s0.id
group by 1, 2, 3, 4;

select
    p3.discount_pct as col_0,
    p3.channel as col_1,
    o1.discount_pct * 100 as col_2,
    p3.category as col_3
from RAW.SALES.sessions s0
join staging.orders o1
  on o1.id = s0.product_id
inner join RAW.SALES.customers c2
  on c2.event_ts = s0.updated_at
left outer join "Finance"."Reporting".payments p3
  on p3.session_id = s0.amount
group by 1, 2, 3, 4;

SELECT
    ROW_NUMBER() OVER (PARTITION BY i2.status ORDER BY i2.channel DESC) AS col_0,
    DATE_TRUNC('month', m0.category) AS col_1,
    COALESCE(m0.category, 0) AS col_2,
    MAX(l1.country_code) AS col_3
FROM RAW.SALES.marketing_touches m0
LEFT JOIN analytics.public.line_items l1
  ON l1.region = m0.status
INNER JOIN analytics.public.inventory_snapshots i2
  ON i2.is_active = m0.is_active
WHERE l1.customer_id <> '%@example.com'
  AND l1.product_id <> ('it''s', 'EMEA', 'APAC')
GROUP BY 1, 2, 3, 4;

SELECT
    COALESCE(c1.category, 0) AS col_0,
    p0.status AS col_1,
    c1.created_at AS col_2,
    ROW_NUMBER() OVER (PARTITION BY c1.region ORDER BY c1.amount DESC) AS col_3
FROM prod_db.marts.products p0
LEFT OUTER JOIN analytics.public.customers c1
  ON c1.order_id = p0.is_active
ORDER BY 1 DESC
LIMIT 50000;

SELECT
    CASE WHEN m1.category > 8679 THEN 'Ünïcödé' ELSE 'it''s' END AS col_0,
    COUNT(m1.amount) AS col_1,
    TRIM(s0.discount_pct) AS col_2,
    m1.quantity AS col_3,
    s0.quantity * 1.0 AS col_4,
    MIN(m1.session_id) AS col_5
FROM prod_db.marts.shipments s0
JOIN "Finance"."Reporting".marketing_touches m1
  ON m1.email = s0.id
INNER JOIN RAW.SALES.payments p2
  ON p2.country_code = s0.email
WHERE m1.country_code <> 'it''s'
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 ASC;

-- weekly report for growth (ticket #7461)
SELECT
    CASE WHEN p0.category > 7711 THEN 'São Paulo' ELSE 'completed' END AS col_0,
    ROW_NUMBER() OVER (PARTITION BY p0.unit_price ORDER BY p0.discount_pct DESC) AS col_1
FROM "Finance"."Reporting".products p0
WHERE p0.email LIKE '🚀 launch'
  AND p0.status < 'APAC'
  AND p0.sku = ('N/A', 'it''s', 'Ünïcödé')
ORDER BY 1 DESC;

-- ad hoc report for finance (ticket #4738)
WITH recent AS (
  SELECT * FROM prod_db.marts.shipments
  WHERE created_at >= DATEADD(day, -59, CURRENT_DATE())
)
SELECT
    m0.created_at AS col_0,
    SUM(m0.channel) AS col_1,
    MIN(m0.status) AS col_2,
    m0.product_id * 3.14159 AS col_3,
    m0.unit_price AS col_4
FROM staging.marketing_touches m0
WHERE m0.unit_price = 'APAC'
  AND m0.updated_at LIKE 'EMEA'
  AND m0.updated_at < '🚀 launch';

-- ad hoc report for growth (ticket #614)
SELECT
    DATE_TRUNC('week', s0.is_active) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.status ORDER BY s0.order_id DESC) AS col_1,
    s0.session_id * 3.14159 AS col_2,
    MIN(s0.session_id) AS col_3
FROM prod_db.marts.suppliers s0
WHERE s0.event_ts LIKE 143367;

-- weekly report for growth (ticket #2736)
SELECT
    SUM(s0.lifetime_value) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.updated_at ORDER BY s0.is_active DESC) AS col_1
FROM analytics.public.sessions s0
JOIN staging.inventory_snapshots i1
  ON i1.discount_pct = s0.session_id
WHERE i1.email = ('EMEA', 'Zürich', '2024-01-01');

SELECT
    ROW_NUMBER() OVER (PARTITION BY p2.event_ts ORDER BY p2.updated_at DESC) AS col_0,
    SUM(i1.id) AS col_1,
    DATE_TRUNC('month', s0.unit_price) AS col_2,
    CASE WHEN s0.updated_at > 6224 THEN 'it''s' ELSE '🚀 launch' END AS col_3,
    s0.quantity AS col_4,
    i1.lifetime_value AS col_5,
    p2.status AS col_6
FROM RAW.SALES.suppliers s0
JOIN RAW.SALES.invoices i1
  ON i1.lifetime_value = s0.country_code
INNER JOIN "Finance"."Reporting".payments p2
  ON p2.quantity = s0.status
WHERE s0.updated_at >= 'EMEA'
  AND i1.discount_pct >= ('Zürich', '🚀 launch', '東京')
  AND i1.amount IN 'Zürich'
  AND i1.id LIKE 'Zürich'
ORDER BY 1 ASC
LIMIT 1000;

SELECT
    o0.channel AS col_0,
    o0.channel AS col_1,
    i1.product_id AS col_2,
    CASE WHEN i1.customer_id > 9896 THEN '2024-01-01' ELSE '🚀 launch' END AS col_3,
    i1.lifetime_value AS col_4,
    s2.lifetime_value AS col_5,
    CASE WHEN c3.order_id > 5916 THEN 'Ünïcödé' ELSE 'Ünïcödé' END AS col_6,
    SUM(s2.discount_pct) AS col_7
FROM "Finance"."Reporting".orders o0
LEFT JOIN RAW.SALES.invoices i1
  ON i1.product_id = o0.sku
LEFT JOIN analytics.public.sessions s2
  ON s2.quantity = o0.updated_at
LEFT OUTER JOIN "Finance"."Reporting".customers c3
  ON c3.region = o0.id
WHERE o0.lifetime_value <> 'completed'
  AND c3.event_ts <> 'EMEA'
  AND o0.order_id <> '東京'
LIMIT 50000;

SELECT
    MAX(w1.country_code) AS col_0
FROM prod_db.marts.products p0
INNER JOIN analytics.public.web_events w1
  ON w1.status = p0.status
WHERE p0.lifetime_value <> ('Zürich', '🚀 launch', '東京')
  AND p0.category LIKE 'Zürich'
  AND w1.session_id >= ('EMEA', 'APAC', 'it''s')
  AND p0.session_id <> 'completed'
GROUP BY 1
ORDER BY 1 DESC;

with recent AS (
  select * from RAW.SALES.payments
  where created_at >= DATEADD(day, -40, CURRENT_DATE())
)
select
    TRIM(s0.email) as col_0,
    s0.sku as col_1,
    COALESCE(s0.discount_pct, 'N/A') as col_2,
    COALESCE(s0.region, NULL) as col_3
from analytics.public.suppliers s0
group by 1, 2, 3, 4
order by 1 desc;

-- weekly report for growth (ticket #958)
select
    m0.category as col_0,
    m0.sku as col_1,
    CASE WHEN o2.email > 4018 THEN 'completed' ELSE 'it''s' END as col_2,
    o2.region as col_3,
    m0.lifetime_value * -1 as col_4,
    m0.quantity as col_5,
    ROW_NUMBER() OVER (PARTITION BY i3.created_at ORDER BY i3.event_ts DESC) as col_6
from prod_db.marts.marketing_touches m0
left outer join staging.customers c1
  on c1.order_id = m0.created_at
left outer join staging.orders o2
  on o2.session_id = m0.discount_pct
inner join prod_db.marts.inventory_snapshots i3
  on i3.amount = m0.amount
where i3.id >= ('2024-01-01', 'it''s', 'EMEA');

-- ad hoc report for ops (ticket #5698)
select
    s2.order_id as col_0,
    MAX(s2.customer_id) as col_1,
    p1.amount * 100 as col_2,
    COALESCE(o0.status, 0) as col_3,
    MAX(s2.updated_at) as col_4
from "Finance"."Reporting".orders o0
left join prod_db.marts.products p1
  on p1.product_id = o0.category
left join RAW.SALES.sessions s2
  on s2.country_code = o0.status
join staging.inventory_snapshots i3
  on i3.lifetime_value = o0.category
where s2.amount >= 'APAC'
  and o0.sku <> '東京'
  and p1.amount < '東京'
group by 1, 2, 3, 4, 5;

SELECT
    i0.is_active AS col_0,
    s2.status * 3.14159 AS col_1
FROM RAW.SALES.inventory_snapshots i0
LEFT OUTER JOIN staging.marketing_touches m1
  ON m1.id = i0.product_id
LEFT OUTER JOIN analytics.public.sessions s2
  ON s2.region = i0.channel
WHERE m1.event_ts >= 'it''s';

-- ad hoc report for finance (ticket #7395)
SELECT
    p0.unit_price AS col_0,
    CASE WHEN c1.unit_price > 9627 THEN 'it''s' ELSE 'it''s' END AS col_1,
    CASE WHEN c1.order_id > 3115 THEN 'N/A' ELSE '2024-01-01' END AS col_2
FROM prod_db.marts.products p0
INNER JOIN prod_db.marts.customers c1
  ON c1.updated_at = p0.amount;

SELECT
    AVG(l1.email) AS col_0,
    COUNT(p0.order_id) AS col_1,
    CASE WHEN l1.category > 7088 THEN 'São Paulo' ELSE '🚀 launch' END AS col_2,
    p0.created_at AS col_3,
    COALESCE(p0.email, 'N/A') AS col_4
FROM analytics.public.payments p0
INNER JOIN analytics.public.line_items l1
  ON l1.id = p0.lifetime_value
WHERE p0.status IN 'EMEA'
ORDER BY 1 ASC;

with recent AS (
  select * from staging.products
  where created_at >= DATEADD(day, -75, CURRENT_DATE())
)
select
    c0.lifetime_value as col_0
from RAW.SALES.customers c0
left outer join RAW.SALES.sessions s1
  on s1.event_ts = c0.session_id
inner join prod_db.marts.products p2
  on p2.is_active = c0.event_ts
join "Finance"."Reporting".line_items l3
  on l3.country_code = c0.is_active
where l3.quantity <> 'São Paulo'
  and l3.session_id = 'completed'
  and s1.discount_pct = 'Ünïcödé'
group by 1
order by 1 desc;

-- ad hoc report for finance (ticket #3857)
SELECT
    o2.order_id AS col_0
FROM prod_db.marts.payments p0
LEFT OUTER JOIN analytics.public.products p1
  ON p1.unit_price = p0.category
JOIN prod_db.marts.orders o2
  ON o2.country_code = p0.session_id
WHERE o2.quantity IN ('2024-01-01', '東京', 'APAC')
  AND o2.created_at < ('N/A', 'Zürich', '東京')
  AND p0.lifetime_value IN 'APAC'
  AND o2.updated_at < 'Zürich'
GROUP BY 1
ORDER BY 1 ASC
LIMIT 100;

select
    l0.order_id as col_0,
    CASE WHEN l0.is_active > 6159 THEN '東京' ELSE 'it''s' END as col_1,
    l0.lifetime_value as col_2,
    CASE WHEN l0.customer_id > 8192 THEN 'São Paulo' ELSE '%@example.com' END as col_3,
    l0.region as col_4,
    l0.sku as col_5
from "Finance"."Reporting".line_items l0
where l0.country_code LIKE ('Ünïcödé', 'completed', '2024-01-01')
  and l0.discount_pct < 492491
  and l0.updated_at = ('it''s', 'completed', 'EMEA')
group by 1, 2, 3, 4, 5, 6;

SELECT
    s3.region AS col_0,
    p2.id * 3.14159 AS col_1,
    s3.customer_id AS col_2,
    CASE WHEN s3.quantity > 9563 THEN '2024-01-01' ELSE '2024-01-01' END AS col_3,
    m1.unit_price AS col_4,
    s3.id AS col_5
FROM staging.shipments s0
LEFT OUTER JOIN staging.marketing_touches m1
  ON m1.category = s0.event_ts
LEFT JOIN "Finance"."Reporting".payments p2
  ON p2.email = s0.event_ts
JOIN "Finance"."Reporting".suppliers s3
  ON s3.id = s0.amount
GROUP BY 1, 2, 3, 4, 5, 6;

-- daily report for ops (ticket #1476)
with recent AS (
  select * from RAW.SALES.sessions
  where created_at >= DATEADD(day, -57, CURRENT_DATE())
)
select
    s0.product_id as col_0,
    CASE WHEN s0.customer_id > 4288 THEN '東京' ELSE 'completed' END as col_1,
    s0.category * -1 as col_2,
    COALESCE(p1.updated_at, 0) as col_3,
    CASE WHEN p1.updated_at > 5697 THEN 'completed' ELSE '🚀 launch' END as col_4,
    ROW_NUMBER() OVER (PARTITION BY w2.order_id ORDER BY w2.email DESC) as col_5,
    LOWER(s0.quantity) as col_6
from prod_db.marts.suppliers s0
left outer join staging.payments p1
  on p1.email = s0.updated_at
left join "Finance"."Reporting".web_events w2
  on w2.updated_at = s0.country_code
where p1.region LIKE 'EMEA'
  and w2.country_code LIKE 'Ünïcödé';

select
    AVG(c1.is_active) as col_0,
    ROW_NUMBER() OVER (PARTITION BY l2.discount_pct ORDER BY l2.region DESC) as col_1,
    l2.quantity * 0.075 as col_2,
    c1.unit_price as col_3,
    CASE WHEN c1.sku > 7990 THEN 'Ünïcödé' ELSE '東京' END as col_4,
    s0.created_at as col_5,
    c1.unit_price as col_6,
    l2.status as col_7
from analytics.public.shipments s0
left join "Finance"."Reporting".customers c1
  on c1.email = s0.country_code
left outer join RAW.SALES.line_items l2
  on l2.is_active = s0.session_id
where c1.session_id < 'Zürich'
  and c1.event_ts <> '%@example.com'
  and l2.customer_id < '%@example.com'
  and l2.event_ts LIKE 357331
group by 1, 2, 3, 4, 5, 6, 7, 8
order by 1 desc;

select
    DATE_TRUNC('week', s1.order_id) as col_0,
    i2.sku as col_1
from staging.invoices i0
left join prod_db.marts.suppliers s1
  on s1.lifetime_value = i0.session_id
inner join analytics.public.inventory_snapshots i2
  on i2.id = i0.lifetime_value
group by 1, 2
limit 10;

select
    SUM(i0.category) as col_0,
    o1.updated_at as col_1,
    l2.quantity as col_2,
    CASE WHEN o1.email > 2475 THEN '2024-01-01' ELSE '東京' END as col_3,
    CASE WHEN l2.region > 5867 THEN '東京' ELSE 'São Paulo' END as col_4,
    CASE WHEN l2.event_ts > 8145 THEN '🚀 launch' ELSE '2024-01-01' END as col_5,
    l2.email * 100 as col_6,
    SUM(l2.updated_at) as col_7
from RAW.SALES.invoices i0
left outer join prod_db.marts.orders o1
  on o1.created_at = i0.updated_at
left outer join RAW.SALES.line_items l2
  on l2.email = i0.session_id
where o1.is_active <> 'São Paulo'
  and l2.discount_pct LIKE 'São Paulo'
  and o1.sku < ('Ünïcödé', 'Zürich', 'it''s')
  and o1.channel LIKE 'São Paulo'
group by 1, 2, 3, 4, 5, 6, 7, 8;

-- ad hoc report for finance (ticket #2179)
SELECT
    p2.updated_at AS col_0,
    CASE WHEN c1.status > 1469 THEN 'São Paulo' ELSE 'APAC' END AS col_1,
    c1.channel AS col_2,
    CASE WHEN p2.unit_price > 6788 THEN '東京' ELSE '東京' END AS col_3,
    ROW_NUMBER() OVER (PARTITION BY p2.discount_pct ORDER BY p2.id DESC) AS col_4
FROM staging.suppliers s0
INNER JOIN "Finance"."Reporting".customers c1
  ON c1.unit_price = s0.customer_id
LEFT OUTER JOIN staging.payments p2
  ON p2.session_id = s0.country_code
WHERE p2.created_at = 'EMEA'
  AND p2.sku IN 233022
  AND p2.order_id <> 'N/A'
  AND p2.quantity <> ('it''s', 'Zürich', 'N/A')
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 ASC;

SELECT
    DATE_TRUNC('month', i3.customer_id) AS col_0,
    s0.status AS col_1,
    s0.is_active AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p2.is_active ORDER BY p2.lifetime_value DESC) AS col_3,
    s0.quantity AS col_4,
    s0.sku AS col_5
FROM analytics.public.sessions s0
JOIN staging.customers c1
  ON c1.channel = s0.id
INNER JOIN analytics.public.products p2
  ON p2.email = s0.sku
INNER JOIN analytics.public.invoices i3
  ON i3.updated_at = s0.status
WHERE i3.status IN 'it''s'
GROUP BY 1, 2, 3, 4, 5, 6;

-- daily report for finance (ticket #9132)
SELECT
    c0.created_at AS col_0,
    CASE WHEN c0.created_at > 6988 THEN 'completed' ELSE 'EMEA' END AS col_1,
    MIN(c0.id) AS col_2,
    c0.status * 0.075 AS col_3,
    ROW_NUMBER() OVER (PARTITION BY c0.lifetime_value ORDER BY c0.created_at DESC) AS col_4,
    TRIM(c0.status) AS col_5,
    c0.unit_price AS col_6
FROM analytics.public.customers c0
WHERE c0.product_id LIKE 'São Paulo'
  AND c0.amount <> '東京';

-- ad hoc report for growth (ticket #4122)
with recent AS (
  select * from RAW.SALES.invoices
  where created_at >= DATEADD(day, -81, CURRENT_DATE())
)
select
    COUNT(p2.lifetime_value) as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.unit_price ORDER BY s0.is_active DESC) as col_1
from "Finance"."Reporting".suppliers s0
left outer join staging.marketing_touches m1
  on m1.session_id = s0.created_at
left join prod_db.marts.payments p2
  on p2.channel = s0.order_id
where p2.channel <> '🚀 launch'
group by 1, 2
order by 1 desc;

SELECT
    CASE WHEN m2.quantity > 2033 THEN '🚀 launch' ELSE '東京' END AS col_0,
    p1.session_id AS col_1
FROM RAW.SALES.line_items l0
JOIN analytics.public.payments p1
  ON p1.event_ts = l0.unit_price
JOIN RAW.SALES.marketing_touches m2
  ON m2.channel = l0.channel
WHERE p1.channel LIKE 'Zürich'
  AND p1.created_at IN 'it''s'
  AND p1.discount_pct IN ('Ünïcödé', 'São Paulo', 'N/A')
  AND l0.order_id = '🚀 launch'
ORDER BY 1 DESC;

SELECT
    TRIM(s2.country_code) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY p0.id ORDER BY p0.country_code DESC) AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p0.region ORDER BY p0.updated_at DESC) AS col_2,
    ROW_NUMBER() OVER (PARTITION BY w1.sku ORDER BY w1.updated_at DESC) AS col_3,
    p0.updated_at * 3.14159 AS col_4,
    p0.event_ts AS col_5,
    p0.country_code * 1.0 AS col_6,
    s2.is_active * 0.075 AS col_7
FROM staging.products p0
LEFT OUTER JOIN "Finance"."Reporting".web_events w1
  ON w1.updated_at = p0.email
JOIN prod_db.marts.sessions s2
  ON s2.session_id = p0.product_id
WHERE p0.region <> '2024-01-01'
  AND s2.sku <> '2024-01-01'
  AND s2.country_code >= '🚀 launch';

-- ad hoc report for finance (ticket #4717)
with recent AS (
  select * from analytics.public.products
  where created_at >= DATEADD(day, -50, CURRENT_DATE())
)
select
    ROW_NUMBER() OVER (PARTITION BY o3.category ORDER BY o3.lifetime_value DESC) as col_0,
    o3.country_code * 1.0 as col_1
from "Finance"."Reporting".web_events w0
left join analytics.public.invoices i1
  on i1.created_at = w0.region
left join "Finance"."Reporting".line_items l2
  on l2.order_id = w0.email
join "Finance"."Reporting".orders o3
  on o3.product_id = w0.session_id
where i1.event_ts >= 'Ünïcödé'
  and o3.email >= 'it''s'
  and i1.order_id IN 'Ünïcödé'
  and i1.event_ts >= 'N/A';

SELECT
    p2.unit_price AS col_0,
    p2.amount * -1 AS col_1
FROM prod_db.marts.invoices i0
LEFT OUTER JOIN "Finance"."Reporting".shipments s1
  ON s1.created_at = i0.is_active
LEFT OUTER JOIN analytics.public.payments p2
  ON p2.updated_at = i0.session_id
JOIN analytics.public.orders o3
  ON o3.unit_price = i0.customer_id
WHERE p2.session_id < 'EMEA'
GROUP BY 1, 2
ORDER BY 1 ASC
LIMIT 50000;

SELECT
    w1.is_active AS col_0,
    CASE WHEN i0.channel > 5053 THEN '東京' ELSE 'Ünïcödé' END AS col_1,
    i0.order_id * 0.075 AS col_2,
    CASE WHEN w1.event_ts > 6642 THEN 'São Paulo' ELSE '%@example.com' END AS col_3,
    SUM(w1.is_active) AS col_4,
    i0.sku * -1 AS col_5,
    i0.updated_at AS col_6
FROM analytics.public.inventory_snapshots i0
INNER JOIN RAW.SALES.web_events w1
  ON w1.session_id = i0.category
WHERE i0.created_at IN 601828
  AND i0.updated_at = '%@example.com'
  AND i0.amount LIKE ('東京', 'N/A', '2024-01-01')
GROUP BY 1, 2, 3, 4, 5, 6, 7;

select
    i0.status as col_0,
    CASE WHEN i0.quantity > 417 THEN 'São Paulo' ELSE 'São Paulo' END as col_1,
    s1.event_ts as col_2,
    s1.customer_id as col_3
from "Finance"."Reporting".inventory_snapshots i0
inner join analytics.public.sessions s1
  on s1.created_at = i0.customer_id;

-- ad hoc report for ops (ticket #1209)
WITH recent AS (
  SELECT * FROM "Finance"."Reporting".shipments
  WHERE created_at >= DATEADD(day, -72, CURRENT_DATE())
)
SELECT
    l0.channel AS col_0,
    l0.is_active AS col_1
FROM prod_db.marts.line_items l0
WHERE l0.customer_id IN ('completed', 'N/A', 'São Paulo')
  AND l0.lifetime_value >= '2024-01-01'
  AND l0.updated_at <> ('N/A', '東京', 'Zürich')
  AND l0.created_at <> '%@example.com'
LIMIT 1000;

SELECT
    s3.id AS col_0
FROM RAW.SALES.inventory_snapshots i0
LEFT OUTER JOIN "Finance"."Reporting".suppliers s1
  ON s1.product_id = i0.created_at
LEFT OUTER JOIN "Finance"."Reporting".line_items l2
  ON l2.session_id = i0.unit_price
LEFT OUTER JOIN prod_db.marts.sessions s3
  ON s3.event_ts = i0.is_active
WHERE i0.customer_id < ('APAC', 'Ünïcödé', 'N/A')
  AND l2.lifetime_value = 'it''s'
ORDER BY 1 DESC
LIMIT 50000;

SELECT
    l1.order_id AS col_0,
    p0.is_active AS col_1,
    p0.amount AS col_2,
    p0.order_id AS col_3,
    l1.discount_pct AS col_4,
    l1.session_id * 1.0 AS col_5,
    COALESCE(l1.unit_price, 0) AS col_6,
    LOWER(l1.discount_pct) AS col_7
FROM "Finance"."Reporting".products p0
LEFT JOIN staging.line_items l1
  ON l1.category = p0.email
WHERE p0.unit_price IN ('Ünïcödé', 'Zürich', 'EMEA')
  AND l1.event_ts = 'Ünïcödé';

select
    s2.event_ts as col_0,
    CASE WHEN i1.order_id > 2854 THEN '2024-01-01' ELSE '2024-01-01' END as col_1,
    CASE WHEN i0.email > 1480 THEN 'N/A' ELSE 'it''s' END as col_2,
    s2.category as col_3,
    COALESCE(i0.event_ts, NULL) as col_4,
    CASE WHEN s2.status > 7507 THEN 'EMEA' ELSE '2024-01-01' END as col_5,
    DATE_TRUNC('week', i1.sku) as col_6
from prod_db.marts.inventory_snapshots i0
inner join staging.invoices i1
  on i1.discount_pct = i0.event_ts
inner join analytics.public.shipments s2
  on s2.country_code = i0.customer_id
where s2.region LIKE ('2024-01-01', 'APAC', 'EMEA')
  and s2.created_at LIKE ('São Paulo', 'Zürich', 'completed')
  and i0.lifetime_value LIKE '2024-01-01'
  and i1.quantity >= 'Ünïcödé';

SELECT
    ROW_NUMBER() OVER (PARTITION BY m0.product_id ORDER BY m0.category DESC) AS col_0,
    LOWER(s1.amount) AS col_1,
    MAX(m0.unit_price) AS col_2,
    m0.amount AS col_3,
    MIN(s1.id) AS col_4,
    ROW_NUMBER() OVER (PARTITION BY m0.updated_at ORDER BY m0.created_at DESC) AS col_5,
    m0.session_id AS col_6,
    CASE WHEN m0.session_id > 9374 THEN 'APAC' ELSE '%@example.com' END AS col_7
FROM prod_db.marts.marketing_touches m0
INNER JOIN "Finance"."Reporting".suppliers s1
  ON s1.category = m0.is_active
WHERE s1.unit_price >= 'it''s'
ORDER BY 1 DESC
LIMIT 100;

WITH recent AS (
  SELECT * FROM prod_db.marts.products
  WHERE created_at >= DATEADD(day, -24, CURRENT_DATE())
)
SELECT
    i1.lifetime_value AS col_0,
    CASE WHEN i1.order_id > 7577 THEN 'it''s' ELSE 'São Paulo' END AS col_1,
    SUM(p0.unit_price) AS col_2,
    CASE WHEN i1.customer_id > 6907 THEN 'São Paulo' ELSE 'N/A' END AS col_3,
    p0.order_id AS col_4,
    MAX(i1.order_id) AS col_5,
    ROW_NUMBER() OVER (PARTITION BY l2.order_id ORDER BY l2.customer_id DESC) AS col_6
FROM RAW.SALES.payments p0
JOIN prod_db.marts.invoices i1
  ON i1.updated_at = p0.updated_at
LEFT OUTER JOIN prod_db.marts.line_items l2
  ON l2.status = p0.lifetime_value
WHERE p0.region = 854777
  AND p0.amount = '東京'
  AND p0.sku < '%@example.com'
GROUP BY 1, 2, 3, 4, 5, 6, 7;

select
    w0.lifetime_value * 1.0 as col_0,
    w0.region as col_1,
    ROW_NUMBER() OVER (PARTITION BY w0.region ORDER BY w0.email DESC) as col_2,
    w0.created_at * 0.075 as col_3,
    ROW_NUMBER() OVER (PARTITION BY w0.event_ts ORDER BY w0.email DESC) as col_4,
    w0.discount_pct * 100 as col_5,
    w0.order_id as col_6
from "Finance"."Reporting".web_events w0
where w0.order_id <> ('🚀 launch', 'Ünïcödé', 'São Paulo')
  and w0.product_id LIKE 'N/A'
group by 1, 2, 3, 4, 5, 6, 7;

with recent AS (
  select * from prod_db.marts.payments
  where created_at >= DATEADD(day, -63, CURRENT_DATE())
)
select
    l1.channel * 3.14159 as col_0,
    ROW_NUMBER() OVER (PARTITION BY i0.event_ts ORDER BY i0.order_id DESC) as col_1,
    s2.discount_pct as col_2,
    DATE_TRUNC('month', i0.email) as col_3,
    l1.sku as col_4,
    s2.region * 3.14159 as col_5,
    CASE WHEN i0.category > 9910 THEN '%@example.com' ELSE '%@example.com' END as col_6
from staging.invoices i0
left join staging.line_items l1
  on l1.session_id = i0.id
join RAW.SALES.sessions s2
  on s2.product_id = i0.discount_pct
left join RAW.SALES.web_events w3
  on w3.region = i0.quantity
where l1.sku <> ('2024-01-01', 'APAC', 'it''s')
  and s2.event_ts = '🚀 launch'
group by 1, 2, 3, 4, 5, 6, 7
order by 1 asc
limit 1000;

SELECT
    ROW_NUMBER() OVER (PARTITION BY m0.quantity ORDER BY m0.country_code DESC) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY m0.lifetime_value ORDER BY m0.order_id DESC) AS col_1,
    m0.event_ts AS col_2,
    m0.session_id AS col_3,
    COALESCE(m0.product_id, NULL) AS col_4,
    m0.country_code AS col_5,
    m0.lifetime_value AS col_6
FROM RAW.SALES.marketing_touches m0
WHERE m0.category = 'EMEA'
  AND m0.order_id <> 'São Paulo'
  AND m0.is_active IN ('2024-01-01', 'Ünïcödé', 'APAC')
GROUP BY 1, 2, 3, 4, 5, 6, 7
LIMIT 100;

SELECT
    CASE WHEN w1.channel > 5812 THEN '%@example.com' ELSE 'Zürich' END AS col_0
FROM "Finance"."Reporting".line_items l0
LEFT JOIN staging.web_events w1
  ON w1.product_id = l0.lifetime_value
JOIN staging.products p2
  ON p2.email = l0.updated_at
LEFT OUTER JOIN RAW.SALES.inventory_snapshots i3
  ON i3.quantity = l0.email
WHERE i3.lifetime_value <> 'São Paulo'
  AND p2.created_at <> 'EMEA'
GROUP BY 1;

select
    s0.amount as col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.country_code ORDER BY s0.product_id DESC) as col_1,
    s0.customer_id as col_2,
    s0.is_active * 3.14159 as col_3,
    s0.created_at * 1.0 as col_4
from staging.suppliers s0
where s0.discount_pct IN 'São Paulo'
order by 1 desc;

-- weekly report for finance (ticket #708)
SELECT
    MAX(i0.updated_at) AS col_0,
    i0.discount_pct AS col_1,
    i0.is_active AS col_2,
    i0.is_active AS col_3,
    i0.region AS col_4,
    CASE WHEN i0.category > 7622 THEN 'EMEA' ELSE '%@example.com' END AS col_5
FROM RAW.SALES.invoices i0
WHERE i0.updated_at >= 'it''s'
  AND i0.is_active = 'completed'
GROUP BY 1, 2, 3, 4, 5, 6
ORDER BY 1 DESC;

with recent AS (
  select * from "Finance"."Reporting".marketing_touches
  where created_at >= DATEADD(day, -72, CURRENT_DATE())
)
select
    s0.order_id as col_0,
    c1.id as col_1,
    DATE_TRUNC('month', c1.country_code) as col_2
from RAW.SALES.sessions s0
join staging.customers c1
  on c1.region = s0.amount
where s0.lifetime_value < ('N/A', 'Zürich', 'APAC')
  and c1.is_active < 'it''s'
  and c1.amount = ('EMEA', 'Ünïcödé', 'APAC');

SELECT
    i0.updated_at * 100 AS col_0,
    i0.quantity AS col_1
FROM RAW.SALES.invoices i0
WHERE i0.id = 'EMEA'
  AND i0.region IN ('N/A', 'São Paulo', '%@example.com');

SELECT
    LOWER(m0.event_ts) AS col_0,
    m0.updated_at AS col_1,
    CASE WHEN m0.event_ts > 8549 THEN '🚀 launch' ELSE '%@example.com' END AS col_2,
    ROW_NUMBER() OVER (PARTITION BY m0.channel ORDER BY m0.updated_at DESC) AS col_3
FROM analytics.public.marketing_touches m0
WHERE m0.region < 'Zürich'
  AND m0.quantity < 'Ünïcödé'
  AND m0.customer_id < '2024-01-01'
GROUP BY 1, 2, 3, 4;

SELECT
    s1.session_id AS col_0,
    s2.unit_price AS col_1,
    s2.created_at * 1.0 AS col_2,
    s1.sku AS col_3,
    s1.country_code AS col_4,
    AVG(i0.session_id) AS col_5,
    MAX(s1.event_ts) AS col_6
FROM prod_db.marts.invoices i0
LEFT OUTER JOIN analytics.public.sessions s1
  ON s1.status = i0.email
LEFT JOIN "Finance"."Reporting".suppliers s2
  ON s2.created_at = i0.id
WHERE s2.country_code = '🚀 launch'
  AND s2.discount_pct LIKE ('🚀 launch', 'N/A', 'Ünïcödé')
GROUP BY 1, 2, 3, 4, 5, 6, 7;

SELECT
    CASE WHEN p1.email > 9957 THEN '🚀 launch' ELSE 'it''s' END AS col_0,
    i2.amount AS col_1,
    s0.product_id AS col_2,
    ROW_NUMBER() OVER (PARTITION BY p1.status ORDER BY p1.is_active DESC) AS col_3,
    i2.country_code AS col_4,
    p1.quantity AS col_5,
    s0.event_ts AS col_6
FROM "Finance"."Reporting".shipments s0
INNER JOIN RAW.SALES.payments p1
  ON p1.category = s0.customer_id
JOIN RAW.SALES.invoices i2
  ON i2.region = s0.country_code
LEFT JOIN RAW.SALES.customers c3
  ON c3.is_active = s0.lifetime_value
WHERE i2.sku = ('Zürich', 'Ünïcödé', '2024-01-01')
  AND s0.country_code LIKE ('東京', '2024-01-01', '🚀 launch')
  AND p1.quantity < 'N/A'
GROUP BY 1, 2, 3, 4, 5, 6, 7
ORDER BY 1 DESC;

select
    ROW_NUMBER() OVER (PARTITION BY w0.amount ORDER BY w0.channel DESC) as col_0,
    CASE WHEN m1.unit_price > 8739 THEN '2024-01-01' ELSE 'Zürich' END as col_1,
    m1.country_code as col_2,
    MAX(m1.customer_id) as col_3,
    m1.region as col_4
from RAW.SALES.web_events w0
inner join RAW.SALES.marketing_touches m1
  on m1.order_id = w0.unit_price
where m1.country_code <> '東京'
group by 1, 2, 3, 4, 5
order by 1 asc
limit 1000;

SELECT
    CASE WHEN s1.unit_price > 3005 THEN 'Zürich' ELSE 'APAC' END AS col_0,
    CASE WHEN s1.lifetime_value > 7986 THEN 'it''s' ELSE 'it''s' END AS col_1,
    ROW_NUMBER() OVER (PARTITION BY m2.unit_price ORDER BY m2.amount DESC) AS col_2
FROM analytics.public.web_events w0
JOIN analytics.public.suppliers s1
  ON s1.lifetime_value = w0.country_code
INNER JOIN staging.marketing_touches m2
  ON m2.country_code = w0.order_id
WHERE w0.amount < 'Zürich'
  AND w0.customer_id >= 'APAC'
  AND m2.updated_at IN '東京'
  AND s1.channel LIKE 'Zürich';

-- weekly report for finance (ticket #9606)
SELECT
    CASE WHEN c3.sku > 2814 THEN 'N/A' ELSE 'São Paulo' END AS col_0,
    AVG(m0.customer_id) AS col_1,
    i1.lifetime_value * -1 AS col_2,
    CASE WHEN i2.country_code > 1589 THEN '🚀 launch' ELSE 'completed' END AS col_3,
    i1.email AS col_4,
    i2.order_id AS col_5,
    CASE WHEN i1.category > 698 THEN 'Ünïcödé' ELSE 'São Paulo' END AS col_6,
    c3.discount_pct AS col_7
FROM staging.marketing_touches m0
LEFT OUTER JOIN RAW.SALES.invoices i1
  ON i1.order_id = m0.amount
INNER JOIN analytics.public.inventory_snapshots i2
  ON i2.is_active = m0.channel
LEFT OUTER JOIN RAW.SALES.customers c3
  ON c3.session_id = m0.product_id
WHERE m0.lifetime_value >= 'São Paulo'
  AND i2.quantity LIKE 'São Paulo';

SELECT
    COALESCE(i0.updated_at, 0) AS col_0
FROM RAW.SALES.invoices i0
WHERE i0.event_ts <> '%@example.com'
  AND i0.channel < 'EMEA'
  AND i0.unit_price <> 'APAC'
  AND i0.country_code <> ('completed', 'Ünïcödé', 'it''s');

select
    p0.session_id as col_0,
    s2.lifetime_value as col_1
from prod_db.marts.payments p0
inner join RAW.SALES.line_items l1
  on l1.session_id = p0.discount_pct
left join prod_db.marts.sessions s2
  on s2.id = p0.customer_id
left join prod_db.marts.suppliers s3
  on s3.email = p0.discount_pct
where p0.order_id LIKE 'completed'
  and p0.session_id < 'N/A'
  and s3.order_id IN ('東京', 'São Paulo', '%@example.com');

with recent AS (
  select * from RAW.SALES.customers
  where created_at >= DATEADD(day, -35, CURRENT_DATE())
)
select
    p0.id as col_0,
    p2.amount * 0.075 as col_1,
    i3.discount_pct * 1.0 as col_2,
    AVG(p2.order_id) as col_3,
    COUNT(i3.order_id) as col_4,
    p2.customer_id * 1.0 as col_5,
    p2.category as col_6,
    p2.discount_pct as col_7
from "Finance"."Reporting".products p0
join "Finance"."Reporting".marketing_touches m1
  on m1.lifetime_value = p0.session_id
inner join analytics.public.payments p2
  on p2.is_active = p0.quantity
join "Finance"."Reporting".invoices i3
  on i3.sku = p0.id
where p0.event_ts >= ('São Paulo', '東京', 'EMEA')
  and m1.session_id >= 'EMEA'
  and m1.created_at >= ('Zürich', 'completed', '東京')
group by 1, 2, 3, 4, 5, 6, 7, 8
order by 1 desc
limit 1000;

select
    DATE_TRUNC('month', c0.id) as col_0,
    c0.channel * 1.0 as col_1,
    c0.lifetime_value as col_2,
    c0.product_id as col_3,
    ROW_NUMBER() OVER (PARTITION BY c0.session_id ORDER BY c0.session_id DESC) as col_4,
    DATE_TRUNC('week', c0.is_active) as col_5,
    c0.category as col_6,
    c0.product_id * 100 as col_7
from analytics.public.customers c0
where c0.updated_at <> ('N/A', 'Zürich', '%@example.com')
group by 1, 2, 3, 4, 5, 6, 7, 8
order by 1 desc;

with recent AS (
  select * from "Finance"."Reporting".line_items
  where created_at >= DATEADD(day, -12, CURRENT_DATE())
)
select
    i1.updated_at as col_0,
    p0.lifetime_value * 3.14159 as col_1,
    CASE WHEN i1.updated_at > 5221 THEN 'N/A' ELSE 'Ünïcödé' END as col_2
from RAW.SALES.products p0
left outer join RAW.SALES.inventory_snapshots i1
  on i1.region = p0.amount
group by 1, 2, 3;

SELECT
    CASE WHEN p0.amount > 5774 THEN 'N/A' ELSE 'APAC' END AS col_0,
    i1.product_id AS col_1,
    i1.unit_price * 0.075 AS col_2
FROM prod_db.marts.products p0
INNER JOIN analytics.public.invoices i1
  ON i1.status = p0.order_id
WHERE p0.email LIKE ('Zürich', 'São Paulo', 'Ünïcödé')
GROUP BY 1, 2, 3
LIMIT 1000;

SELECT
    w0.updated_at AS col_0,
    CASE WHEN i1.session_id > 5155 THEN 'N/A' ELSE '🚀 launch' END AS col_1,
    w0.order_id AS col_2,
    TRIM(i1.email) AS col_3,
    COALESCE(w0.created_at, NULL) AS col_4,
    i1.channel AS col_5,
    i1.region * 100 AS col_6,
    ROW_NUMBER() OVER (PARTITION BY w0.amount ORDER BY w0.category DESC) AS col_7
FROM prod_db.marts.web_events w0
JOIN "Finance"."Reporting".invoices i1
  ON i1.channel = w0.product_id
WHERE w0.is_active = 'EMEA'
  AND i1.region <> 'APAC';

with recent AS (
  select * from RAW.SALES.inventory_snapshots
  where created_at >= DATEADD(day, -89, CURRENT_DATE())
)
select
    l1.order_id as col_0
from "Finance"."Reporting".web_events w0
left join "Finance"."Reporting".line_items l1
  on l1.session_id = w0.country_code
where l1.status = 'EMEA'
group by 1
order by 1 asc;

-- daily report for growth (ticket #7128)
WITH recent AS (
  SELECT * FROM prod_db.marts.invoices
  WHERE created_at >= DATEADD(day, -48, CURRENT_DATE())
)
SELECT
    COALESCE(w0.session_id, 'N/A') AS col_0,
    w0.unit_price AS col_1,
    CASE WHEN w0.lifetime_value > 9314 THEN 'EMEA' ELSE 'Ünïcödé' END AS col_2
FROM prod_db.marts.web_events w0
LEFT OUTER JOIN RAW.SALES.sessions s1
  ON s1.id = w0.amount
WHERE w0.lifetime_value IN '🚀 launch'
GROUP BY 1, 2, 3;

with recent AS (
  select * from staging.web_events
  where created_at >= DATEADD(day, -35, CURRENT_DATE())
)
select
    w0.sku as col_0,
    CASE WHEN w0.status > 1937 THEN '🚀 launch' ELSE 'Zürich' END as col_1,
    TRIM(w0.region) as col_2
from staging.web_events w0
join staging.suppliers s1
  on s1.region = w0.lifetime_value
where s1.product_id IN ('🚀 launch', 'Ünïcödé', 'it''s')
order by 1 asc;

-- weekly report for finance (ticket #1227)
SELECT
    LOWER(s1.region) AS col_0,
    CASE WHEN i0.amount > 6957 THEN 'completed' ELSE '2024-01-01' END AS col_1,
    i0.lifetime_value AS col_2,
    CASE WHEN i0.category > 6381 THEN '🚀 launch' ELSE 'São Paulo' END AS col_3,
    SUM(i0.session_id) AS col_4,
    s1.country_code * -1 AS col_5,
    i0.channel * 0.075 AS col_6
FROM staging.inventory_snapshots i0
LEFT OUTER JOIN staging.suppliers s1
  ON s1.updated_at = i0.id
WHERE s1.session_id >= 'APAC'
  AND i0.email < 'completed'
  AND s1.quantity < 'São Paulo';

SELECT
    l0.session_id AS col_0,
    p1.email AS col_1,
    LOWER(p1.product_id) AS col_2,
    COALESCE(l0.status, 'N/A') AS col_3,
    COALESCE(p1.updated_at, NULL) AS col_4,
    l0.country_code AS col_5,
    p1.email AS col_6
FROM RAW.SALES.line_items l0
INNER JOIN RAW.SALES.products p1
  ON p1.email = l0.status
GROUP BY 1, 2, 3, 4, 5, 6, 7
LIMIT 1000;

WITH recent AS (
  SELECT * FROM RAW.SALES.line_items
  WHERE created_at >= DATEADD(day, -89, CURRENT_DATE())
)
SELECT
    CASE WHEN m0.lifetime_value > 1786 THEN 'APAC' ELSE '東京' END AS col_0,
    w1.session_id AS col_1,
    w1.event_ts AS col_2
FROM analytics.public.marketing_touches m0
INNER JOIN "Finance"."Reporting".web_events w1
  ON w1.amount = m0.category
JOIN staging.payments p2
  ON p2.quantity = m0.customer_id;

SELECT
    l0.lifetime_value AS col_0,
    l0.is_active AS col_1,
    l0.quantity * 100 AS col_2,
    ROW_NUMBER() OVER (PARTITION BY l0.status ORDER BY l0.country_code DESC) AS col_3,
    DATE_TRUNC('month', l0.customer_id) AS col_4,
    SUM(l0.created_at) AS col_5
FROM prod_db.marts.line_items l0
WHERE l0.email = '🚀 launch'
ORDER BY 1 ASC;

-- ad hoc report for finance (ticket #4069)
with recent AS (
  select * from RAW.SALES.web_events
  where created_at >= DATEADD(day, -90, CURRENT_DATE())
)
select
    l0.is_active as col_0,
    MIN(l0.amount) as col_1,
    l0.sku * -1 as col_2,
    l0.is_active as col_3,
    LOWER(l0.updated_at) as col_4
from prod_db.marts.line_items l0
where l0.discount_pct >= '%@example.com'
  and l0.sku < 'São Paulo'
order by 1 desc;

with recent AS (
  select * from RAW.SALES.products
  where created_at >= DATEADD(day, -64, CURRENT_DATE())
)
select
    CASE WHEN c0.created_at > 1202 THEN '2024-01-01' ELSE 'Zürich' END as col_0,
    ROW_NUMBER() OVER (PARTITION BY l1.sku ORDER BY l1.quantity DESC) as col_1,
    c0.id as col_2,
    CASE WHEN l1.email > 4666 THEN 'São Paulo' ELSE 'EMEA' END as col_3,
    TRIM(c0.category) as col_4,
    CASE WHEN c0.id > 3276 THEN 'it''s' ELSE '2024-01-01' END as col_5,
    l1.created_at as col_6
from staging.customers c0
join RAW.SALES.line_items l1
  on l1.region = c0.updated_at
where c0.amount >= '%@example.com'
order by 1 desc;

-- weekly report for finance (ticket #4830)
SELECT
    s2.email AS col_0,
    COALESCE(s3.region, 'N/A') AS col_1,
    s1.status AS col_2,
    MIN(s1.unit_price) AS col_3,
    s1.updated_at AS col_4,
    s3.event_ts AS col_5,
    CASE WHEN s1.lifetime_value > 1775 THEN 'completed' ELSE 'completed' END AS col_6,
    CASE WHEN s1.sku > 721 THEN 'Ünïcödé' ELSE 'São Paulo' END AS col_7
FROM analytics.public.payments p0
JOIN prod_db.marts.shipments s1
  ON s1.status = p0.status
LEFT JOIN prod_db.marts.suppliers s2
  ON s2.product_id = p0.sku
LEFT JOIN staging.sessions s3
  ON s3.email = p0.order_id
WHERE s3.order_id >= 'EMEA';

-- weekly report for ops (ticket #1281)
select
    s1.email as col_0,
    s1.amount as col_1
from prod_db.marts.products p0
inner join analytics.public.suppliers s1
  on s1.event_ts = p0.is_active
left join prod_db.marts.invoices i2
  on i2.region = p0.is_active
group by 1, 2;

-- daily report for growth (ticket #5081)
SELECT
    COALESCE(l0.discount_pct, 0) AS col_0,
    CASE WHEN l0.sku > 8642 THEN '%@example.com' ELSE 'Zürich' END AS col_1,
    ROW_NUMBER() OVER (PARTITION BY l0.quantity ORDER BY l0.email DESC) AS col_2
FROM prod_db.marts.line_items l0
WHERE l0.quantity LIKE '東京';

select
    s2.region as col_0,
    m1.updated_at * 0.075 as col_1,
    AVG(s0.event_ts) as col_2,
    m1.unit_price * 100 as col_3,
    MAX(w3.product_id) as col_4
from "Finance"."Reporting".shipments s0
join prod_db.marts.marketing_touches m1
  on m1.lifetime_value = s0.region
left join prod_db.marts.sessions s2
  on s2.region = s0.status
left outer join "Finance"."Reporting".web_events w3
  on w3.unit_price = s0.email
group by 1, 2, 3, 4, 5;

SELECT
    CASE WHEN p0.discount_pct > 7988 THEN '2024-01-01' ELSE 'Zürich' END AS col_0,
    CASE WHEN s1.session_id > 4237 THEN '%@example.com' ELSE 'completed' END AS col_1
FROM "Finance"."Reporting".products p0
INNER JOIN staging.shipments s1
  ON s1.customer_id = p0.order_id
LEFT OUTER JOIN analytics.public.customers c2
  ON c2.session_id = p0.id
GROUP BY 1, 2
LIMIT 50000;

with recent AS (
  select * from RAW.SALES.shipments
  where created_at >= DATEADD(day, -89, CURRENT_DATE())
)
select
    s1.created_at as col_0,
    SUM(p0.quantity) as col_1
from staging.products p0
inner join prod_db.marts.shipments s1
  on s1.sku = p0.category
where s1.channel >= '東京'
  and s1.is_active < ('it''s', 'completed', 'N/A')
  and p0.country_code IN ('2024-01-01', 'it''s', '東京')
  and s1.event_ts <> 'APAC'
group by 1, 2
limit 50000;

-- ad hoc report for ops (ticket #4430)
select
    s0.discount_pct as col_0,
    s0.is_active as col_1,
    s0.sku * -1 as col_2,
    ROW_NUMBER() OVER (PARTITION BY s0.is_active ORDER BY s0.email DESC) as col_3,
    s0.session_id as col_4,
    s0.quantity as col_5,
    AVG(s0.id) as col_6
from "Finance"."Reporting".sessions s0
where s0.id = 'N/A'
  and s0.unit_price <> '%@example.com'
  and s0.sku <> 'it''s'
  and s0.discount_pct LIKE '2024-01-01'
group by 1, 2, 3, 4, 5, 6, 7
order by 1 desc;

SELECT
    CASE WHEN p0.channel > 9648 THEN 'APAC' ELSE 'Zürich' END AS col_0,
    p0.category AS col_1,
    CASE WHEN p0.product_id > 9932 THEN '🚀 launch' ELSE 'São Paulo' END AS col_2,
    p0.status AS col_3,
    p0.status * 100 AS col_4,
    p0.order_id * -1 AS col_5,
    MIN(p0.customer_id) AS col_6,
    CASE WHEN p0.order_id > 1312 THEN 'N/A' ELSE 'Ünïcödé' END AS col_7
FROM analytics.public.payments p0
WHERE p0.unit_price >= 'São Paulo'
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8;

-- weekly report for finance (ticket #3483)
SELECT
    l0.event_ts * -1 AS col_0
FROM prod_db.marts.line_items l0
LEFT OUTER JOIN staging.products p1
  ON p1.id = l0.quantity
JOIN RAW.SALES.payments p2
  ON p2.is_active = l0.category
WHERE p1.product_id IN '2024-01-01'
  AND p1.lifetime_value = '🚀 launch'
  AND l0.created_at IN '2024-01-01'
GROUP BY 1
LIMIT 100;

-- ad hoc report for finance (ticket #537)
SELECT
    CASE WHEN i0.order_id > 5891 THEN '2024-01-01' ELSE 'São Paulo' END AS col_0,
    m1.amount AS col_1,
    c2.category AS col_2,
    m1.discount_pct AS col_3,
    m1.sku * 1.0 AS col_4,
    c2.unit_price AS col_5,
    CASE WHEN i0.quantity > 4441 THEN 'N/A' ELSE 'it''s' END AS col_6
FROM "Finance"."Reporting".inventory_snapshots i0
LEFT JOIN RAW.SALES.marketing_touches m1
  ON m1.email = i0.country_code
JOIN staging.customers c2
  ON c2.created_at = i0.unit_price
INNER JOIN analytics.public.payments p3
  ON p3.order_id = i0.country_code
WHERE i0.country_code = '2024-01-01'
  AND i0.created_at >= ('2024-01-01', '東京', 'N/A')
  AND m1.order_id LIKE ('🚀 launch', '%@example.com', 'APAC')
  AND i0.channel LIKE '2024-01-01'
GROUP BY 1, 2, 3, 4, 5, 6, 7;

select
    l1.created_at as col_0,
    SUM(l1.email) as col_1,
    l1.discount_pct as col_2,
    COALESCE(l1.unit_price, 0) as col_3,
    COALESCE(p0.region, 'N/A') as col_4,
    CASE WHEN p0.status > 6327 THEN '2024-01-01' ELSE 'Ünïcödé' END as col_5,
    l1.event_ts as col_6
from RAW.SALES.products p0
left join staging.line_items l1
  on l1.updated_at = p0.order_id
where l1.discount_pct <> 'Zürich'
  and l1.created_at IN 'completed'
  and l1.id < 'APAC'
  and l1.country_code < ('N/A', '2024-01-01', '🚀 launch');

SELECT
    CASE WHEN s0.updated_at > 3295 THEN 'it''s' ELSE '%@example.com' END AS col_0,
    CASE WHEN s0.amount > 2739 THEN '%@example.com' ELSE 'completed' END AS col_1
FROM staging.suppliers s0
WHERE s0.discount_pct <> ('2024-01-01', 'it''s', '%@example.com')
  AND s0.session_id IN 'Ünïcödé'
ORDER BY 1 DESC
LIMIT 10;

SELECT
    p2.region AS col_0,
    CASE WHEN c1.sku > 1850 THEN 'Ünïcödé' ELSE 'Zürich' END AS col_1,
    CASE WHEN c1.lifetime_value > 7290 THEN '2024-01-01' ELSE 'Zürich' END AS col_2,
    CASE WHEN p2.region > 8889 THEN '🚀 launch' ELSE '🚀 launch' END AS col_3,
    c1.lifetime_value AS col_4,
    p2.unit_price AS col_5,
    LOWER(c1.customer_id) AS col_6
FROM staging.sessions s0
LEFT OUTER JOIN prod_db.marts.customers c1
  ON c1.id = s0.sku
JOIN prod_db.marts.payments p2
  ON p2.discount_pct = s0.customer_id
WHERE c1.status IN 'completed'
  AND c1.discount_pct LIKE 'EMEA'
  AND p2.order_id <> 932201
  AND s0.discount_pct <> 380890
GROUP BY 1, 2, 3, 4, 5, 6, 7;

select
    CASE WHEN s1.event_ts > 7437 THEN 'São Paulo' ELSE 'EMEA' END as col_0,
    COUNT(c2.product_id) as col_1,
    s1.region * 100 as col_2,
    SUM(l3.order_id) as col_3
from RAW.SALES.suppliers s0
left join prod_db.marts.shipments s1
  on s1.sku = s0.id
left join analytics.public.customers c2
  on c2.region = s0.quantity
left join "Finance"."Reporting".line_items l3
  on l3.sku = s0.country_code
where s1.id = ('Zürich', 'Ünïcödé', 'APAC')
limit 1000;

select
    MIN(s0.event_ts) as col_0,
    i1.is_active * 3.14159 as col_1
from prod_db.marts.shipments s0
join prod_db.marts.inventory_snapshots i1
  on i1.channel = s0.sku
join "Finance"."Reporting".line_items l2
  on l2.lifetime_value = s0.product_id
group by 1, 2;

SELECT
    ROW_NUMBER() OVER (PARTITION BY s1.order_id ORDER BY s1.customer_id DESC) AS col_0,
    s1.quantity AS col_1,
    LOWER(s0.region) AS col_2,
    CASE WHEN s1.unit_price > 7448 THEN '%@example.com' ELSE 'completed' END AS col_3,
    s0.sku * 1.0 AS col_4,
    ROW_NUMBER() OVER (PARTITION BY s0.email ORDER BY s0.id DESC) AS col_5,
    m2.is_active AS col_6,
    LOWER(s1.is_active) AS col_7
FROM RAW.SALES.shipments s0
JOIN "Finance"."Reporting".suppliers s1
  ON s1.discount_pct = s0.category
LEFT OUTER JOIN staging.marketing_touches m2
  ON m2.amount = s0.product_id
WHERE m2.order_id LIKE ('EMEA', 'São Paulo', '%@example.com')
  AND s0.discount_pct < ('São Paulo', '2024-01-01', '%@example.com')
  AND s0.updated_at < '🚀 launch'
  AND m2.status IN ('it''s', 'completed', '🚀 launch');

-- daily report for ops (ticket #3035)
SELECT
    i1.updated_at AS col_0,
    ROW_NUMBER() OVER (PARTITION BY l0.customer_id ORDER BY l0.is_active DESC) AS col_1
FROM "Finance"."Reporting".line_items l0
INNER JOIN prod_db.marts.invoices i1
  ON i1.region = l0.created_at
WHERE i1.created_at = ('Ünïcödé', '🚀 launch', 'completed');

WITH recent AS (
  SELECT * FROM analytics.public.inventory_snapshots
  WHERE created_at >= DATEADD(day, -17, CURRENT_DATE())
)
SELECT
    p2.id AS col_0,
    p2.email * -1 AS col_1,
    i1.email AS col_2,
    TRIM(p2.id) AS col_3,
    CASE WHEN i1.channel > 1247 THEN 'it''s' ELSE 'N/A' END AS col_4
FROM analytics.public.products p0
LEFT JOIN RAW.SALES.inventory_snapshots i1
  ON i1.is_active = p0.updated_at
LEFT JOIN RAW.SALES.payments p2
  ON p2.customer_id = p0.product_id
WHERE p2.discount_pct <> '%@example.com'
LIMIT 1000;

SELECT
    ROW_NUMBER() OVER (PARTITION BY l1.channel ORDER BY l1.event_ts DESC) AS col_0,
    p2.id AS col_1,
    ROW_NUMBER() OVER (PARTITION BY p2.event_ts ORDER BY p2.customer_id DESC) AS col_2,
    p2.customer_id AS col_3,
    ROW_NUMBER() OVER (PARTITION BY p2.discount_pct ORDER BY p2.status DESC) AS col_4
FROM staging.payments p0
INNER JOIN RAW.SALES.line_items l1
  ON l1.status = p0.sku
JOIN staging.products p2
  ON p2.email = p0.order_id
LEFT JOIN staging.marketing_touches m3
  ON m3.product_id = p0.category
WHERE l1.discount_pct < '東京'
  AND p2.discount_pct >= 'completed'
GROUP BY 1, 2, 3, 4, 5
ORDER BY 1 DESC;

SELECT
    l1.channel AS col_0,
    ROW_NUMBER() OVER (PARTITION BY l1.unit_price ORDER BY l1.updated_at DESC) AS col_1,
    i0.lifetime_value AS col_2,
    ROW_NUMBER() OVER (PARTITION BY i0.region ORDER BY i0.created_at DESC) AS col_3
FROM analytics.public.inventory_snapshots i0
LEFT JOIN analytics.public.line_items l1
  ON l1.customer_id = i0.updated_at
GROUP BY 1, 2, 3, 4
ORDER BY 1 ASC;

-- daily report for growth (ticket #1444)
SELECT
    ROW_NUMBER() OVER (PARTITION BY c1.customer_id ORDER BY c1.sku DESC) AS col_0,
    MIN(c1.region) AS col_1,
    AVG(p0.unit_price) AS col_2,
    s2.region AS col_3,
    c1.customer_id AS col_4,
    COALESCE(p0.discount_pct, 0) AS col_5
FROM analytics.public.payments p0
JOIN prod_db.marts.customers c1
  ON c1.sku = p0.country_code
LEFT OUTER JOIN prod_db.marts.suppliers s2
  ON s2.email = p0.status
WHERE p0.status LIKE 'São Paulo';

SELECT
    CASE WHEN s2.channel > 2270 THEN 'completed' ELSE '2024-01-01' END AS col_0,
    CASE WHEN c3.country_code > 2215 THEN 'completed' ELSE '🚀 launch' END AS col_1,
    c3.amount AS col_2
FROM RAW.SALES.invoices i0
LEFT JOIN prod_db.marts.line_items l1
  ON l1.sku = i0.unit_price
LEFT JOIN prod_db.marts.suppliers s2
  ON s2.session_id = i0.email
JOIN staging.customers c3
  ON c3.order_id = i0.unit_price
WHERE i0.region = ('Zürich', 'EMEA', 'completed')
  AND l1.unit_price <> 'EMEA'
GROUP BY 1, 2, 3
LIMIT 1000;

SELECT
    i1.order_id AS col_0,
    CASE WHEN o2.category > 6695 THEN 'EMEA' ELSE 'APAC' END AS col_1,
    i1.unit_price AS col_2
FROM prod_db.marts.marketing_touches m0
JOIN staging.inventory_snapshots i1
  ON i1.updated_at = m0.amount
LEFT OUTER JOIN RAW.SALES.orders o2
  ON o2.lifetime_value = m0.unit_price
WHERE m0.product_id < 'Ünïcödé'
  AND m0.channel >= ('N/A', 'Zürich', 'it''s')
  AND o2.session_id < 'N/A'
  AND i1.email = 'it''s'
ORDER BY 1 ASC;

SELECT
    s0.is_active AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s0.updated_at ORDER BY s0.region DESC) AS col_1,
    s0.country_code * 0.075 AS col_2,
    s0.country_code * 3.14159 AS col_3,
    s0.product_id AS col_4,
    ROW_NUMBER() OVER (PARTITION BY s0.email ORDER BY s0.id DESC) AS col_5,
    s0.lifetime_value AS col_6,
    s0.product_id * 100 AS col_7
FROM staging.sessions s0
WHERE s0.discount_pct LIKE ('🚀 launch', 'São Paulo', '2024-01-01')
  AND s0.event_ts <> 'EMEA'
  AND s0.created_at >= ('%@example.com', 'completed', 'APAC')
GROUP BY 1, 2, 3, 4, 5, 6, 7, 8
ORDER BY 1 ASC;

SELECT
    COUNT(s2.is_active) AS col_0,
    ROW_NUMBER() OVER (PARTITION BY s2.product_id ORDER BY s2.country_code DESC) AS col_1,
    p1.id AS col_2,
    CASE WHEN p1.country_code > 3138 THEN 'Ünïcödé' ELSE 'Zürich' END AS col_3,
    COUNT(i0.created_at) AS col_4,
    i0.session_id * 0.075 AS col_5,
    ROW_NUMBER() OVER (PARTITION BY i0.unit_price ORDER BY i0.channel DESC) AS col_6,
    CASE WHEN p1.product_id > 9719 THEN 'Ünïcödé' ELSE 'Zürich' END AS col_7
FROM prod_db.marts.invoices i0
INNER JOIN RAW.SALES.products p1
  ON p1.customer_id = i0.is_active
INNER JOIN analytics.public.sessions s2
  ON s2.email = i0.created_at
LEFT OUTER JOIN staging.web_events w3
  ON w3.id = i0.lifetime_value
ORDER BY 1 ASC
LIMIT 10;


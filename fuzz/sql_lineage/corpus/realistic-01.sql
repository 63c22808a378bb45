WITH daily AS (
  SELECT DATE_TRUNC('day', e.event_ts) AS d, e.user_id, COUNT(*) AS n
  FROM raw.events e
  WHERE e.event_ts >= '2024-01-01'::timestamp_ntz
  GROUP BY 1, 2
), active AS (
  SELECT d, user_id FROM daily WHERE n >= 3
), enriched AS (
  SELECT a.d, a.user_id, u.plan, u.country
  FROM active a
  JOIN raw.users u ON u.id = a.user_id
  LEFT JOIN raw.plans p ON p.plan_id = u.plan
)
SELECT d, plan, country, COUNT(DISTINCT user_id) AS dau
FROM enriched
GROUP BY ALL
QUALIFY ROW_NUMBER() OVER (PARTITION BY d ORDER BY dau DESC) <= 10
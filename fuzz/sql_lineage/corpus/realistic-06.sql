CREATE OR REPLACE TABLE reporting.churn AS
WITH last_seen AS (
  SELECT user_id, MAX(ts) AS last_ts FROM raw.sessions GROUP BY user_id
)
SELECT u.id, u.signup_date, l.last_ts, DATEDIFF('day', l.last_ts, CURRENT_DATE()) AS idle_days
FROM raw.users u
LEFT JOIN last_seen l ON l.user_id = u.id
WHERE u.deleted_at IS NULL
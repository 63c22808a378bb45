UPDATE mart.accounts acc SET tier = t.tier
FROM (SELECT a.id, CASE WHEN SUM(o.total) > 10000 THEN 'gold' ELSE 'basic' END AS tier
      FROM mart.accounts a JOIN mart.orders o ON o.account_id = a.id GROUP BY a.id) t
WHERE acc.id = t.id
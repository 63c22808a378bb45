WITH RECURSIVE org AS (
  SELECT e.emp_id, e.manager_id, 1 AS depth FROM hr.employees e WHERE e.manager_id IS NULL
  UNION ALL
  SELECT e.emp_id, e.manager_id, org.depth + 1
  FROM hr.employees e JOIN org ON e.manager_id = org.emp_id
)
SELECT emp_id, depth FROM org ORDER BY depth

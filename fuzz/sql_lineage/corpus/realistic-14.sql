WITH RECURSIVE org (id, manager_id, lvl) AS (
  SELECT id, manager_id, 1 FROM hr.employees WHERE manager_id IS NULL
  UNION ALL
  SELECT e.id, e.manager_id, org.lvl + 1 FROM hr.employees e JOIN org ON e.manager_id = org.id
)
SELECT o.id, o.lvl, d.name FROM org o JOIN hr.departments d ON d.head_id = o.id
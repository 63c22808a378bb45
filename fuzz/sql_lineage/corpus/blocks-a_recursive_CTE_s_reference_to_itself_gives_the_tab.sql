WITH RECURSIVE tree (id, parent) AS (
  SELECT id, parent FROM nodes WHERE parent IS NULL
  UNION ALL
  SELECT n.id, n.parent FROM nodes n JOIN tree t ON n.parent = t.id
)
SELECT * FROM tree JOIN labels l ON tree.id = l.id

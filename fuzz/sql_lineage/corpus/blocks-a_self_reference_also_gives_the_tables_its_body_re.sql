WITH parts_tree AS (
  SELECT p.id, p.parent_id FROM parts p WHERE p.parent_id IS NULL
  UNION ALL
  SELECT c.id, c.parent_id FROM parts_tree t JOIN (SELECT * FROM parts) c ON c.parent_id = t.id
  WHERE t.id IN (SELECT x.id FROM parts_tree x JOIN excluded e ON x.id = e.id)
)
SELECT * FROM parts_tree pt JOIN stock s ON pt.id = s.part_id

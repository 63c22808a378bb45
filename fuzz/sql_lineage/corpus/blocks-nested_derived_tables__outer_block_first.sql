SELECT * FROM (
  SELECT * FROM (SELECT * FROM a JOIN b ON a.id = b.id) x JOIN c ON x.id = c.id
) y JOIN d ON y.id = d.id

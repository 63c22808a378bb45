MERGE INTO t USING (SELECT s.id, s.v FROM s JOIN u ON s.id = u.id) src ON t.id = src.id
WHEN MATCHED AND src.v IS NULL THEN DELETE
WHEN MATCHED THEN UPDATE SET t.v = src.v
WHEN NOT MATCHED THEN INSERT (id, v) VALUES (src.id, src.v)

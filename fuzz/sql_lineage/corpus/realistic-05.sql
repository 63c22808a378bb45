MERGE INTO mart.dim_customer t
USING (
  SELECT c.id, c.name, a.city, a.zip
  FROM staging.customers c
  LEFT JOIN staging.addresses a ON a.customer_id = c.id AND a.is_primary
) s ON t.customer_id = s.id
WHEN MATCHED AND (t.name <> s.name OR t.city <> s.city) THEN UPDATE SET t.name = s.name, t.city = s.city
WHEN NOT MATCHED THEN INSERT (customer_id, name, city, zip) VALUES (s.id, s.name, s.city, s.zip)
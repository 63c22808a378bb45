SELECT * FROM a AT(TIMESTAMP => '2024-01-01'::timestamp_ltz) x
JOIN b BEFORE(STATEMENT => '8e5d0ca9-005e-44e6-b858-a8f5b37c5726') y ON x.id = y.id
JOIN c AT(OFFSET => -60*5) ON c.id = y.id

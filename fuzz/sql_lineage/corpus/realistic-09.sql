SELECT a.id, b.val
FROM db1.s1.big_table AT(OFFSET => -60*60) a
JOIN db1.s1.other_table SAMPLE (10) b ON a.id = b.a_id
WHERE a.flag AND b.kind IN ('x', 'y', 'z')
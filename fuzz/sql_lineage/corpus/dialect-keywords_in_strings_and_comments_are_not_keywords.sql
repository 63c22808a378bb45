SELECT 'FROM x JOIN y ON x.a = y.a', $$ JOIN z ON 'q' $$ /* JOIN w ON */
FROM a -- JOIN q ON a.id = q.id
JOIN b ON a.id = b.id // JOIN r ON r.id = b.id

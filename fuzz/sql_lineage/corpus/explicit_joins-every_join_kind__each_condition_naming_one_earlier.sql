SELECT * FROM a
  INNER JOIN b ON a.id = b.a_id
  LEFT OUTER JOIN c ON b.id = c.b_id
  RIGHT JOIN d ON d.id = a.d_id
  FULL OUTER JOIN e ON e.id = c.e_id
  LEFT JOIN f ON f.id = a.f_id
  JOIN g ON g.id = f.g_id

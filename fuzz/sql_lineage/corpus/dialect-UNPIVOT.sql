SELECT * FROM wide w UNPIVOT INCLUDE NULLS (val FOR col IN (a, b)) u
JOIN dims d ON u.col = d.col

SELECT a.x::number(10,2) || 'x', 1.5e-3, .5, -2, b.v:path.to[0]::string, f(x => 1), $1,
       a.n ILIKE '%x%', a.m % 2 <> 0
FROM a JOIN b ON a.id = b.id AND a.x >= 1 AND a.y <= 2 AND a.z != 3

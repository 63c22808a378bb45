SELECT a,
       b -- naïve
FROM t
WHERE c = '<|endoftext|>'


SELECT * FROM sales s PIVOT (SUM(amount) FOR month IN ('JAN', 'FEB')) AS p (emp, jan, feb)
JOIN targets t ON p.emp = t.emp

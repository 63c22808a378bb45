SELECT *
FROM finance.monthly_sales PIVOT (SUM(amount) FOR month IN ('JAN', 'FEB', 'MAR', 'APR')) AS p (emp_id, jan, feb, mar, apr)
JOIN hr.employees e ON e.id = p.emp_id
ORDER BY e.last_name
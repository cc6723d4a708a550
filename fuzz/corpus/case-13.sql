SELECT T.*  FROM (
SELECT 0 SEL, X, K FROM S.A
) T 
/* Clausula WHERE */
WHERE Upper("K") LIKE '%A%' 
/* Clausula ORDER BY */
 AND X = 1 
SELECT f.value:sku::string AS sku, o.id, o.payload:customer.email::string AS email
FROM raw.orders_json o,
     LATERAL FLATTEN(input => o.payload:items) f,
     dim.products p
WHERE f.value:sku::string = p.sku AND o.payload:status = 'shipped'
-- The registration run "delivery": "data" holds a waybill's "number", "prodcod" and "litres". A repeat changes nothing.
WITH registered AS (
    INSERT INTO pj_deliveries (id_shop, waybill, prodcod, litres, delivered)
    SELECT (asked->>'shop')::integer, asked#>>'{data,number}', (asked#>>'{data,prodcod}')::integer,
           (asked#>>'{data,litres}')::numeric, COALESCE(NULLIF(asked->>'start', '')::timestamp, localtimestamp)
      FROM (SELECT '_JSON_QUERY_PARAMS_'::json AS asked) request
        ON CONFLICT DO NOTHING
    RETURNING waybill
)
SELECT json_build_object('registered', count(*)) FROM registered;

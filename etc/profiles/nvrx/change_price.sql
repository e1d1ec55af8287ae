-- A price change: "price" for the products of "id_list" ("92,95"), from "start" or from now.
WITH changed AS (
    INSERT INTO pd_prodprices (id_shop, prod, price, settime)
    SELECT (asked->>'shop')::integer, p.prodcod, (asked->>'price')::numeric,
           COALESCE(NULLIF(asked->>'start', '')::timestamp, localtimestamp)
      FROM pd_products p, (SELECT '_JSON_QUERY_PARAMS_'::json AS asked) request
     WHERE p.prodcod = ANY (string_to_array(asked->>'id_list', ',')::integer[])
        ON CONFLICT (id_shop, prod, settime) DO UPDATE SET price = excluded.price
    RETURNING prod
)
SELECT json_build_object('changed', COALESCE(json_agg(prod ORDER BY prod), '[]')) FROM changed;

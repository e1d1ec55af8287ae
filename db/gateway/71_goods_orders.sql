-- What goods orders need besides the table orders.

-- The products of a company, and of those above it, in the terms of a key's service. The nearest company's wins.
CREATE FUNCTION _get_company_supported_products(api_key text, api_name text, company uuid)
RETURNS json LANGUAGE sql STABLE
RETURN (SELECT json_build_object('mapProducts', COALESCE(json_object_agg(prodmap, entry), '{}'))
          FROM (SELECT DISTINCT ON (m.prodmap) m.prodmap,
                       json_build_object('prodCode', p.prodcod::text, 'prodId', p.uid, 'Enable', p.enabled,
                                         'mapId', m.uid, 'mapName', COALESCE(m.title, p.title)) AS entry
                  FROM unnest(tvon.company_line(company)) WITH ORDINALITY AS line (uid, distance)
                  JOIN products p ON p.company_uid = line.uid AND NOT p.deleted
                  JOIN prodmaps m ON m.prod_uid = p.uid AND m.id_tvon = (tvon.contract_of_key(api_key, api_name)).id_tvon
                 ORDER BY m.prodmap, line.distance) nearest);

-- All that a station has said about an order, also what came too late to change it.
CREATE TABLE order_history (
    id        bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    order_uid uuid NOT NULL REFERENCES orders,
    timereg   timestamptz NOT NULL DEFAULT now(),
    entry     jsonb NOT NULL,  -- the states, the reason, the station's time and numbers
    request   jsonb,           -- the application's, when the station was answering one
    report    jsonb            -- the station's
);
CREATE INDEX ON order_history (order_uid);

CREATE FUNCTION set_order_history(entry json, request json, report json) RETURNS json LANGUAGE sql AS $$
    INSERT INTO order_history (order_uid, entry, request, report) VALUES (tvon.to_uuid($1->>'Id'), $1, $2, $3)
    RETURNING $1
$$;

-- What stations push. A row that names an unknown station or product is skipped, and counted as such.

-- [{"id_shop": 101, "prodcod": 95, "price": 52.35, "title": "АИ-95", "name": "Бензин АИ-95"}, ...]
CREATE FUNCTION tvon.update_prices(prices json) RETURNS json LANGUAGE sql AS $$
    WITH pushed AS (
        SELECT DISTINCT ON (s.uid, prod_uid)
               s.uid AS station_uid, tvon.product_at(s.company_uid, tvon.to_integer(item->>'prodcod')) AS prod_uid,
               tvon.to_number(item->>'price') AS price, item->>'title' AS title, item->>'name' AS name
          FROM json_array_elements(prices) WITH ORDINALITY AS items (item, place)
          -- One look-up by number for each row: a join could read every station for a short list.
          CROSS JOIN LATERAL (SELECT uid, company_uid FROM stations
                               WHERE id_shop = tvon.to_integer(item->>'id_shop') LIMIT 1) s
         ORDER BY s.uid, prod_uid, place DESC
    ), stored AS (
        INSERT INTO station_prices AS old (station_uid, prod_uid, price, timeget, prod_title, prod_name)
        SELECT station_uid, prod_uid, price, now(), title, name FROM pushed WHERE prod_uid IS NOT NULL AND price >= 0
        ON CONFLICT (station_uid, prod_uid) DO UPDATE
        SET price = excluded.price, timeget = excluded.timeget, deleted = false,
            timeset = CASE WHEN old.price = excluded.price THEN old.timeset ELSE now() END,
            prod_title = COALESCE(excluded.prod_title, old.prod_title),
            prod_name = COALESCE(excluded.prod_name, old.prod_name)
        RETURNING 1
    )
    SELECT json_build_object('updated', count(*), 'skipped', json_array_length(prices) - count(*)) FROM stored
$$;

-- {"id_shop": 101, "pumps": [{"trk": 1, "prodcod": 95, "postpay": false, "blocked": false}, ...]}, or an array of
-- those. The list is the station's whole configuration: what it does not name is marked as deleted.
CREATE FUNCTION tvon.update_station_config(config json) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    configs jsonb := CASE json_typeof(config) WHEN 'array' THEN config::jsonb ELSE jsonb_build_array(config) END;
    item jsonb;
    station stations;
    updated integer := 0;
BEGIN
    FOR item IN SELECT value FROM jsonb_array_elements(configs) WHERE jsonb_typeof(value->'pumps') = 'array' LOOP
        UPDATE stations SET timefix = now() WHERE id_shop = tvon.to_integer(item->>'id_shop') RETURNING * INTO station;
        CONTINUE WHEN NOT FOUND;

        UPDATE station_config SET deleted = true WHERE station_uid = station.uid;
        INSERT INTO station_config (station_uid, trk, prod_uid, is_postpay, temp_blocked)
        SELECT DISTINCT ON (trk, prod_uid) station.uid, trk, prod_uid, pump @> '{"postpay": true}', pump @> '{"blocked": true}'
          FROM jsonb_array_elements(item->'pumps') pump,
               tvon.to_integer(pump->>'trk') trk,
               tvon.product_at(station.company_uid, tvon.to_integer(pump->>'prodcod')) prod_uid
         WHERE trk IS NOT NULL AND prod_uid IS NOT NULL
        ON CONFLICT (station_uid, trk, prod_uid) DO UPDATE
        SET is_postpay = excluded.is_postpay, temp_blocked = excluded.temp_blocked, deleted = false;
        updated := updated + 1;
    END LOOP;
    RETURN json_build_object('updated', updated, 'skipped', jsonb_array_length(configs) - updated);
END $$;

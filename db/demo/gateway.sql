-- Demo data for the gateway database: functions that make companies, stations and contracts of one standard shape.
-- `make run` and the system tests call them, with keys that they generate.

CREATE SCHEMA demo;

INSERT INTO payments (paycode, title) VALUES (7, 'Безналичная оплата');

CREATE TABLE demo.fuels (prodcod, prodmap, title, ctype, price) AS VALUES
    (92, 'a92', 'АИ-92', 'petrol', 50.00),
    (95, 'a95', 'АИ-95', 'petrol', 52.35),
    (51, 'diesel', 'ДТ', 'diesel', 64.10);

-- A company at the top of a tree owns the products; those below it sell the same.
CREATE FUNCTION demo.add_company(node_root text, name text, parent uuid) RETURNS uuid LANGUAGE plpgsql AS $$
DECLARE
    company uuid;
BEGIN
    INSERT INTO companies (path, ext_id, title, parent_uid) VALUES (node_root, node_root, name, parent)
    RETURNING uid INTO company;
    INSERT INTO products (company_uid, prodcod, prodtyp, title)
    SELECT company, prodcod, 1, title FROM demo.fuels WHERE parent IS NULL;
    RETURN company;
END $$;

-- Opens the stations of a company's tree to the services with which it, or a company above it, has a contract.
CREATE FUNCTION demo.link_stations(company uuid, only_station uuid) RETURNS void LANGUAGE sql AS $$
    INSERT INTO station_links (station_uid, id_tvon, parent_uid)
    SELECT s.uid, c.id_tvon, own.uid
      FROM get_company_childs(company) tree
      JOIN stations s ON s.company_uid = tree._uid AND (only_station IS NULL OR s.uid = only_station)
      JOIN station_links own ON own.station_uid = s.uid AND own.id_tvon IS NULL
      JOIN contracts c ON c.company_uid = ANY (tvon.company_line(tree._uid))
    ON CONFLICT DO NOTHING
$$;

-- Pump 1 has АИ-92 and АИ-95, pump 2 has АИ-95 and diesel.
CREATE FUNCTION demo.add_station(company uuid, number integer, link jsonb) RETURNS uuid LANGUAGE plpgsql AS $$
DECLARE
    station uuid;
BEGIN
    INSERT INTO stations (company_uid, id_shop, num_num, title, addr, pos_lat, pos_lon)
    VALUES (company, number, number, 'АЗС ' || number, 'Тверь, Лесная ул., ' || number, 56.86, 35.92)
    RETURNING uid INTO station;
    INSERT INTO station_links (station_uid, params) VALUES (station, link);
    INSERT INTO station_prices (station_uid, prod_uid, price)
    SELECT station, tvon.product_at(company, prodcod), price FROM demo.fuels;
    INSERT INTO station_config (station_uid, trk, prod_uid)
    SELECT station, trk, tvon.product_at(company, prodcod) FROM (VALUES (1, 92), (1, 95), (2, 95), (2, 51)) p (trk, prodcod);
    PERFORM demo.link_stations(company, station);
    RETURN station;
END $$;

-- The partner knows every fuel by its code in demo.fuels, and one kind of payment, "default".
CREATE FUNCTION demo.add_contract(company uuid, api_name text, api_key text, settings jsonb) RETURNS uuid LANGUAGE plpgsql AS $$
DECLARE
    contract contracts;
BEGIN
    INSERT INTO tvon_types (api, title) VALUES (api_name, initcap(api_name)) ON CONFLICT DO NOTHING;
    INSERT INTO contracts (company_uid, id_tvon, title, apikey, params)
    SELECT company, id, 'Договор ' || title, api_key, settings FROM tvon_types WHERE api = api_name
    RETURNING * INTO contract;
    INSERT INTO prodmaps (prod_uid, id_tvon, prodmap, title, ctype)
    SELECT tvon.product_at(company, prodcod), contract.id_tvon, prodmap, title, ctype FROM demo.fuels
    ON CONFLICT DO NOTHING;
    INSERT INTO paymaps (contract_uid, paymap, payment_uid) SELECT contract.uid, 'default', uid FROM payments WHERE paycode = 7;
    PERFORM demo.link_stations(company, NULL);
    RETURN contract.uid;
END $$;

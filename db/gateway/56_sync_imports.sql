-- The central sync: the staging tables, and the procedures that apply their rows.
--
-- A node changes only what belongs to its company or to those below it, and only what the staged rows name.
-- The procedures forbid sequential scans: a first import makes small tables large while it runs, and a plan that was
-- made for the small table would read all of it again for each row.

CREATE TABLE temp_load_conf (
    rootpath     text NOT NULL,
    syncdate     timestamp NOT NULL,
    rn           integer NOT NULL,  -- the row's place among its station's rows, from 1
    id           integer NOT NULL,
    title        text,
    company      integer,
    proprietor   integer,
    exploit      integer,
    owner        integer,
    num_num      integer,
    doc_num      integer,
    doc_address  text,
    deleted      boolean,
    id_shop_type integer,
    azs_country  text,
    azs_city     text,
    azs_zip      text,
    azs_street   text,
    azs_addr     text,
    pos_lat      numeric,
    pos_lon      numeric,
    link_addr    text,
    prodcod      integer,
    trk          integer CHECK (trk > 0),
    sch          integer,
    tanknum      integer,
    timeget      timestamp,
    PRIMARY KEY (rootpath, syncdate, id, rn)
);

CREATE TABLE temp_load_prices (
    rootpath text,
    syncdate timestamp,
    id_shop  integer,
    prodcod  integer,
    price    numeric NOT NULL CHECK (price >= 0 AND price < 'Infinity'),
    timeset  timestamp NOT NULL,
    timeget  timestamp,
    deleted  boolean,
    PRIMARY KEY (rootpath, syncdate, id_shop, prodcod)
);

CREATE TABLE temp_load_products (
    rootpath         text,
    syncdate         timestamp,
    prodcod          integer,
    prodtyp          integer,
    title            text,
    min_dens         numeric,
    max_dens         numeric,
    showing          boolean,
    article          integer,
    num_modification integer,
    full_del         boolean,
    timeget          timestamp,
    PRIMARY KEY (rootpath, syncdate, prodcod)
);

-- From what became of each record: 'new', 'changed', 'same' or 'bad'. A run that could use no record has failed.
CREATE FUNCTION tvon.sync_result(fates text[], subjects bigint) RETURNS json LANGUAGE sql AS $$
    SELECT json_build_object(
               'err', (bad = total)::integer,
               'msg', CASE WHEN bad = total THEN 'Нет записей, применимых к узлу' ELSE 'Данные применены' END,
               'summary', total, 'azs', subjects, 'ins', ins, 'upd', upd, 'bad', bad,
               'runtime', extract(epoch FROM clock_timestamp() - statement_timestamp()))
      FROM (SELECT count(*) AS total, count(*) FILTER (WHERE fate = 'new') AS ins,
                   count(*) FILTER (WHERE fate = 'changed') AS upd, count(*) FILTER (WHERE fate = 'bad') AS bad
              FROM unnest(fates) fate) counts
$$;

-- The station of that number, if it is the node's; else a row of NULLs.
CREATE FUNCTION tvon.station_of_node(node uuid, station_number integer) RETURNS stations LANGUAGE plpgsql STABLE AS $$
DECLARE
    station stations;
BEGIN
    SELECT * INTO station FROM stations WHERE id_shop = station_number;
    RETURN CASE WHEN node = ANY (tvon.company_line(station.company_uid)) THEN station END;
END $$;

-- The station's own details and its address. True when anything changed.
CREATE FUNCTION tvon.sync_station_details(station stations, staged temp_load_conf) RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
    wanted stations := station;
    address jsonb := jsonb_strip_nulls(jsonb_build_object(
        CASE WHEN staged.link_addr LIKE '%://%' THEN 'url' ELSE 'host' END, NULLIF(trim(staged.link_addr), '')));
BEGIN
    wanted.num_num := staged.num_num;
    wanted.title := COALESCE(staged.title, station.title);
    wanted.addr := COALESCE(staged.azs_addr, staged.doc_address, station.addr);
    wanted.country := staged.azs_country;
    wanted.city := staged.azs_city;
    wanted.street := staged.azs_street;
    wanted.zip := staged.azs_zip;
    wanted.timefix := greatest(station.timefix, staged.timeget);
    wanted.deleted := staged.deleted IS TRUE;
    UPDATE stations
       SET (num_num, title, addr, country, city, street, zip, timefix, deleted) = (
           wanted.num_num, wanted.title, wanted.addr, wanted.country, wanted.city, wanted.street, wanted.zip,
           wanted.timefix, wanted.deleted)
     WHERE uid = station.uid AND wanted IS DISTINCT FROM station;

    INSERT INTO station_links AS own (station_uid, params) VALUES (station.uid, address)
    ON CONFLICT (station_uid, id_tvon) DO UPDATE SET params = own.params || address WHERE NOT own.params @> address;
    RETURN FOUND OR wanted IS DISTINCT FROM station;
END $$;

-- The station's pumps; their own flags stay. True when anything changed. What the lines do not name is marked as
-- deleted, unless some of them are known to be lost, or there are none, as in a shift that has only just begun.
CREATE FUNCTION tvon.sync_station_pumps(station stations, lines temp_load_conf[]) RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
    changed boolean;
BEGIN
    WITH named AS (
        SELECT DISTINCT trk, tvon.product_at(station.company_uid, prodcod) AS prod_uid
          FROM unnest(lines) WHERE trk IS NOT NULL
    ), added AS (
        INSERT INTO station_config AS old (station_uid, trk, prod_uid)
        SELECT station.uid, trk, prod_uid FROM named WHERE prod_uid IS NOT NULL
        ON CONFLICT (station_uid, trk, prod_uid) DO UPDATE SET deleted = false WHERE old.deleted
        RETURNING 1
    ), removed AS (
        UPDATE station_config cf SET deleted = true
         WHERE cf.station_uid = station.uid AND NOT cf.deleted
           AND NOT EXISTS (SELECT FROM named WHERE named.trk = cf.trk AND named.prod_uid = cf.prod_uid)
           AND (SELECT max(rn) = count(trk) FROM unnest(lines))
        RETURNING 1
    )
    SELECT EXISTS (TABLE added) OR EXISTS (TABLE removed) INTO changed;
    RETURN changed;
END $$;

-- A new station goes to the node's own company, and is open to no service until it is linked to one. A row is bad
-- when its station is another node's, or its product is unknown; else it shares the fate of its station.
CREATE FUNCTION sync_global_conf(node_root text, sync_date timestamp) RETURNS json
LANGUAGE plpgsql SET enable_seqscan = off AS $$
DECLARE
    node uuid := get_path_uid(node_root);
    lines temp_load_conf[];
    staged temp_load_conf;
    station stations;
    is_new boolean;
    changed boolean;
    fates text[] := '{}';
BEGIN
    FOR lines IN SELECT array_agg(t ORDER BY rn) FROM temp_load_conf t
                  WHERE rootpath = node_root AND syncdate = sync_date GROUP BY id ORDER BY id LOOP
        INSERT INTO stations (company_uid, id_shop, timefix) VALUES (node, lines[1].id, COALESCE(lines[1].timeget, now()))
        ON CONFLICT (id_shop) DO NOTHING;
        is_new := FOUND;
        station := tvon.station_of_node(node, lines[1].id);
        IF station.uid IS NOT NULL THEN
            changed := tvon.sync_station_details(station, lines[1]);
            changed := tvon.sync_station_pumps(station, lines) OR changed;
        END IF;
        FOREACH staged IN ARRAY lines LOOP
            fates := array_append(fates, CASE
                WHEN station.uid IS NULL THEN 'bad'
                WHEN staged.prodcod IS NOT NULL AND tvon.product_at(station.company_uid, staged.prodcod) IS NULL THEN 'bad'
                WHEN is_new THEN 'new' WHEN changed THEN 'changed' ELSE 'same' END);
        END LOOP;
    END LOOP;
    RETURN tvon.sync_result(fates, (SELECT count(DISTINCT id)
                                      FROM temp_load_conf WHERE rootpath = node_root AND syncdate = sync_date));
END $$;

-- The station knows best: a price that it has confirmed since the central one was set stays.
CREATE FUNCTION sync_global_prices(node_root text, sync_date timestamp) RETURNS json
LANGUAGE plpgsql SET enable_seqscan = off AS $$
DECLARE
    node uuid := get_path_uid(node_root);
    staged temp_load_prices;
    station stations;
    product uuid;
    fates text[] := '{}';
BEGIN
    FOR staged IN SELECT * FROM temp_load_prices WHERE rootpath = node_root AND syncdate = sync_date
                   ORDER BY id_shop, prodcod LOOP
        station := tvon.station_of_node(node, staged.id_shop);
        product := tvon.product_at(station.company_uid, staged.prodcod);
        IF product IS NULL THEN
            fates := array_append(fates, 'bad');
            CONTINUE;
        END IF;
        INSERT INTO station_prices (station_uid, prod_uid, price, timeset, deleted)
        VALUES (station.uid, product, staged.price, staged.timeset, staged.deleted IS TRUE)
        ON CONFLICT DO NOTHING;
        IF FOUND THEN
            fates := array_append(fates, 'new');
            CONTINUE;
        END IF;
        UPDATE station_prices SET price = staged.price, timeset = staged.timeset, timeget = NULL, deleted = staged.deleted IS TRUE
         WHERE station_uid = station.uid AND prod_uid = product AND (timeget IS NULL OR timeget < staged.timeset)
           AND (price, timeset, deleted) <> (staged.price, staged.timeset, staged.deleted IS TRUE);
        fates := array_append(fates, CASE WHEN FOUND THEN 'changed' ELSE 'same' END);
    END LOOP;
    RETURN tvon.sync_result(fates, (SELECT count(DISTINCT id_shop)
                                      FROM temp_load_prices WHERE rootpath = node_root AND syncdate = sync_date));
END $$;

-- A product that the node has from a company above it is left to that company: a copy would hide its partners' codes.
CREATE FUNCTION sync_global_products(node_root text, sync_date timestamp) RETURNS json
LANGUAGE plpgsql SET enable_seqscan = off AS $$
DECLARE
    node uuid := get_path_uid(node_root);
    staged record;
    fates text[] := '{}';
BEGIN
    FOR staged IN SELECT prodcod, prodtyp, title, showing IS NOT FALSE AS enabled, full_del IS TRUE AS deleted
                    FROM temp_load_products WHERE rootpath = node_root AND syncdate = sync_date ORDER BY prodcod LOOP
        IF tvon.product_at(node, staged.prodcod) IS NULL THEN
            INSERT INTO products (company_uid, prodcod, prodtyp, title, enabled, deleted)
            VALUES (node, staged.prodcod, staged.prodtyp, staged.title, staged.enabled, staged.deleted);
            fates := array_append(fates, 'new');
            CONTINUE;
        END IF;
        UPDATE products SET prodtyp = staged.prodtyp, title = staged.title, enabled = staged.enabled, deleted = staged.deleted
         WHERE company_uid = node AND prodcod = staged.prodcod
           AND (prodtyp, title, enabled, deleted) IS DISTINCT FROM (staged.prodtyp, staged.title, staged.enabled, staged.deleted);
        fates := array_append(fates, CASE WHEN FOUND THEN 'changed' ELSE 'same' END);
    END LOOP;
    RETURN tvon.sync_result(fates, cardinality(fates));
END $$;

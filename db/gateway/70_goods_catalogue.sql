-- The goods catalogue: each company's copy of its rows in the central database, and their pictures.
-- serial is the number of a row's latest change there; serial_main is that of the latest whole load that brought it.

CREATE TABLE tvon.gd_groups (
    company_uid uuid REFERENCES companies,
    id          integer,
    parent_id   integer,
    title       text NOT NULL,
    deleted     boolean NOT NULL,
    serial      integer NOT NULL,
    serial_main integer NOT NULL,
    PRIMARY KEY (company_uid, id)
);

CREATE TABLE tvon.gd_goods (
    uid         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    company_uid uuid NOT NULL REFERENCES companies,
    id          integer NOT NULL,  -- the article
    group_id    integer,           -- no reference: groups and goods are loaded apart
    title       text NOT NULL,
    unit        text,
    barcodes    jsonb NOT NULL,
    deleted     boolean NOT NULL,
    serial      integer NOT NULL,
    serial_main integer NOT NULL,
    image       text,              -- Base64
    image_stale boolean NOT NULL,
    UNIQUE (company_uid, id)
);

-- The highest serial that a company's application has been given.
CREATE TABLE tvon.gd_serial_cache (
    catalogue   text CHECK (catalogue IN ('gd_groups', 'gd_goods')),
    company_uid uuid REFERENCES companies,
    serial      integer NOT NULL,
    PRIMARY KEY (catalogue, company_uid)
);

CREATE FUNCTION tvon.goods_error(status integer, message text) RETURNS json LANGUAGE sql STABLE
RETURN json_build_object('error', json_build_object('code', status, 'description', message));

-- An empty API name stands for the key's own.
CREATE FUNCTION tvon.contract_of_key(api_key text, api_name text) RETURNS contracts LANGUAGE sql STABLE
RETURN (SELECT c FROM contracts c JOIN tvon_types t ON t.id = c.id_tvon
         WHERE c.apikey = api_key AND upper(api_name) IN ('', t.api));

-- The lists

-- What a request for a list comes to. Without a serial, a whole list goes on from where the last one ended.
CREATE FUNCTION tvon.goods_selection(list text, request json, OUT company uuid, OUT after integer, OUT refusal json)
LANGUAGE plpgsql STABLE AS $$
BEGIN
    company := (tvon.contract_of_key(request->>'apikey', request->>'appName')).company_uid;
    after := COALESCE(tvon.to_number(request->>'serial'),
                      (SELECT serial FROM tvon.gd_serial_cache
                        WHERE catalogue = list AND company_uid = company
                          AND request->'groupId' IS NULL AND request->'goodsId' IS NULL),
                      0);
    refusal := CASE WHEN company IS NULL THEN tvon.goods_error(401, 'Договор обслуживания не найден') END;
EXCEPTION WHEN data_exception THEN
    refusal := tvon.goods_error(400, 'Неверные параметры запроса');
END $$;

CREATE FUNCTION _goods_json_groups(request json) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    wanted record := tvon.goods_selection('gd_groups', request);
BEGIN
    IF wanted.refusal IS NOT NULL THEN
        RETURN wanted.refusal;
    END IF;
    RETURN (SELECT COALESCE(json_agg(json_build_object(
                       'id', id::text, 'parentId', parent_id::text, 'name', title, 'deleted', deleted, 'serial', serial)
                       ORDER BY serial), '[]')
              FROM tvon.gd_groups
             WHERE company_uid = wanted.company AND serial > wanted.after
               AND COALESCE(id::text = request->>'groupId', true));
END $$;

CREATE FUNCTION _goods_json_goods(request json) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    wanted record := tvon.goods_selection('gd_goods', request);
BEGIN
    IF wanted.refusal IS NOT NULL THEN
        RETURN wanted.refusal;
    END IF;
    RETURN (SELECT COALESCE(json_agg(json_build_object(
                       'id', id::text, 'groupId', group_id::text, 'name', title, 'unit', unit, 'barcodes', barcodes,
                       'hasImage', image_stale OR image IS NOT NULL, 'deleted', deleted, 'serial', serial)
                       ORDER BY serial), '[]')
              FROM tvon.gd_goods
             WHERE company_uid = wanted.company AND serial > wanted.after
               AND (request->'groupId' IS NULL OR group_id::text = request->>'groupId')
               AND (request->'goodsId' IS NULL OR id::text = request->>'goodsId'));
END $$;

CREATE FUNCTION tvon._set_serial_cache(list text, company uuid, highest integer) RETURNS void LANGUAGE sql AS $$
    INSERT INTO tvon.gd_serial_cache VALUES (list, company, highest)
    ON CONFLICT (catalogue, company_uid) DO UPDATE SET serial = excluded.serial
$$;

-- The pictures

CREATE FUNCTION tvon._goods_Id_StatusInfo(request json) RETURNS json LANGUAGE sql STABLE
RETURN COALESCE((SELECT json_build_object('good_uid', uid, 'need_update', image_stale) FROM tvon.gd_goods
                  WHERE company_uid = tvon.to_uuid(request->>'company_uid') AND id = (request->>'goodsId')::integer),
                tvon.goods_error(404, 'Товар не найден'));

CREATE FUNCTION _set_b64image_good_uid(good text, picture text) RETURNS json LANGUAGE sql AS $$
    UPDATE tvon.gd_goods SET image = picture, image_stale = false WHERE uid = tvon.to_uuid(good)
    RETURNING json_build_object('good_uid', uid, 'length', length(image))
$$;

CREATE FUNCTION _goods_b64image(request json) RETURNS text LANGUAGE sql STABLE
RETURN (SELECT image FROM tvon.gd_goods
         WHERE company_uid = (tvon.contract_of_key(request->>'apikey', request->>'appName')).company_uid
           AND id = (request->>'goodsId')::integer);

-- The sync

-- A company's contract with a service, an enabled one first, and the company's control key.
CREATE FUNCTION get_company_contract(node_root text, api_name text) RETURNS json LANGUAGE sql STABLE
RETURN (SELECT json_build_object('apikey', c.apikey, 'rootpath', owner.path,
                                 'params', json_build_object('ctrlkey', owner.params->'ctrlkey'))
          FROM companies owner JOIN contracts c ON c.company_uid = owner.uid JOIN tvon_types t ON t.id = c.id_tvon
         WHERE owner.path = upper(node_root) AND t.api = upper(api_name)
         ORDER BY tvon.key_is_on(c) DESC, c.uid LIMIT 1);

CREATE FUNCTION tvon._get_supported_paycodes_list(api_key text, api_name text, disabled_too boolean)
RETURNS json LANGUAGE sql STABLE
RETURN (SELECT COALESCE(json_agg(DISTINCT p.paycode), '[]')
          FROM paymaps m JOIN payments p ON p.uid = m.payment_uid
         WHERE m.contract_uid = (tvon.contract_of_key(api_key, api_name)).uid AND (m.enabled OR disabled_too));

-- The two loads store a central row under the company that it names. One that brings no news changes nothing, unless
-- it is forced; one that cannot be stored is counted as an error.

CREATE FUNCTION tvon.goods_load_result(item json, inserted boolean) RETURNS json LANGUAGE sql STABLE
RETURN json_build_object('ins', (inserted IS TRUE)::integer, 'upd', (inserted IS FALSE)::integer, 'err', 0,
                         'serial', item->'serial', 'serial_main', item->'serial_main');

CREATE FUNCTION tvon._goods_load_group(item json, force boolean) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    inserted boolean;
BEGIN
    INSERT INTO tvon.gd_groups AS old
    VALUES (get_path_uid(item->>'rootpath'), (item->>'id')::integer, (item->>'id_parent')::integer, item->>'title',
            (item->>'deleted')::boolean, (item->>'serial')::integer, (item->>'serial_main')::integer)
    ON CONFLICT (company_uid, id) DO UPDATE
    SET parent_id = excluded.parent_id, title = excluded.title, deleted = excluded.deleted, serial = excluded.serial,
        serial_main = greatest(old.serial_main, excluded.serial_main)
    WHERE force OR (excluded.serial, excluded.serial_main) > (old.serial, old.serial_main)
    RETURNING xmax = 0 INTO inserted;
    RETURN tvon.goods_load_result(item, inserted);
EXCEPTION WHEN data_exception OR integrity_constraint_violation THEN
    RETURN json_build_object('err', 1, 'errmsg', SQLERRM);
END $$;

CREATE FUNCTION tvon._goods_load_good(item json, force boolean) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    inserted boolean;
BEGIN
    INSERT INTO tvon.gd_goods AS old (company_uid, id, group_id, title, unit, barcodes, deleted, serial, serial_main,
                                      image_stale)
    VALUES (get_path_uid(item->>'rootpath'), (item->>'id')::integer, (item->>'id_group')::integer, item->>'title',
            item->>'unit', item->'ean', (item->>'deleted')::boolean, (item->>'serial')::integer,
            (item->>'serial_main')::integer, (item->>'has_image')::boolean)
    ON CONFLICT (company_uid, id) DO UPDATE
    SET group_id = excluded.group_id, title = excluded.title, unit = excluded.unit, barcodes = excluded.barcodes,
        deleted = excluded.deleted, serial = excluded.serial,
        serial_main = greatest(old.serial_main, excluded.serial_main),
        image = CASE WHEN excluded.image_stale THEN old.image END, image_stale = excluded.image_stale
    WHERE force OR (excluded.serial, excluded.serial_main) > (old.serial, old.serial_main)
    RETURNING xmax = 0 INTO inserted;
    RETURN tvon.goods_load_result(item, inserted);
EXCEPTION WHEN data_exception OR integrity_constraint_violation THEN
    RETURN json_build_object('err', 1, 'errmsg', SQLERRM);
END $$;

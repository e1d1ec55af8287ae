-- The API configuration: an array of one object, whose one member is named by the API key. NULL for an unknown key.

CREATE FUNCTION tvon.api_configuration(contract contracts, station_ids json, station_blocks json)
RETURNS json LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN (
        SELECT json_build_array(json_build_object(contract.apikey, json_build_object(
                   'CompanyId', c.uid,
                   'ContractId', contract.uid,
                   'Enable', tvon.key_is_on(contract) AND c.enabled AND t.enabled,
                   'api', json_build_object('api', t.api, 'Id', t.id, 'Enable', t.enabled),
                   'Contract', json_build_object('Name', contract.title, 'Enable', contract.enabled),
                   'Company', json_build_object('ExtId', c.ext_id, 'Name', c.title, 'Enable', c.enabled),
                   'params', contract.params,
                   'Stations', COALESCE(station_ids, '{}'),
                   'StationIds', COALESCE(station_blocks, '{}'))))
          FROM companies c, tvon_types t
         WHERE c.uid = contract.company_uid AND t.id = contract.id_tvon);
END $$;

-- A station's products in the terms of one service: "Products" by the station's code, "mapProducts" by the partner's.
CREATE FUNCTION get_station_products(station uuid, service integer) RETURNS json LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN (
        SELECT json_build_object(
                   'Products', COALESCE(json_object_agg(p.prodcod, m.prodmap), '{}'),
                   'mapProducts', COALESCE(json_object_agg(m.prodmap, json_build_object(
                       'prodCode', p.prodcod::text, 'prodId', p.uid, 'prodName', p.title, 'Enable', p.enabled,
                       'mapId', m.uid, 'mapName', COALESCE(m.title, p.title), 'ctype', m.ctype,
                       'price', sp.price, 'priceId', sp.uid)), '{}'))
          FROM station_prices sp
          JOIN products p ON p.uid = sp.prod_uid AND NOT p.deleted
          JOIN prodmaps m ON m.prod_uid = p.uid AND m.id_tvon = service
         WHERE sp.station_uid = station AND NOT sp.deleted);
END $$;

-- A station's "Config": its products, pumps and kinds of payment, in the terms of one contract's partner.
CREATE FUNCTION tvon.station_offer(station uuid, contract contracts) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    sold json := get_station_products(station, contract.id_tvon);
BEGIN
    RETURN json_build_object(
        'Products', sold->'Products',
        'mapProducts', sold->'mapProducts',
        'Pumps', (SELECT COALESCE(json_object_agg(trk, fuels), '{}')
                    FROM (SELECT cf.trk, json_agg(p.prodcod ORDER BY p.prodcod) AS fuels
                            FROM station_config cf JOIN products p ON p.uid = cf.prod_uid
                           WHERE cf.station_uid = station AND NOT cf.deleted AND NOT cf.hidden
                           GROUP BY cf.trk) pumps),
        'mapPayments', (SELECT COALESCE(json_object_agg(m.paymap, json_build_object(
                                   'payCode', p.paycode::text, 'payId', p.uid, 'mapId', m.uid,
                                   'mapName', COALESCE(m.title, p.title), 'Enable', m.enabled)), '{}')
                          FROM paymaps m JOIN payments p ON p.uid = m.payment_uid
                         WHERE m.contract_uid = contract.uid));
END $$;

-- With every station of the key, but without their "Config": one query, whatever the number of stations.
CREATE FUNCTION get_apikey_opts(api_key text) RETURNS json LANGUAGE sql STABLE AS $$
    SELECT tvon.api_configuration(contract, network.ids, network.blocks)
      FROM contracts contract
      LEFT JOIN LATERAL (
          SELECT json_object_agg(s.id_shop, s.uid) AS ids,
                 json_object_agg(s.uid, json_build_object(
                     'Enable', c._enabled,
                     'params', own.params || COALESCE(link.params, '{}')
                               || jsonb_build_object('Enable', own.active AND COALESCE(link.active, false)))) AS blocks
            FROM get_company_childs(contract.company_uid) c
            JOIN stations s ON s.company_uid = c._uid AND NOT s.deleted
            LEFT JOIN station_links own ON own.station_uid = s.uid AND own.id_tvon IS NULL
            LEFT JOIN station_links link ON link.station_uid = s.uid AND link.id_tvon = contract.id_tvon
      ) network ON true
     WHERE contract.apikey = api_key
$$;

-- With that one station, if it is the key's; without a station number, the key alone. The cost does not grow with the
-- number of stations.
CREATE FUNCTION get_station_opts(api_key text, station_number integer) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    contract contracts;
    station stations;
    line uuid[];
BEGIN
    SELECT * INTO contract FROM contracts WHERE apikey = api_key;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    IF station_number IS NULL THEN
        RETURN tvon.api_configuration(contract, NULL, NULL);
    END IF;
    SELECT * INTO station FROM stations WHERE id_shop = station_number AND NOT deleted;
    line := tvon.company_line(station.company_uid);
    IF contract.company_uid <> ALL (line) THEN
        RETURN tvon.api_configuration(contract, NULL, NULL);
    END IF;
    line := line[:array_position(line, contract.company_uid)];
    RETURN tvon.api_configuration(
        contract,
        json_build_object(station.id_shop, station.uid),
        json_build_object(station.uid, json_build_object(
            'Enable', (SELECT bool_and(enabled) FROM companies WHERE uid = ANY (line)),
            'Station', json_build_object('CompanyId', station.company_uid),
            'params', get_station_link_opts(station.uid, contract.id_tvon),
            'Config', tvon.station_offer(station.uid, contract))));
END $$;

CREATE FUNCTION get_station_apiconf(api_key text, station_number integer) RETURNS json LANGUAGE sql STABLE
RETURN get_station_opts(api_key, station_number);

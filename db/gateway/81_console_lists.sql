-- What the web console shows of stations and orders, and how it corrects orders. A sort order of true is descending.

-- A filter's values as texts, a row each: the entries of an array, read once from its start to its end, or the one
-- value given.
CREATE FUNCTION tvon.filter_set(given jsonb) RETURNS SETOF text LANGUAGE sql IMMUTABLE AS $$
    SELECT jsonb_array_elements_text(CASE WHEN jsonb_typeof(given) = 'array' THEN given ELSE jsonb_build_array(given) END)
     WHERE given IS NOT NULL
$$;

-- The same in an array. NULL when there is none, which filters nothing out.
CREATE FUNCTION tvon.filter_values(given jsonb) RETURNS text[] LANGUAGE sql IMMUTABLE
RETURN NULLIF(ARRAY(SELECT tvon.filter_set(given)), '{}');

-- Whether a filter lets every row pass: its values are NULL.
CREATE FUNCTION tvon.filters_nothing(given jsonb) RETURNS boolean LANGUAGE sql IMMUTABLE
RETURN given IS NULL OR given = '[]';

CREATE VIEW tvon.console_stations AS
SELECT s.uid, s.id_shop AS station, COALESCE(s.title, 'АЗС N' || s.num_num) AS title, s.addr, s.pos_lat, s.pos_lon,
       s.timefix, c.title AS company, c.path
  FROM stations s JOIN companies c ON c.uid = s.company_uid
 WHERE NOT s.deleted;

-- A row passes a filter that filters nothing, or whose values hold its own. The values are read when the query runs and
-- hashed once for all rows; as an array given to "= ANY", a long list would also be weighed entry by entry when the
-- query is planned.
CREATE FUNCTION tvon.stations_matching(filters jsonb) RETURNS SETOF tvon.console_stations LANGUAGE sql STABLE AS $$
    SELECT * FROM tvon.console_stations
     WHERE (tvon.filters_nothing(filters->'station') OR station::text IN (SELECT * FROM tvon.filter_set(filters->'station')))
       AND (tvon.filters_nothing(filters->'path') OR path IN (SELECT * FROM tvon.filter_set(filters->'path')))
       AND tvon.mentions(concat_ws(' ', title, addr), filters->>'search')
$$;

CREATE FUNCTION get_azs_list(request json) RETURNS json LANGUAGE sql STABLE
RETURN tvon.list_page('tvon.stations_matching($1)', '{title,station,addr,company,path,timefix}', request#>>'{sort,field}',
                      request#>>'{sort,order}' = 'true', request::jsonb);

-- Without the station's address and keys.
CREATE FUNCTION get_azs_info(request json) RETURNS json LANGUAGE sql STABLE
RETURN (SELECT to_jsonb(s) || jsonb_build_object(
                   'pumps', (SELECT COALESCE(jsonb_agg(jsonb_build_object(
                                        'trk', cf.trk, 'prodname', p.title, 'prodcode', p.prodcod, 'price', sp.price,
                                        'blocked', cf.temp_blocked) ORDER BY cf.trk, p.prodcod), '[]')
                               FROM station_config cf
                               JOIN products p ON p.uid = cf.prod_uid
                               LEFT JOIN station_prices sp USING (station_uid, prod_uid)
                              WHERE cf.station_uid = s.uid AND NOT cf.deleted))
          FROM tvon.console_stations s WHERE s.uid = tvon.to_uuid(request->>'uid'));

-- Planned for its filters, as the lists are: their values are read once, not again for every station.
CREATE FUNCTION get_azs_filters(request json) RETURNS json LANGUAGE plpgsql STABLE SET plan_cache_mode = force_custom_plan AS $$
DECLARE
    filters jsonb := request::jsonb->'filters';
BEGIN
    RETURN (SELECT json_build_object('path', COALESCE(json_agg(DISTINCT path), '[]'),
                                     'station', COALESCE(json_agg(DISTINCT station), '[]'))
              FROM tvon.stations_matching(filters));
END $$;

-- Without the partner's request and the order's key, which hold secrets.
CREATE VIEW tvon.console_orders AS
SELECT o.uid, o.orderid AS _id, o.id_tvon, t.api, s.id_shop AS station, o.trk, o.trannum, st.name AS status,
       o.fuel_name AS prodname, o.pay_name AS payname, o.price, o.ordervol, o.ordersum AS summa,
       COALESCE(o.volcompleted, o.vol) AS volume, o.reason AS _comment, o.timereg, o.timeend
  FROM orders o
  LEFT JOIN tvon_types t ON t.id = o.id_tvon
  LEFT JOIN stations s ON s.uid = o.station_uid
  LEFT JOIN station_states st ON st.id = o.station_status;

CREATE FUNCTION tvon.orders_matching(filters jsonb, since timestamptz, till timestamptz)
RETURNS SETOF tvon.console_orders LANGUAGE sql STABLE AS $$
    SELECT * FROM tvon.console_orders
     WHERE (since IS NULL OR timereg >= since) AND (till IS NULL OR timereg <= till)
       AND (tvon.filters_nothing(filters->'status') OR status IN (SELECT * FROM tvon.filter_set(filters->'status')))
       AND (tvon.filters_nothing(filters->'prodname') OR prodname IN (SELECT * FROM tvon.filter_set(filters->'prodname')))
       AND (tvon.filters_nothing(filters->'payname') OR payname IN (SELECT * FROM tvon.filter_set(filters->'payname')))
       AND (tvon.filters_nothing(filters->'trk') OR trk::text IN (SELECT * FROM tvon.filter_set(filters->'trk')))
       AND (tvon.filters_nothing(filters->'station') OR station::text IN (SELECT * FROM tvon.filter_set(filters->'station')))
       AND tvon.mentions(_id || ' ' || COALESCE(trannum, '') || ' ' || COALESCE(_comment, ''), filters->>'search')
$$;

CREATE FUNCTION get_order_list3(request json) RETURNS json LANGUAGE sql STABLE
RETURN tvon.list_page('tvon.orders_matching($1, $2, $3)',
                      '{timereg,timeend,_id,api,station,trk,status,prodname,payname,price,ordervol,summa,volume}',
                      request#>>'{sort,field}', request#>>'{sort,order}' = 'true', request::jsonb);

CREATE FUNCTION get_order_filters(request json) RETURNS json LANGUAGE plpgsql STABLE SET plan_cache_mode = force_custom_plan AS $$
DECLARE
    filters jsonb := request::jsonb->'filters';
    since timestamptz := tvon.to_time(request#>>'{interval,begtime}');
    till timestamptz := tvon.to_time(request#>>'{interval,endtime}');
BEGIN
    RETURN (SELECT json_build_object(
                       'status', COALESCE(array_remove(array_agg(DISTINCT status), NULL), '{}'),
                       'prodname', COALESCE(array_remove(array_agg(DISTINCT prodname), NULL), '{}'),
                       'payname', COALESCE(array_remove(array_agg(DISTINCT payname), NULL), '{}'),
                       'trk', COALESCE(array_remove(array_agg(DISTINCT trk), NULL), '{}'),
                       'station', COALESCE(array_remove(array_agg(DISTINCT station), NULL), '{}'))
              FROM (SELECT DISTINCT status, prodname, payname, trk, station FROM tvon.orders_matching(filters, since, till)) kinds);
END $$;

-- An operator's correction. Unlike order_update it may set any known state, and so reopen an order.
CREATE FUNCTION order_update1(rec json, supplement json) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    named integer := tvon.named_state(rec::jsonb);
    state station_states;
    matches uuid[] := ARRAY(SELECT o.uid FROM contracts c JOIN orders o ON o.contract_uid = c.uid
                             WHERE c.id_tvon = tvon.to_integer(rec->>'id_tvon') AND o.orderid = rec->>'orderid');
    litres numeric := tvon.to_number(rec->>'vol');
BEGIN
    IF cardinality(matches) = 0 THEN
        RETURN NULL;
    ELSIF cardinality(matches) > 1 THEN
        RETURN tvon.refusal(409, 'Найдено несколько заказов с таким идентификатором');
    ELSIF named IS NULL THEN
        RETURN tvon.refusal(400, 'Неизвестный статус заказа');
    END IF;
    SELECT * INTO state FROM station_states WHERE id = named;

    UPDATE orders
       SET station_status = COALESCE(state.id, station_status),
           status = CASE WHEN state.id IS NULL THEN status ELSE COALESCE(tvon.final_status(state), 'OrderCreated') END,
           timeend = CASE WHEN state.id IS NOT NULL AND state.ending IS NULL THEN NULL
                          ELSE COALESCE(tvon.to_time(rec->>'StationDateEnd'), timeend) END,
           station_end = COALESCE(rec->>'StationDateEnd', station_end), reason = COALESCE(rec->>'Reason', reason),
           trk = COALESCE(tvon.to_integer(rec->>'trk'), trk), trannum = COALESCE(rec->>'trannum', trannum),
           vol = COALESCE(litres, vol), volcompleted = COALESCE(litres, volcompleted),
           pay_name = COALESCE(rec->>'payname', pay_name)
     WHERE uid = matches[1];
    RETURN json_build_object('id', matches[1]);
END $$;

-- An order entered by hand. "company" is a node root and "station" a station's number.
CREATE FUNCTION order_create1(rec json, supplement json) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    station stations;
    state station_states;
    contract uuid;
    created json;
BEGIN
    SELECT * INTO station FROM stations WHERE id_shop = tvon.to_integer(rec->>'station');
    SELECT * INTO state FROM station_states WHERE lower(name) = lower(rec->>'status');
    SELECT uid INTO contract FROM contracts
     WHERE id_tvon = tvon.to_integer(rec->>'id_tvon') AND company_uid = get_path_uid(rec->>'company')
       AND company_uid = ANY (tvon.company_line(station.company_uid))
     ORDER BY enabled DESC, uid LIMIT 1;
    IF contract IS NULL THEN
        RETURN tvon.refusal(400, 'Не найден договор для организации, АЗС и платежной системы');
    ELSIF state.id IS NULL OR tvon.to_time(rec->>'timereg') IS NULL THEN
        RETURN tvon.refusal(400, 'Неверно указан статус или время заказа');
    ELSIF EXISTS (SELECT FROM contracts c JOIN orders o ON o.contract_uid = c.uid
                   WHERE c.id_tvon = tvon.to_integer(rec->>'id_tvon') AND o.orderid = rec->>'_id') THEN
        RETURN tvon.refusal(409, 'Заказ уже зарегистрирован');
    END IF;

    created := order_create(rec::jsonb || jsonb_build_object(
        'orderid', rec->'_id', 'contract_uid', contract, 'station_uid', station.uid, 'station_status', state.id,
        'prodcod', rec->'prodcode', 'fuelName', rec->'prodname', 'payName', rec->'payname', 'ordersum', rec->'summa',
        'timebeg', rec->'timereg'), rec::jsonb);
    UPDATE orders
       SET timereg = timebeg, timeend = tvon.to_time(rec->>'timeend'), status = COALESCE(tvon.final_status(state), status),
           volcompleted = CASE WHEN state.ending = 'completion' THEN ordervol END
     WHERE uid = tvon.to_uuid(created->>'id');
    RETURN CASE WHEN created->>'id' IS NULL THEN created ELSE json_build_object('id', created->'id') END;
END $$;

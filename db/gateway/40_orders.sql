-- The orders of every plug-in. order_create and order_update are the only guard of the rules: an order exists once,
-- and one that has ended is never reopened.

-- An order's state at the station. The numbers are not a rank.
CREATE TABLE station_states (
    id     integer PRIMARY KEY,
    name   text NOT NULL,
    ending text CHECK (ending IN ('completion', 'cancellation'))  -- NULL while the order runs
);
CREATE UNIQUE INDEX ON station_states (lower(name));
INSERT INTO station_states VALUES
    (0, 'Unknown', NULL), (1, 'Created', NULL), (2, 'StartTRK', NULL), (3, 'FuelWaiting', NULL), (4, 'Fueling', NULL),
    (5, 'Completed', 'completion'), (6, 'PayWaiting', NULL), (7, 'StopTRK', NULL), (8, 'Canceled', 'cancellation'),
    (9, 'StationCanceled', 'cancellation'), (10, 'UserCanceled', 'cancellation'), (11, 'Busy', NULL),
    (12, 'Expire', 'cancellation'), (13, 'inProgress', NULL), (14, 'Ready', NULL), (15, 'Returned', 'completion');

-- The order's own status that goes with a state at the station; NULL for one in which the order still runs.
CREATE FUNCTION tvon.final_status(state station_states) RETURNS text LANGUAGE sql IMMUTABLE
RETURN CASE WHEN (state).name = 'Canceled' THEN 'StationCanceled' WHEN (state).ending IS NOT NULL THEN (state).name END;

CREATE TABLE orders (
    uid              uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    contract_uid     uuid NOT NULL REFERENCES contracts,
    orderid          text NOT NULL,  -- the partner's id
    id_tvon          integer NOT NULL REFERENCES tvon_types,
    station_uid      uuid REFERENCES stations,
    -- What was ordered.
    trk              integer,
    postpay          boolean NOT NULL DEFAULT false,
    order_type       text,
    product_uid      uuid,
    prodcod          integer,
    fuelmap          text,
    fuel_name        text,
    price            numeric,
    paycode          integer,
    pay_name         text,
    orderval         numeric,
    ordervol         numeric,
    ordersum         numeric,
    request          jsonb,          -- the partner's request, as it came
    -- What became of it.
    status           text NOT NULL DEFAULT 'OrderCreated',
    station_status   integer NOT NULL DEFAULT 0 REFERENCES station_states,
    trannum          text,           -- the station's transaction number
    shift            text,           -- the station's shift
    token            text,
    vol              numeric,
    volcompleted     numeric,
    sumcompleted     numeric,
    sumpaidcompleted numeric,
    reason_id        text,
    reason           text,
    data             jsonb,          -- what came with the latest update that brought anything
    timereg          timestamptz NOT NULL DEFAULT now(),
    timebeg          timestamptz,
    timeend          timestamptz,
    station_beg      text,           -- the station's own times, as it wrote them
    station_end      text,
    station_end_utc  text,
    UNIQUE (contract_uid, orderid)
);
CREATE INDEX ON orders (timereg);

-- The whole order as one object; stations get it as the body of their commands. Members without a value are left out.
CREATE FUNCTION tvon.order_json(o orders) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    shop integer := (SELECT id_shop FROM stations WHERE uid = o.station_uid);
BEGIN
    RETURN json_strip_nulls(json_build_object(
        'id', o.uid, 'orderid', o.orderid, 'id_tvon', o.id_tvon::text, 'ContractUUID', o.contract_uid,
        'StationUUID', o.station_uid, 'StationId', shop::text, 'trk', o.trk, 'postpay', o.postpay,
        'OrderTypeName', o.order_type, 'prodcod', o.prodcod, 'FuelMarka', o.fuelmap, 'FuelMarkaName', o.fuel_name,
        'price', o.price, 'paycod', o.paycode, 'payName', o.pay_name,
        'OrderValue', o.orderval, 'Litre', o.ordervol, 'OrderSumma', o.ordersum, 'request', o.request,
        'OrderStatusName', o.status, 'StationStatusId', o.station_status,
        'StationStatusName', (SELECT name FROM station_states WHERE id = o.station_status),
        'trannum', o.trannum, 'shift', o.shift, 'token', o.token,
        'vol', o.vol, 'volcompleted', o.volcompleted, 'sum', o.sumcompleted, 'sumpaidcompleted', o.sumpaidcompleted,
        'ReasonId', o.reason_id, 'Reason', o.reason, 'data', o.data,
        'DateRegister', tvon.time_text(o.timereg), 'DateCreate', tvon.time_text(o.timebeg),
        'DateEnd', tvon.time_text(o.timeend),
        'StationDateBeg', o.station_beg, 'StationDateEnd', o.station_end, 'StationDateEndUTC', o.station_end_utc));
END $$;

CREATE FUNCTION order_data(order_id text) RETURNS json LANGUAGE plpgsql STABLE AS $$
DECLARE
    wanted uuid := tvon.to_uuid(order_id);
BEGIN
    RETURN (SELECT tvon.order_json(o) FROM orders o WHERE uid = wanted);
END $$;

-- The number of the state that a record names: -1 for none, NULL for one that is not known. Events send the whole
-- stored order back, so a state's name wins over the stale number beside it.
CREATE FUNCTION tvon.named_state(rec jsonb) RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
    number integer;
BEGIN
    IF rec->>'StationStatus' <> '' THEN
        RETURN (SELECT id FROM station_states WHERE lower(name) = lower(rec->>'StationStatus'));
    END IF;
    number := tvon.to_integer(COALESCE(rec->>'station_status', rec->>'StationStatusId', '-1'));
    RETURN CASE WHEN number = -1 THEN -1 ELSE (SELECT id FROM station_states WHERE id = number) END;
END $$;

-- Atomic on (contract, partner's order id): this is what stops a second fuelling.
CREATE FUNCTION order_create(rec jsonb, partner_request jsonb) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    contract contracts;
    wanted uuid := tvon.to_uuid(rec->>'contract_uid');
    state integer := tvon.named_state(rec);
    o orders;
BEGIN
    SELECT * INTO contract FROM contracts WHERE uid = wanted;
    IF NOT FOUND OR state IS NULL OR COALESCE(length(rec->>'orderid'), 0) NOT BETWEEN 1 AND 256 THEN
        RETURN tvon.refusal(400, 'Неверно указаны данные заказа');
    END IF;

    INSERT INTO orders (contract_uid, orderid, id_tvon, station_uid, trk, postpay, order_type, product_uid, prodcod,
                        fuelmap, fuel_name, price, paycode, pay_name, orderval, ordervol, ordersum, request,
                        station_status, trannum, timebeg)
    VALUES (contract.uid, rec->>'orderid', contract.id_tvon, tvon.to_uuid(rec->>'station_uid'),
            tvon.to_integer(rec->>'trk'), rec @> '{"postpay": true}', rec->>'OrderType',
            tvon.to_uuid(rec->>'product_uid'), tvon.to_integer(rec->>'prodcod'), rec->>'fuelmap', rec->>'fuelName',
            tvon.to_number(rec->>'price'), tvon.to_integer(rec->>'paycode'), rec->>'payName',
            tvon.to_number(rec->>'orderval'), tvon.to_number(rec->>'ordervol'), tvon.to_number(rec->>'ordersum'),
            partner_request, greatest(state, 0), NULLIF(rec->>'trannum', ''), tvon.to_time(rec->>'timebeg'))
    ON CONFLICT (contract_uid, orderid) DO NOTHING
    RETURNING * INTO o;
    IF NOT FOUND THEN
        RETURN tvon.refusal(409, 'Заказ уже зарегистрирован');
    END IF;
    RETURN tvon.order_json(o);
END $$;

-- The order that a record names, locked: by "id", or else by contract and partner's order id.
CREATE FUNCTION tvon.locked_order(rec jsonb) RETURNS orders LANGUAGE plpgsql AS $$
DECLARE
    o orders;
    wanted uuid;
BEGIN
    IF rec->>'id' <> '' THEN
        wanted := tvon.to_uuid(rec->>'id');
        SELECT * INTO o FROM orders WHERE uid = wanted FOR NO KEY UPDATE;
    ELSE
        wanted := tvon.to_uuid(rec->>'contract_uid');
        SELECT * INTO o FROM orders WHERE contract_uid = wanted AND orderid = rec->>'orderid' FOR NO KEY UPDATE;
    END IF;
    RETURN o;
END $$;

-- An order with the progress that a record reports: its states, volumes, sums, reasons and end dates.
CREATE FUNCTION tvon.progressed(o orders, rec jsonb, state station_states) RETURNS orders LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF state.id IS NOT NULL THEN
        o.station_status := state.id;
        o.status := COALESCE(NULLIF(rec->>'Status', ''), tvon.final_status(state), o.status);
    END IF;
    -- A station's shop reckons the sum of its goods itself.
    IF rec @> '{"station_confirmed": 1}' THEN
        o.orderval := COALESCE(tvon.to_number(rec->>'orderval'), o.orderval);
        o.ordervol := COALESCE(tvon.to_number(rec->>'ordervol'), o.ordervol);
        o.ordersum := COALESCE(tvon.to_number(rec->>'ordersum'), o.ordersum);
    END IF;
    o.vol := COALESCE(tvon.to_number(rec->>'vol'), o.vol);
    o.volcompleted := COALESCE(tvon.to_number(rec->>'volcompleted'), o.volcompleted);
    o.sumcompleted := COALESCE(tvon.to_number(rec->>'sum'), o.sumcompleted);
    o.sumpaidcompleted := COALESCE(tvon.to_number(rec->>'sumpaidcompleted'), o.sumpaidcompleted);
    o.reason_id := NULLIF(COALESCE(rec->>'ReasonId', rec->>'reasonId', o.reason_id), '');
    o.reason := NULLIF(COALESCE(rec->>'Reason', o.reason), '');
    o.timeend := COALESCE(tvon.to_time(rec->>'DateEnd'), o.timeend, CASE WHEN state.ending IS NOT NULL THEN now() END);
    o.station_end := COALESCE(NULLIF(rec->>'StationDateEnd', ''), o.station_end);
    o.station_end_utc := COALESCE(NULLIF(rec->>'StationDateEndUTC', ''), o.station_end_utc);
    RETURN o;
END $$;

-- An order that no station has taken up, with a new registration in place of its own.
CREATE FUNCTION tvon.registered_again(order_uid uuid, rec jsonb, partner_request jsonb) RETURNS orders LANGUAGE sql AS $$
    UPDATE orders
       SET station_uid = tvon.to_uuid(rec->>'station_uid'), order_type = rec->>'OrderType',
           product_uid = tvon.to_uuid(rec->>'product_uid'), prodcod = tvon.to_integer(rec->>'prodcod'),
           fuelmap = rec->>'fuelmap', fuel_name = rec->>'fuelName', paycode = tvon.to_integer(rec->>'paycode'),
           pay_name = rec->>'payName', orderval = tvon.to_number(rec->>'orderval'),
           ordervol = tvon.to_number(rec->>'ordervol'), ordersum = tvon.to_number(rec->>'ordersum'),
           request = partner_request, timebeg = tvon.to_time(rec->>'timebeg')
     WHERE uid = order_uid
    RETURNING orders
$$;

-- A partial update. What was ordered changes only by a second registration (no "id", and "station_status" 0), and its
-- sums by the station's own reckoning ("station_confirmed" 1).
CREATE FUNCTION order_update(rec jsonb, supplement jsonb) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    o orders := tvon.locked_order(rec);
    named integer := tvon.named_state(rec);
    ended_by text := (SELECT ending FROM station_states WHERE id = o.station_status);
    state station_states;
BEGIN
    -- A shop that has reserved or released goods may have a word of its own for that, or none. It has acted all the same.
    IF COALESCE(named, -1) = -1 AND rec @> '{"station_confirmed": 1}' THEN
        named := CASE WHEN rec->>'Status' = 'Canceled' THEN 8
                      WHEN rec->>'Status' IS NULL AND o.station_status = 0 THEN 1 ELSE named END;
    END IF;
    IF o.uid IS NULL THEN
        RETURN tvon.refusal(404, 'Заказ не найден');
    ELSIF named IS NULL THEN
        RETURN tvon.refusal(400, 'Неизвестный статус заказа');
    END IF;
    IF COALESCE(rec->>'id', '') = '' AND rec->>'station_status' = '0' THEN
        IF o.station_status = 0 THEN
            RETURN tvon.order_json(tvon.registered_again(o.uid, rec, supplement));
        ELSIF o.order_type = 'goodsOrder' THEN
            -- A station took it up after the caller had looked: it must not be reserved a second time.
            RETURN tvon.refusal(409, 'Заказ с таким номером уже в работе');
        END IF;
    END IF;
    SELECT * INTO state FROM station_states WHERE id = named;
    -- A partner's own change may name the order's end in its request alone.
    IF named = -1 AND COALESCE(rec->>'id', '') = '' THEN
        SELECT * INTO state FROM station_states WHERE name = supplement->>'status' AND ending IS NOT NULL;
    END IF;

    -- A completion after a cancellation is accepted, for the fuel is gone; the reverse is not.
    IF ended_by = 'completion' AND state.ending = 'cancellation' THEN
        RETURN tvon.refusal(409, 'Заказ уже выполнен');
    END IF;
    -- Events race: a running state that arrives after the end is no error, but it is no news either.
    -- Neither is the sale of goods that have come back since.
    IF ended_by IS NULL OR state.id IS NULL
       OR (state.ending IS NOT NULL AND (o.status, state.name) <> ('Returned', 'Completed')) THEN
        o := tvon.progressed(o, rec, state);
    END IF;

    UPDATE orders
       SET status = o.status, station_status = o.station_status, vol = o.vol, volcompleted = o.volcompleted,
           sumcompleted = o.sumcompleted, sumpaidcompleted = o.sumpaidcompleted, reason_id = o.reason_id,
           reason = o.reason, timeend = o.timeend, station_end = o.station_end, station_end_utc = o.station_end_utc,
           orderval = o.orderval, ordervol = o.ordervol, ordersum = o.ordersum,
           trannum = COALESCE(NULLIF(rec->>'trannum', ''), trannum), shift = COALESCE(NULLIF(rec->>'shift', ''), shift),
           station_beg = COALESCE(NULLIF(rec->>'StationDateBeg', ''), station_beg),
           data = COALESCE(supplement, data)
     WHERE uid = o.uid
    RETURNING * INTO o;
    RETURN tvon.order_json(o);
END $$;

-- The key under which a station may carry an order out. Asking again gives the same key.
CREATE FUNCTION order_auth(order_id text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    o orders := tvon.locked_order(jsonb_build_object('id', order_id));
BEGIN
    IF o.uid IS NULL THEN
        RETURN NULL;
    ELSIF (SELECT ending IS NOT NULL FROM station_states WHERE id = o.station_status) THEN
        RETURN tvon.refusal(409, 'Заказ уже завершен');
    END IF;
    UPDATE orders SET token = COALESCE(token, tvon.new_token()) WHERE uid = o.uid RETURNING * INTO o;
    RETURN json_build_object('id', o.uid, 'orderid', o.orderid, 'token', o.token);
END $$;

CREATE FUNCTION order_auth_delete(order_id text) RETURNS json LANGUAGE sql AS $$
    UPDATE orders SET token = NULL WHERE uid = tvon.to_uuid(order_id)
    RETURNING json_build_object('id', uid, 'orderid', orderid)
$$;

-- A last update, after which the order's key is withdrawn.
CREATE FUNCTION order_finalize(rec jsonb, supplement jsonb) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    updated json := order_update(rec, supplement);
BEGIN
    PERFORM order_auth_delete(updated->>'id');
    RETURN COALESCE(order_data(updated->>'id'), updated);
END $$;

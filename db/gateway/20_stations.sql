-- Stations, what they sell and at what price, and the partners' names for products and kinds of payment.

CREATE TABLE stations (
    uid         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    company_uid uuid NOT NULL REFERENCES companies,
    id_shop     integer NOT NULL UNIQUE,  -- the station's number in the network; partners name it by this
    num_num     integer,                  -- its number within its company
    title       text,
    addr        text,
    country     text,
    city        text,
    street      text,
    zip         text,
    pos_lat     numeric,
    pos_lon     numeric,
    timefix     timestamptz NOT NULL DEFAULT now(),
    deleted     boolean NOT NULL DEFAULT false
);
CREATE INDEX ON stations (company_uid);

-- How a station is reached. Its own row (no service, no parent) holds its address and keys; a child row opens it to
-- one service, and may override params for that service.
CREATE TABLE station_links (
    uid         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    station_uid uuid NOT NULL REFERENCES stations,
    id_tvon     integer REFERENCES tvon_types,
    parent_uid  uuid REFERENCES station_links,
    active      boolean NOT NULL DEFAULT true,
    params      jsonb NOT NULL DEFAULT '{}',
    UNIQUE NULLS NOT DISTINCT (station_uid, id_tvon),
    CHECK ((id_tvon IS NULL) = (parent_uid IS NULL))
);

CREATE TABLE products (
    uid         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    company_uid uuid NOT NULL REFERENCES companies,
    prodcod     integer NOT NULL,  -- the stations' code
    prodtyp     integer,
    title       text,
    enabled     boolean NOT NULL DEFAULT true,
    deleted     boolean NOT NULL DEFAULT false,
    UNIQUE (company_uid, prodcod)
);

CREATE TABLE prodmaps (
    uid      uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    prod_uid uuid NOT NULL REFERENCES products,
    id_tvon  integer NOT NULL REFERENCES tvon_types,
    prodmap  text NOT NULL,  -- the partner's code
    title    text,
    ctype    text,
    UNIQUE (prod_uid, id_tvon)
);

-- One row for each product of each pump.
CREATE TABLE station_config (
    station_uid  uuid NOT NULL REFERENCES stations,
    trk          integer NOT NULL,
    prod_uid     uuid NOT NULL REFERENCES products,
    is_postpay   boolean,
    temp_blocked boolean NOT NULL DEFAULT false,
    hidden       boolean NOT NULL DEFAULT false,
    deleted      boolean NOT NULL DEFAULT false,
    PRIMARY KEY (station_uid, trk, prod_uid)
);

CREATE TABLE station_prices (
    uid         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    station_uid uuid NOT NULL REFERENCES stations,
    prod_uid    uuid NOT NULL REFERENCES products,
    price       numeric NOT NULL CHECK (price >= 0),
    timeset     timestamptz NOT NULL DEFAULT now(),  -- since when it holds
    timeget     timestamptz,                         -- when the station last confirmed it
    prod_title  text,
    prod_name   text,
    deleted     boolean NOT NULL DEFAULT false,
    UNIQUE (station_uid, prod_uid)
);

CREATE TABLE payments (
    uid     uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    paycode integer NOT NULL UNIQUE,  -- the stations' code
    title   text
);

CREATE TABLE paymaps (
    uid          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    contract_uid uuid NOT NULL REFERENCES contracts,
    paymap       text NOT NULL,  -- the partner's code
    payment_uid  uuid NOT NULL REFERENCES payments,
    title        text,
    enabled      boolean NOT NULL DEFAULT true,
    UNIQUE (contract_uid, paymap)
);

-- A station's params for one service. "Enable" is true when both of its links are active.
CREATE FUNCTION get_station_link_opts(station uuid, service integer) RETURNS json LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN (SELECT own.params || COALESCE(link.params, '{}')
                   || jsonb_build_object('Enable', own.active AND COALESCE(link.active, false))
              FROM station_links own
              LEFT JOIN station_links link ON link.station_uid = own.station_uid AND link.id_tvon = service
             WHERE own.station_uid = station AND own.id_tvon IS NULL);
END $$;

-- The product that a station means by a code: its own company's, or else that of the nearest company above.
CREATE FUNCTION tvon.product_at(station_company uuid, code integer) RETURNS uuid LANGUAGE plpgsql STABLE AS $$
DECLARE
    line uuid[] := tvon.company_line(station_company);
BEGIN
    RETURN (SELECT uid FROM products WHERE company_uid = ANY (line) AND prodcod = code
             ORDER BY array_position(line, company_uid) LIMIT 1);
END $$;

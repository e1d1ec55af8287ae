-- A small central station-management database (ЗТР): what the gateway reads of the real one, and no more.
-- The files are applied in the order of their names.

CREATE TABLE sd_ident (
    id             integer PRIMARY KEY,  -- the station's number in the network
    title          text,
    doc_num        integer,
    num_num        integer,
    num_company    integer,
    num_proprietor integer,
    num_exploit    integer,              -- its operator
    num_owner      integer,
    id_shop_type   integer,              -- 1 and 2 are fuel stations
    reserv         integer,              -- 5 or NULL: its prices are in use
    deleted        boolean NOT NULL DEFAULT false,
    doc_address    text,
    azs_country    text,
    azs_city       text,
    azs_zip        text,
    azs_street     text,
    azs_addr       text
);

CREATE SCHEMA uremote;

-- A station's settings. Type 0 is its link address, type 17 its position.
CREATE TABLE uremote.sd_remote_conf (
    id_shop integer REFERENCES sd_ident,
    typ     integer,
    tvalue  text,
    PRIMARY KEY (id_shop, typ)
);

CREATE TABLE sj_shifts (
    id_shop  integer REFERENCES sd_ident,
    num      integer,
    time_beg timestamp NOT NULL,
    time_end timestamp,
    PRIMARY KEY (id_shop, num)
);

-- The dispenser lines of a shift. Those of type 1 sell fuel.
CREATE TABLE pj_trksum (
    id_shop integer NOT NULL,
    shift   integer NOT NULL,
    typ     integer NOT NULL,
    trk     integer NOT NULL,  -- the pump
    sch     integer,           -- its meter
    prodcod integer,
    tanknum integer,
    FOREIGN KEY (id_shop, shift) REFERENCES sj_shifts
);
CREATE INDEX ON pj_trksum (id_shop, shift);

CREATE TABLE pd_products (
    prodcod          integer PRIMARY KEY,
    prodtyp          integer,
    title            text,
    showing          boolean NOT NULL DEFAULT true,
    num_modification integer NOT NULL DEFAULT 0,
    full_del         boolean NOT NULL DEFAULT false
);

-- Every price that was set, and those that are set for the future.
CREATE TABLE pd_prodprices (
    id_shop integer REFERENCES sd_ident,
    prod    integer,
    price   numeric NOT NULL,
    settime timestamp,
    PRIMARY KEY (id_shop, prod, settime)
);

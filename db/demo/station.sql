-- A simulated station keeps the tables of the central database, and this one besides.

CREATE TABLE pj_deliveries (
    id_shop   integer REFERENCES sd_ident,
    waybill   text,
    prodcod   integer NOT NULL REFERENCES pd_products,
    litres    numeric NOT NULL CHECK (litres > 0),
    delivered timestamp NOT NULL,
    PRIMARY KEY (id_shop, waybill)
);

-- A first company, with one station that every shipped plug-in serves, a partner's key for each, two partners' logins
-- and a console administrator. Set the values below, then run it as the database's owner, in one transaction:
--   psql -d tvgate -v ON_ERROR_STOP=1 --single-transaction -q -f - < first-partner.sql > first-partner.env
-- What it writes out are the shell variables of the plug-ins' examples, keys and passwords among them.

-- The company, by its node root, and the node key that its stations send back (`tvon.key` in tvgate.json).
\set node_root 'TVER'
\set company 'Тверская топливная компания'
\set node_key `sed -n 's/^ *"key": "\(.*\)",$/\1/p' /etc/opt/ostrel-tarvon/tvgate.json`
-- The station: its number in the network, the address of its service, to which the gateway appends each call's path
-- as it stands (at first the stand-in station's of the source tree), and the keys that it expects of the gateway.
\set station 101
\set station_url 'http://127.0.0.1:8101'
\set station_nodekey `openssl rand -hex 24`
\set station_nodeapikey `openssl rand -hex 24`
-- Where the partners take their notices (at first the stand-in partner's of the source tree), and the connection
-- profile of the central database in tvon.profiles_path.
\set partner_url 'http://127.0.0.1:8102'
\set central_profile 'central.json'
-- The partners' keys and logins, and the console administrator's password.
\set norvata_key `openssl rand -hex 24`
\set norvata_dummy_key `openssl rand -hex 24`
\set petrix_key `openssl rand -hex 24`
\set nvgoods_key `openssl rand -hex 24`
\set kerova_key `openssl rand -hex 24`
\set kerova_login 'kerova'
\set kerova_password `openssl rand -hex 16`
\set nvrx_key `openssl rand -hex 24`
\set nvrx_login 'nvrx'
\set nvrx_password `openssl rand -hex 16`
\set console_password `openssl rand -hex 16`

-- The company, and the partners' services by their plug-ins' API names.
INSERT INTO companies (path, ext_id, title, params)
VALUES (:'node_root', :'node_root', :'company',
        jsonb_build_object('proxykey', :'node_key', 'ztr_profile', :'central_profile'));
INSERT INTO tvon_types (api, title)
VALUES ('NORVATA', 'Norvata'), ('NORVATA-DUMMY', 'Norvata (тест)'), ('PETRIX', 'Petrix'), ('NVGOODS', 'NvGoods'),
       ('KEROVA', 'Kerova'), ('NVRXDUMP', 'Nvrx')
ON CONFLICT (api) DO NOTHING;

-- The station, its own link with its address and keys, and a link for each service.
INSERT INTO stations (company_uid, id_shop, num_num, title, addr)
SELECT uid, :'station'::integer, :'station'::integer, 'АЗС ' || :'station', 'Тверь, Лесная ул., 1'
  FROM companies WHERE path = :'node_root';
INSERT INTO station_links (station_uid, params)
SELECT uid, jsonb_build_object('url', :'station_url', 'host', substring(:'station_url' FROM '://([^/:]+)'),
                               'nodekey', :'station_nodekey', 'nodeapikey', :'station_nodeapikey')
  FROM stations WHERE id_shop = :'station';
INSERT INTO station_links (station_uid, id_tvon, parent_uid)
SELECT own.station_uid, t.id, own.uid
  FROM station_links own JOIN stations s ON s.uid = own.station_uid, tvon_types t
 WHERE s.id_shop = :'station' AND own.id_tvon IS NULL
   AND t.api IN ('NORVATA', 'NORVATA-DUMMY', 'PETRIX', 'NVGOODS', 'KEROVA', 'NVRXDUMP');

-- Its products: АИ-92 by the stations' code 92, and the shop's goods, on which goods orders are booked. Pump 1 has
-- АИ-92, at 50 roubles a litre. Payments of the stations' kind 7 are the partners' "default".
INSERT INTO products (company_uid, prodcod, prodtyp, title)
SELECT c.uid, p.code, p.kind, p.title
  FROM companies c, (VALUES (92, 1, 'АИ-92'), (1000, 2, 'Товары магазина')) p (code, kind, title)
 WHERE c.path = :'node_root';
INSERT INTO station_config (station_uid, trk, prod_uid)
SELECT s.uid, 1, p.uid FROM stations s JOIN products p ON p.company_uid = s.company_uid AND p.prodcod = 92
 WHERE s.id_shop = :'station';
INSERT INTO station_prices (station_uid, prod_uid, price)
SELECT s.uid, p.uid, 50 FROM stations s JOIN products p ON p.company_uid = s.company_uid AND p.prodcod = 92
 WHERE s.id_shop = :'station';
INSERT INTO payments (paycode, title) VALUES (7, 'Безналичная оплата') ON CONFLICT (paycode) DO NOTHING;

-- A contract for each service, with its key and its settings.
INSERT INTO contracts (company_uid, id_tvon, title, apikey, params)
SELECT c.uid, t.id, 'Договор ' || t.title, k.apikey, k.params
  FROM companies c, tvon_types t JOIN (VALUES
        ('NORVATA', :'norvata_key', jsonb_build_object('upstream_baseurl', :'partner_url', 'proxykey', :'node_key')),
        ('NORVATA-DUMMY', :'norvata_dummy_key',
         jsonb_build_object('upstream_baseurl', :'partner_url', 'proxykey', :'node_key')),
        ('PETRIX', :'petrix_key', jsonb_build_object('proxykey', :'node_key')),
        ('NVGOODS', :'nvgoods_key', jsonb_build_object('upstream_baseurl', :'partner_url', 'proxykey', :'node_key',
                                                       'product_map', 'goods', 'ztr_profile', :'central_profile')),
        ('KEROVA', :'kerova_key', jsonb_build_object('upstream_baseurl', :'partner_url', 'proxykey', :'node_key')),
        ('NVRXDUMP', :'nvrx_key', jsonb_build_object('proxykey', :'node_key', 'ztr_profile', :'central_profile',
                                                     'sql_path', 'nvrx', 'allow_prices_query', true))
       ) k (api, apikey, params) ON k.api = t.api
 WHERE c.path = :'node_root';

-- The partners' codes: "a92" for АИ-92, "goods" for NvGoods' orders, and "default" for the payments.
INSERT INTO prodmaps (prod_uid, id_tvon, prodmap, title)
SELECT p.uid, k.id_tvon, CASE WHEN p.prodcod = 92 THEN 'a92' ELSE 'goods' END, p.title
  FROM contracts k JOIN tvon_types t ON t.id = k.id_tvon JOIN products p ON p.company_uid = k.company_uid
 WHERE k.company_uid = (SELECT uid FROM companies WHERE path = :'node_root')
   AND (p.prodcod = 92) = (t.api <> 'NVGOODS');
INSERT INTO paymaps (contract_uid, paymap, payment_uid)
SELECT k.uid, 'default', p.uid FROM contracts k, payments p
 WHERE k.company_uid = (SELECT uid FROM companies WHERE path = :'node_root') AND p.paycode = 7;

-- Kerova's and Nvrx's logins, and the console's administrator.
INSERT INTO partner_users (login, contract_uid, password_hash)
SELECT u.login, k.uid, tvon.password_hash(u.password)
  FROM (VALUES (:'kerova_login', :'kerova_key', :'kerova_password'), (:'nvrx_login', :'nvrx_key', :'nvrx_password'))
       u (login, apikey, password) JOIN contracts k USING (apikey);
INSERT INTO _s_users (username, password_hash, id_rul_names)
VALUES ('admin', tvon.password_hash(:'console_password'), 1);

-- The variables of the examples, and the station's keys, for the stand-in station.
\echo export NODE_ROOT=:'node_root' NODE_KEY=:'node_key' STATION=:'station' KEROVA_STATION=:'station' PETRIX_STATION=:'station'
\echo export SHOP=:'station' NVRX_STATION=:'station' STATION_KEYS=:'station_nodekey',:'station_nodeapikey'
\echo export NORVATA_KEY=:'norvata_key' NORVATA_DUMMY_KEY=:'norvata_dummy_key' PETRIX_KEY=:'petrix_key'
\echo export NVGOODS_KEY=:'nvgoods_key' KEROVA_LOGIN=:'kerova_login' KEROVA_PASSWORD=:'kerova_password'
\echo export NVRX_LOGIN=:'nvrx_login' NVRX_PASSWORD=:'nvrx_password' CONSOLE_PASSWORD=:'console_password'
